/*
 * Drives a TambroProcessor and a reference::Model side by side so that tests can demand
 * bit-identical output from the two. The constructor fixes the processor's output bus and copies
 * the processor's current parameter values into the model. setParameter and post then forward each
 * change or trigger to both sides, and process renders one block in each before comparing every
 * sample and the meter value at index 1. prepare has to come before process, since it readies both
 * the processor and the model for the sample rate.
 */
#include "AudioRig.h"

#include <cstring>

AudioRig::AudioRig (int outputChannels, int channelsInBuffer)
    : outputs (outputChannels)
    , bufferChannels (channelsInBuffer < 0 ? outputChannels : channelsInBuffer)
{
    juce::AudioProcessor::BusesLayout layout;
    // Any output count other than 1 gets a stereo bus.
    layout.outputBuses.add (outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);

    // The model starts from the parameters' values as the processor holds them.
    for (int v = 0; v < numVoices; ++v)
    {
        const juce::String stem (voiceIds[(size_t)v]);
        model.levels[(size_t)v] = processor.apvts.getRawParameterValue (stem + "_level")->load();
        model.tunes[(size_t)v] = processor.apvts.getRawParameterValue (stem + "_tune")->load();
        model.decays[(size_t)v] = processor.apvts.getRawParameterValue (stem + "_decay")->load();
    }
    model.drive = processor.apvts.getRawParameterValue (driveParamId)->load();
    model.volume = processor.apvts.getRawParameterValue (volumeParamId)->load();
}

void AudioRig::prepare (double sampleRate, int blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);
    model.prepare (sampleRate);
}

void AudioRig::setParameter (const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // The plain value goes through the parameter's own normalisation, and the model then reads
    // back the raw value the processor stores. Any rounding or clamping in that round trip
    // therefore reaches both sides alike.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    const float raw = processor.apvts.getRawParameterValue (id)->load();

    if (id == driveParamId)
        model.drive = raw;
    else if (id == volumeParamId)
        model.volume = raw;
    // An id that matches none of these names leaves the model unchanged.
    for (size_t v = 0; v < (size_t)numVoices; ++v)
    {
        const juce::String stem (voiceIds[v]);
        if (id == stem + "_level")
            model.levels[v] = raw;
        else if (id == stem + "_tune")
            model.tunes[v] = raw;
        else if (id == stem + "_decay")
            model.decays[v] = raw;
    }
}

void AudioRig::post (int voice, int velocity)
{
    // Writing the slot directly overwrites any trigger still pending for that voice on both sides.
    processor.pendingTriggers[(size_t)voice] = velocity;
    model.posted[(size_t)voice] = velocity;
}

::testing::AssertionResult AudioRig::process (int numSamples, const std::vector<reference::Event>& events)
{
    buffer.setSize (bufferChannels, numSamples, false, false, true);
    // Filling every channel with 123 makes any sample the processor leaves unwritten show up as a
    // mismatch, instead of passing as zero.
    for (int ch = 0; ch < bufferChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 123.0f, numSamples); // stale data
    auto midi = toMidiBuffer (events);
    processor.processBlock (buffer, midi);

    reference::Channels expected ((size_t)bufferChannels);
    model.process (expected, numSamples, outputs, events);

    for (int ch = 0; ch < bufferChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float got = buffer.getSample (ch, i), want = expected[(size_t)ch][(size_t)i];
            // Comparing bit patterns makes +0 and -0 differ, and it lets a NaN match only the
            // identical NaN.
            if (bitsOf (got) != bitsOf (want))
                return ::testing::AssertionFailure()
                       << "channel " << ch << " sample " << i << ": " << got << " (" << std::hexfloat << got
                       << "), expected " << want << " (" << want << ")" << std::defaultfloat;
        }
    // The processor's meter slot 1 must hold exactly the peak the model computed for this block.
    const float peak = processor.meterValues[1].load();
    if (bitsOf (peak) != bitsOf (model.peak))
        return ::testing::AssertionFailure() << "peak " << peak << ", expected " << model.peak;
    return ::testing::AssertionSuccess();
}

reference::Event noteOn (int position, int note, int velocity, int channel)
{
    // channel is 1-based, so channel 1 gives status 0x90 and channel 16 gives 0x9f.
    return {position, {(std::uint8_t) (0x90 | (channel - 1)), (std::uint8_t)note, (std::uint8_t)velocity}};
}

juce::MidiBuffer toMidiBuffer (const std::vector<reference::Event>& events)
{
    juce::MidiBuffer midi;
    for (const auto& e : events)
        midi.addEvent (e.bytes.data(), (int)e.bytes.size(), e.position);
    return midi;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
