#include "processor/ParameterLayout.h"
#include "processor/TambroProcessor.h"

#include <memory>
#include <vector>

const ParameterText percentText = [] (float value, int)
{ return juce::String ((int)(value * 100.0f)) + " %"; };

const ParameterText decibelText = [] (float value, int) { return juce::String ((double)value, 1) + " dB"; };

namespace
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

const juce::NormalisableRange<float> unitRange{0.0f, 1.0f, 0.001f};
const juce::NormalisableRange<float> volumeRange{-60.0f, 6.0f, 0.1f, 2.5f};

constexpr float defaultLevel = 0.8f;
constexpr float defaultTune = 0.5f;
constexpr float defaultDecay = 0.5f;
constexpr float defaultDrive = 0.12f;
constexpr float defaultVolume = -6.0f;

void appendParameter (ParameterList& list, const juce::String& id, const juce::String& name,
                      const juce::NormalisableRange<float>& range, float defaultValue,
                      const ParameterText& text)
{
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{id, 1}, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TambroProcessor::createParameterLayout()
{
    ParameterList list;

    for (int voice = 0; voice < numVoices; ++voice)
    {
        const juce::String idStem (voiceIds[(size_t)voice]);
        const juce::String nameStem (voiceNames[(size_t)voice]);
        appendParameter (list, idStem + "_level", nameStem + " Level", unitRange, defaultLevel, percentText);
        appendParameter (list, idStem + "_tune", nameStem + " Tune", unitRange, defaultTune, percentText);
        appendParameter (list, idStem + "_decay", nameStem + " Decay", unitRange, defaultDecay, percentText);
    }

    appendParameter (list, driveParamId, "Drive", unitRange, defaultDrive, percentText);
    appendParameter (list, volumeParamId, "Volume", volumeRange, defaultVolume, decibelText);

    return {list.begin(), list.end()};
}
