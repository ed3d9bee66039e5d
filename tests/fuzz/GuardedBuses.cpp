/*
 * Lays out each channel as guard samples of a fixed byte, then the samples the host hands over,
 * filled with a quiet NaN, then guard samples again, and points the VST3 bus structures at those
 * samples. prepare replaces all storage and pointers from any earlier call. After a process call,
 * checkGuards finds writes into the guards, and checkWritten finds samples left as that NaN or
 * written as a value that is not finite.
 */
#include "GuardedBuses.h"

#include "FuzzOracle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tambro::fuzz
{
namespace
{
constexpr std::size_t guardSamples = 16;
constexpr std::uint8_t guardByte = 0xa5;

template <typename Sample>
void fillWithNaN (std::uint8_t* samples, Steinberg::int32 numSamples)
{
    const auto value = std::numeric_limits<Sample>::quiet_NaN();
    // memcpy writes each sample's bytes into the byte buffer without using it as an array of
    // Sample.
    for (Steinberg::int32 i = 0; i < numSamples; ++i)
        std::memcpy (samples + (std::size_t)i * sizeof (Sample), &value, sizeof (Sample));
}
} // namespace

void GuardedBuses::prepare (const std::vector<Steinberg::int32>& channelCounts, Steinberg::int32 numSamples,
                            bool doublePrecision)
{
    doubles = doublePrecision;
    length = numSamples;
    busStorage.assign (channelCounts.size(), {});
    busList.assign (channelCounts.size(), {});
    // Per channel: for 64 float samples, (2 * 16 + 64) * 4 = 384 bytes, with the samples starting
    // at byte 64.
    const auto channelBytes = (2 * guardSamples + (std::size_t)numSamples) * sampleBytes();

    for (std::size_t b = 0; b < channelCounts.size(); ++b)
    {
        auto& bus = busStorage[b];
        bus.storage.assign ((std::size_t)channelCounts[b],
                            std::vector<std::uint8_t> (channelBytes, guardByte));

        for (auto& channel : bus.storage)
        {
            auto* samples = channel.data() + guardSamples * sampleBytes();
            doubles ? fillWithNaN<double> (samples, numSamples) : fillWithNaN<float> (samples, numSamples);
            bus.pointers.push_back (samples);
        }

        busList[b].numChannels = channelCounts[b];
        // AudioBusBuffers keeps its 32- and 64-bit channel arrays in one union, so this one
        // pointer serves double precision too; it points into bus.pointers, which is not resized
        // afterwards.
        busList[b].channelBuffers32 = reinterpret_cast<float**> (bus.pointers.data());
    }
}

void GuardedBuses::removeChannelArray (std::size_t bus)
{
    // A bus index past the prepared buses is ignored, as is an out-of-range bus or channel in
    // removeChannel.
    if (bus < busList.size())
        busList[bus].channelBuffers32 = nullptr;
}

void GuardedBuses::removeChannel (std::size_t bus, std::size_t channel)
{
    // The host's channel array is bus.pointers itself, so this null is what process() sees.
    if (bus < busStorage.size() && channel < busStorage[bus].pointers.size())
        busStorage[bus].pointers[channel] = nullptr;
}

void GuardedBuses::checkGuards (const std::string& what) const
{
    const auto guardBytes = guardSamples * sampleBytes();
    const auto isGuard = [] (std::uint8_t byte) { return byte == guardByte; };

    for (std::size_t b = 0; b < busStorage.size(); ++b)
        for (std::size_t c = 0; c < busStorage[b].storage.size(); ++c)
        {
            const auto& channel = busStorage[b].storage[c];

            // Every channel's guards are checked, including channels whose pointer or array was
            // removed.
            if (!std::all_of (channel.begin(), channel.begin() + (std::ptrdiff_t)guardBytes, isGuard) ||
                !std::all_of (channel.end() - (std::ptrdiff_t)guardBytes, channel.end(), isGuard))
                breakRule ("a write outside the " + what + " buffers of the host (bus " + std::to_string (b) +
                           ", channel " + std::to_string (c) + ", " + std::to_string (length) + " samples)");
        }
}

template <typename Sample>
std::optional<std::string> GuardedBuses::firstNonFinite (const std::uint8_t* samples) const
{
    const auto unwritten = std::numeric_limits<Sample>::quiet_NaN();

    for (Steinberg::int32 i = 0; i < length; ++i)
    {
        const auto* bytes = samples + (std::size_t)i * sizeof (Sample);
        Sample value;
        std::memcpy (&value, bytes, sizeof (Sample));

        // Compared byte for byte, since NaN never compares equal; a NaN the plug-in wrote with
        // other bits is reported by the next test instead.
        if (std::memcmp (bytes, &unwritten, sizeof (Sample)) == 0)
            return "sample " + std::to_string (i) + " is the NaN that the host put there (left unwritten)";

        if (!std::isfinite (value))
            return "sample " + std::to_string (i) + " is " + std::to_string (value);
    }

    return std::nullopt;
}

void GuardedBuses::checkWritten (const std::vector<Steinberg::int32>& channelsToWrite, std::size_t numBuses,
                                 const std::string& what) const
{
    for (std::size_t b = 0; b < std::min ({numBuses, busList.size(), channelsToWrite.size()}); ++b)
    {
        // A bus without its channel array, and below a channel without samples, has nothing the
        // plug-in could write; channelsToWrite is also capped by the channels the bus has.
        if (busList[b].channelBuffers32 == nullptr)
            continue;

        const auto numChannels = std::min (busStorage[b].pointers.size(), (std::size_t)channelsToWrite[b]);

        for (std::size_t c = 0; c < numChannels; ++c)
        {
            const auto* samples = static_cast<const std::uint8_t*> (busStorage[b].pointers[c]);

            if (samples == nullptr)
                continue;

            if (const auto fault =
                    doubles ? firstNonFinite<double> (samples) : firstNonFinite<float> (samples))
                breakRule ("a sample that is not finite in the " + what +
                           " of a successful process call (bus " + std::to_string (b) + ", channel " +
                           std::to_string (c) + " of " + std::to_string (length) + " samples): " + *fault);
        }
    }
}

} // namespace tambro::fuzz
