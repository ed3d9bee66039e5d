#pragma once

// What the fuzz targets share: the rules that hold after a restore whatever its bytes were (and
// after any call a host makes), and the fixture that a target makes once before its first input. A broken
// rule prints what broke it and aborts, so that libFuzzer reports the input as a crash and keeps it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tambro::fuzz
{

using Bytes = std::vector<std::uint8_t>;

// The plug-in's own parameters (the host's bypass and program parameters not counted).
inline constexpr std::size_t numParameters = 23;

// One parameter's value as a target reads it, and the range that value must lie in.
struct ParameterReading
{
    std::string id;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

// Prints what broke a rule and aborts.
[[noreturn]] void breakRule (const std::string& message);

// Each value is finite and inside its range.
void checkRanges (const std::vector<ParameterReading>& readings);

// There is one reading per parameter, and each value is finite and inside its range.
void checkParameters (const std::vector<ParameterReading>& readings);

// The host's bypass reads exactly 0 (off) or 1 (on).
void checkBypass (double value);

// Saving, restoring that save and saving again gives the same bytes as the first save.
void checkSaveSurvivesRestore (const std::function<Bytes()>& save,
                               const std::function<void (const Bytes&)>& restore);

// The target's fixture, made by make() from LLVMFuzzerInitialize. It is destroyed by an exit
// handler registered after it was made, so before the static objects that JUCE created while
// making it.
template <typename Fixture>
struct FuzzFixture
{
    static inline Fixture* instance = nullptr;

    static int make()
    {
        instance = new Fixture();
        std::atexit ([] { delete instance; });
        return 0;
    }
};

} // namespace tambro::fuzz
