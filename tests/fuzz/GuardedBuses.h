#pragma once

// Audio buses as a host hands them to process(): every channel's samples lie between guard samples
// holding a fixed byte pattern, so that a write before or after the samples the host gave shows, and
// the samples start as NaN, so that a sample the plug-in was to write but left alone shows too.
// Samples are float or double as the processing setup says.

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tambro::fuzz
{

class GuardedBuses
{
public:
    // One bus per entry of `channelCounts`, each channel holding `numSamples` samples.
    void prepare (const std::vector<Steinberg::int32>& channelCounts, Steinberg::int32 numSamples,
                  bool doublePrecision);

    Steinberg::Vst::AudioBusBuffers* buses() { return busList.data(); }

    // What a host may do to the buses it hands over: a bus without its channel array, a channel
    // without its samples.
    void removeChannelArray (std::size_t bus);
    void removeChannel (std::size_t bus, std::size_t channel);

    // Breaks a rule when a guard changed; `what` names the buses in the message.
    void checkGuards (const std::string& what) const;

    // Breaks a rule when one of the samples of the first `numBuses` buses (those with their
    // channels), within the first `channelsToWrite[bus]` channels of each, is not finite.
    void checkWritten (const std::vector<Steinberg::int32>& channelsToWrite, std::size_t numBuses,
                       const std::string& what) const;

private:
    struct Bus
    {
        std::vector<std::vector<std::uint8_t>> storage;
        std::vector<void*> pointers;
    };

    std::size_t sampleBytes() const { return doubles ? sizeof (double) : sizeof (float); }
    // What is wrong with the first sample of a channel that is not finite, if any.
    template <typename Sample>
    std::optional<std::string> firstNonFinite (const std::uint8_t* samples) const;

    std::vector<Bus> busStorage;
    std::vector<Steinberg::Vst::AudioBusBuffers> busList;
    Steinberg::int32 length = 0;
    bool doubles = false;
};

} // namespace tambro::fuzz
