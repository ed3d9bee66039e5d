// What JUCE's client runs instead of processBlock while the host bypass is on: JUCE's default
// bypassed processing, which clears the output and leaves the editor's pending triggers for the
// first processBlock after the bypass.

#include "processor/TambroProcessor.h"

#include <gtest/gtest.h>

namespace
{

TEST (BypassedProcessing, ClearsTheOutputAndKeepsPendingTriggers)
{
    TambroProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.pendingTriggers[kick] = 100;

    for (int i = 0; i < 3; ++i)
    {
        buffer.clear();
        buffer.setSample (0, 10, 0.5f);
        buffer.setSample (1, 200, -0.25f);
        processor.processBlockBypassed (buffer, midi);

        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
        EXPECT_EQ (processor.pendingTriggers[kick].load(), 100);
    }

    buffer.clear();
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.pendingTriggers[kick].load(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
}

} // namespace
