/*
 * Checks the rules that the fuzz targets share; a broken rule is printed and the process aborted.
 * The save check runs save, restore and save again, and compares the two saves byte for byte.
 */
#include "FuzzOracle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tambro::fuzz
{
namespace
{
std::string text (double value)
{
    char buffer[32];
    // Nine significant digits, e.g. 1.0/3 prints 0.333333333.
    std::snprintf (buffer, sizeof buffer, "%.9g", value);
    return buffer;
}
} // namespace

void breakRule (const std::string& message)
{
    std::fprintf (stderr, "\nBroken rule: %s\n", message.c_str());
    // abort skips the flushing that a normal exit does, so the message is pushed out first.
    std::fflush (stderr);
    std::abort();
}

void checkRanges (const std::vector<ParameterReading>& readings)
{
    // isfinite is needed because any comparison with NaN is false, so a NaN would pass both
    // bounds.
    for (const auto& r : readings)
        if (!std::isfinite (r.value) || r.value < r.minimum || r.value > r.maximum)
            breakRule (r.id + " reads " + text (r.value) + ", outside " + text (r.minimum) + " to " +
                       text (r.maximum));
}

void checkParameters (const std::vector<ParameterReading>& readings)
{
    if (readings.size() != numParameters)
        breakRule (std::to_string (readings.size()) + " parameters read, not " +
                   std::to_string (numParameters));

    checkRanges (readings);
}

void checkBypass (double value)
{
    if (value != 0.0 && value != 1.0)
        breakRule ("the bypass reads " + text (value) + ", neither 0 nor 1");
}

void checkSaveSurvivesRestore (const std::function<Bytes()>& save,
                               const std::function<void (const Bytes&)>& restore)
{
    const auto first = save();
    restore (first);
    const auto second = save();

    if (second != first)
    {
        // If one save is a prefix of the other, the offset is the shorter size: 100 bytes against
        // an equal 96 gives 96.
        const auto difference =
            std::mismatch (first.begin(), first.end(), second.begin(), second.end()).first;
        breakRule ("a save of " + std::to_string (first.size()) + " bytes, restored and saved again, gives " +
                   std::to_string (second.size()) + " bytes that differ from offset " +
                   std::to_string (difference - first.begin()));
    }
}

} // namespace tambro::fuzz
