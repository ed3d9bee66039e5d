// tambro-probe <bundle>: loads a VST3 bundle through our host library and prints, for people,
// everything a host sees of it: the factory, its classes, the buses, the parameters, the units
// and program lists, the tail; then it processes one block of silence at 48 kHz and prints the
// output peak.

#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace
{

using namespace tambro::host;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Both processSilence steps use these values: startProcessing prepares at this rate and block
// size, and process then runs exactly one block of that size.
constexpr double probeSampleRate = 48000.0;
constexpr int32 probeBlockSize = 512;

// Formats as "0x" plus uppercase hex digits, zero-padded to at least `digits`. For example, 255 at
// the default width gives "0x000000FF". Longer values keep all their digits, and a full 64-bit
// value fits the 32-byte buffer.
std::string hex (std::uint64_t value, int digits = 8)
{
    char text[32];
    std::snprintf (text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long> (value));
    return text;
}

std::string quoted (const std::string& text)
{
    return "\"" + text + "\"";
}

void printFactory (const Module& module)
{
    // The fields of info.value are printed whatever info.code says, with the code shown last, so a
    // failed query still shows what was returned.
    const auto info = module.factoryInfo();
    std::cout << "Library: " << module.libraryPath().string() << "\n"
              << "Factory: vendor " << quoted (info.value.vendor) << ", url " << quoted (info.value.url)
              << ", e-mail " << quoted (info.value.email) << ", flags " << info.value.flags << " ("
              << resultName (info.code) << ")\n";

    const auto count = module.classCount();
    std::cout << "Classes: " << count << "\n";

    for (int32 i = 0; i < count; ++i)
    {
        // Each class comes from three queries (basic, extended, unicode), and all three result
        // codes are printed so a partly answered class can be told apart. Cardinality is shown in
        // hex after a cast to 32 bits.
        const auto c = module.classInfo (i);
        std::cout << "  [" << i << "] " << quoted (c.category()) << " " << quoted (c.name()) << "\n"
                  << "      id " << c.idText() << ", cardinality "
                  << hex (static_cast<std::uint32_t> (c.cardinality())) << "\n"
                  << "      sub-categories " << quoted (c.subCategories()) << ", flags " << c.classFlags()
                  << "\n"
                  << "      vendor " << quoted (c.vendor()) << ", version " << quoted (c.version())
                  << ", SDK " << quoted (c.sdkVersion()) << "\n"
                  << "      unicode name " << quoted (c.unicodeName()) << " (" << resultName (c.basicCode)
                  << ", " << resultName (c.extendedCode) << ", " << resultName (c.unicodeCode) << ")\n";
    }
}

void printBuses (const PluginInstance& plugin, MediaType type, const char* title)
{
    // Inputs are listed before outputs for the one media type given. A busType of kMain prints
    // "main", and every other type prints "aux".
    for (const auto direction : {kInput, kOutput})
    {
        for (const auto& bus : plugin.buses (type, direction))
        {
            std::cout << "  " << title << (direction == kInput ? " input " : " output ") << quoted (bus.name)
                      << ": " << bus.raw.channelCount << " channels, "
                      << (bus.raw.busType == kMain ? "main" : "aux") << ", flags " << bus.raw.flags << "\n";
        }
    }
}

void printParameters (const PluginInstance& plugin)
{
    const auto parameters = plugin.parameters();
    std::cout << "Parameters: " << plugin.parameterCount() << "\n";

    for (const auto& p : parameters)
    {
        // Each id is shown twice, in hex and in decimal, so it can be matched against either form.
        // Flags are padded to five hex digits.
        std::cout << "  " << hex (p.raw.id) << " (" << p.raw.id << ") " << quoted (p.title) << ", short "
                  << quoted (p.shortTitle) << ", units " << quoted (p.units) << ", steps " << p.raw.stepCount
                  << ", default " << p.raw.defaultNormalizedValue << ", flags "
                  << hex (static_cast<std::uint32_t> (p.raw.flags), 5) << ", unit " << p.raw.unitId << "\n";
    }
}

void printUnitsAndPrograms (const PluginInstance& plugin)
{
    std::cout << "Units: " << plugin.unitCount() << "\n";

    for (int32 i = 0; i < plugin.unitCount(); ++i)
    {
        // Only the value of unitInfoAt is used, and its result code is dropped. The program-list
        // id is shown in hex after a cast to 32 bits.
        const auto unit = plugin.unitInfoAt (i).value;
        std::cout << "  " << unit.raw.id << " " << quoted (unit.name) << ", parent " << unit.raw.parentUnitId
                  << ", program list " << hex (static_cast<std::uint32_t> (unit.raw.programListId)) << "\n";
    }

    std::cout << "Program lists: " << plugin.programListCount() << "\n";

    for (int32 i = 0; i < plugin.programListCount(); ++i)
    {
        const auto list = plugin.programListInfo (i).value;
        std::cout << "  " << hex (static_cast<std::uint32_t> (list.raw.id)) << " " << quoted (list.name)
                  << ", " << list.raw.programCount << " programs\n";

        // Programs are named by the list's own id and their index, so each list's names are
        // fetched separately.
        for (int32 program = 0; program < list.raw.programCount; ++program)
            std::cout << "    " << program << " " << quoted (plugin.programName (list.raw.id, program).value)
                      << "\n";
    }
}

void processSilence (PluginInstance& plugin)
{
    // The setProcessing result is kept so it can be printed after the block has run. Tail and
    // latency are read once processing has been started.
    const auto processingCode = plugin.startProcessing (probeSampleRate, probeBlockSize);
    std::cout << "Tail: " << plugin.tailSamples() << " samples at " << probeSampleRate << " Hz, latency "
              << plugin.latencySamples() << " samples\n";

    const auto code = plugin.process (probeBlockSize);
    float peak = 0.0f;
    int unwritten = 0;

    // Every channel of every output bus is scanned. A NaN sample counts as unwritten and otherwise
    // leaves the peak alone. For example, samples 0.5, -0.8 and NaN give a peak of 0.8 with one
    // unwritten sample.
    for (int32 bus = 0; bus < plugin.outputBusCount(); ++bus)
    {
        for (int32 channel = 0; channel < plugin.outputChannelCount (bus); ++channel)
        {
            for (const auto sample : plugin.outputChannel (bus, channel))
            {
                if (std::isnan (sample))
                    ++unwritten;
                else
                    peak = std::max (peak, std::abs (sample));
            }
        }
    }

    std::cout << "One block of silence (" << probeBlockSize << " samples, setProcessing "
              << resultName (processingCode) << "): process " << resultName (code) << ", output peak "
              << peak;

    if (unwritten > 0)
        std::cout << ", " << unwritten << " samples not written";

    std::cout << "\n";
}

} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 when anything below throws, and 0 after a full report.
    if (argc != 2)
    {
        std::cerr << "usage: tambro-probe <bundle.vst3 or library.so>\n";
        return 2;
    }

    try
    {
        // The module is declared before the instance, so the instance is destroyed first while the
        // module it was created from is still loaded. Any exception from loading, finding the
        // class or printing ends in the catch with exit code 1.
        Module module (argv[1]);
        printFactory (module);

        PluginInstance plugin (module, module.findClass ("Audio Module Class"));
        std::cout << "Buses:\n";
        printBuses (plugin, kAudio, "audio");
        printBuses (plugin, kEvent, "event");
        printParameters (plugin);
        printUnitsAndPrograms (plugin);
        processSilence (plugin);
    }
    catch (const std::exception& error)
    {
        std::cerr << "tambro-probe: " << error.what() << "\n";
        return 1;
    }

    return 0;
}
