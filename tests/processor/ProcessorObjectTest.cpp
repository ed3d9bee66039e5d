/*
 * Checks the plug-in object as a host sees it: its fixed answers to host queries, its single
 * stereo output bus, and which main-output layouts it accepts. It also checks that construction
 * leaves parameters at their defaults, that a second instance keeps working after the first is
 * deleted, and that the plug-in creation function returns this processor type. Each test builds
 * its own processor, so the tests share no state.
 */
#include "processor/TambroProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using Layout = juce::AudioProcessor::BusesLayout;
using juce::AudioChannelSet;

TEST (ProcessorObject, AnswersTheHostsBasicQueries)
{
    TambroProcessor processor;
    EXPECT_EQ (processor.getName(), "KYR TAMBRO");
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // A null result means the processor registers no bypass parameter of its own.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ProcessorObject, HasOneStereoOutputBusAndNoInput)
{
    TambroProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    // ASSERT rather than EXPECT: with no output bus, getBus below would return nothing to
    // dereference.
    ASSERT_EQ (processor.getBusCount (false), 1);
    const auto* bus = processor.getBus (false, 0);
    EXPECT_EQ (bus->getName(), "Output");
    EXPECT_EQ (bus->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_TRUE (bus->isEnabled());
    EXPECT_FALSE (processor.canAddBus (false));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

namespace
{
// Builds a layout with only a main output bus and an empty inputBuses list.
Layout outputLayout (const AudioChannelSet& main)
{
    Layout layout;
    layout.outputBuses.add (main);
    return layout;
}

// Adds a stereo and a 5.1 input bus. The input-bearing cases get the same answer as their
// output-only twins, which shows that only the main output decides.
Layout withInputs (Layout layout)
{
    layout.inputBuses.add (AudioChannelSet::stereo());
    layout.inputBuses.add (AudioChannelSet::create5point1());
    return layout;
}
} // namespace

TEST (ProcessorObject, AcceptsOnlyMonoOrStereoMainOutputs)
{
    TambroProcessor processor;
    struct Case
    {
        const char* what;
        Layout layout;
        bool accepted;
    };
    // Two discrete channels have stereo's channel count yet are rejected, so the check compares
    // channel sets, not channel counts.
    const Case cases[] = {
        {"mono", outputLayout (AudioChannelSet::mono()), true},
        {"stereo", outputLayout (AudioChannelSet::stereo()), true},
        {"two discrete channels", outputLayout (AudioChannelSet::discreteChannels (2)), false},
        {"LCR", outputLayout (AudioChannelSet::createLCR()), false},
        {"5.1", outputLayout (AudioChannelSet::create5point1()), false},
        {"disabled main output", outputLayout (AudioChannelSet::disabled()), false},
        {"no output bus", Layout{}, false},
        {"mono with inputs", withInputs (outputLayout (AudioChannelSet::mono())), true},
        {"stereo with inputs", withInputs (outputLayout (AudioChannelSet::stereo())), true},
        {"5.1 with inputs", withInputs (outputLayout (AudioChannelSet::create5point1())), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorObject, TheConstructorAppliesNoPreset)
{
    TambroProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Program 0 ("808 Kit") sets kick_tune to 0.25, so reading the 0.5 default shows the
    // constructor did not apply it.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("kick_tune")->load(), 0.5f);
}

TEST (ProcessorObject, AnotherInstanceSurvivesTheDeletionOfTheFirst)
{
    // Both instances are prepared before the first is destroyed. Any state that the two shared and
    // that the first tore down would show up as silence or a crash in the second.
    auto first = std::make_unique<TambroProcessor>();
    TambroProcessor second;
    first->prepareToPlay (48000.0, 64);
    second.prepareToPlay (48000.0, 64);
    first.reset();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Note 36 at velocity 100 on channel 1, at sample 0. A non-zero buffer magnitude and meter
    // reading show that the second instance still renders.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)100), 0);
    second.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_GT (second.meterValues[1].load(), 0.0f);
}

TEST (ProcessorObject, CreatesItsProcessorThroughThePluginCreationFunction)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TambroProcessor*> (processor.get()), nullptr);
    // 23 parameters: a tune, decay and level for each of the seven voices, plus drive and volume.
    EXPECT_EQ (processor->getParameters().size(), 23);
}
