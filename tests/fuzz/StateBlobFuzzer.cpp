// libFuzzer target: any bytes as a state blob handed to the processor's restore, followed by a
// save of whatever was installed. Each input starts from the state of a new processor.

#include "processor/TambroProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    TambroProcessor processor;
    juce::MemoryBlock initialState;

    Fixture() { processor.getStateInformation (initialState); }
};

// Made before the first input. It is destroyed by an exit handler registered after it was made, so
// before the static objects that JUCE created while making it.
Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();
    std::atexit ([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = fixture->processor;
    processor.setStateInformation (data, (int)size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    processor.setStateInformation (fixture->initialState.getData(), (int)fixture->initialState.getSize());
    return 0;
}
