/*
 * Creates the processor with one stereo output bus and its parameter tree, and keeps a pointer to
 * each parameter's atomic value for the other methods to read. The remaining methods here answer
 * the host with fixed properties: the name, a 2-second tail, MIDI in but not out, an editor, and a
 * mono or stereo main output.
 */
#include "processor/TambroProcessor.h"

#include "editor/TambroEditor.h"

TambroProcessor::TambroProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // Each lookup uses the ids that createParameterLayout gives, such as "kick_tune" for the
    // kick's tune.
    driveParam = apvts.getRawParameterValue (driveParamId);
    volumeParam = apvts.getRawParameterValue (volumeParamId);

    for (size_t voice = 0; voice < (size_t)numVoices; ++voice)
    {
        const juce::String stem (voiceIds[voice]);
        levelParams[voice] = apvts.getRawParameterValue (stem + "_level");
        tuneParams[voice] = apvts.getRawParameterValue (stem + "_tune");
        decayParams[voice] = apvts.getRawParameterValue (stem + "_decay");
    }
}

TambroProcessor::~TambroProcessor() = default;

const juce::String TambroProcessor::getName() const
{
    return "KYR TAMBRO";
}

void TambroProcessor::releaseResources() {}

double TambroProcessor::getTailLengthSeconds() const
{
    return 2.0;
}

bool TambroProcessor::acceptsMidi() const
{
    return true;
}

bool TambroProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* TambroProcessor::createEditor()
{
    return new TambroEditor (*this);
}

bool TambroProcessor::hasEditor() const
{
    return true;
}

bool TambroProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    // Only the main output's channel set is checked.
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

// JUCE's plug-in clients create the processor through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TambroProcessor();
}
