#pragma once

#include "ReferenceModel.h"
#include "processor/TambroProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A processor and the reference model driven in lockstep: the same parameters, posted triggers and
// MIDI events go to both, and every block's output is compared bit for bit.
class AudioRig
{
public:
    // outputs: the processor's output channels (1 or 2); bufferChannels: the host buffer's channels
    // (defaults to outputs).
    explicit AudioRig (int outputs = 2, int bufferChannels = -1);

    void prepare (double sampleRate, int blockSize = 512);
    void setParameter (const juce::String& id, float plainValue);
    void post (int voice, int velocity);

    // Renders a block in both; the result says whether every sample and the published peak agree.
    ::testing::AssertionResult process (int numSamples, const std::vector<reference::Event>& events = {});

    TambroProcessor processor;
    reference::Model model;
    juce::AudioBuffer<float> buffer;

private:
    int outputs, bufferChannels;
};

reference::Event noteOn (int position, int note, int velocity, int channel = 1);
juce::MidiBuffer toMidiBuffer (const std::vector<reference::Event>& events);

// The bit pattern of a float, for exact comparisons that tell +0 from -0.
std::uint32_t bitsOf (float value);
