/*
 * Builds the plug-in's parameter layout: for each voice, in VoiceIndex order, a level, a tune and
 * a decay parameter on 0..1, then the kit's drive on 0..1 and its volume in decibels, 23
 * parameters in all. Each is a FloatParameter, which formats its value with the text function it
 * is given and shows the current value in place of a NaN it is asked to show.
 */
#include "processor/ParameterLayout.h"
#include "processor/TambroProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

// Truncates toward zero, so 0.129 shows as "12 %" and 0.999 as "99 %".
const ParameterText percentText = [] (float value, int)
{ return juce::String ((int)(value * 100.0f)) + " %"; };

const ParameterText decibelText = [] (float value, int) { return juce::String ((double)value, 1) + " dB"; };

namespace
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// A NaN is no value that a parameter takes: one that a host sets leaves the parameter's value as it
// was. Asked for the text of a NaN, the parameter answers with the text of that value, instead of a
// number that it cannot hold ("nan dB", or the lowest int's percent).
class FloatParameter : public juce::AudioParameterFloat
{
public:
    // Parameter ids carry version hint 1, and the same text function goes both to JUCE's
    // string-from-value attribute and to getText.
    FloatParameter (const juce::String& id, const juce::String& parameterName,
                    const juce::NormalisableRange<float>& valueRange, float defaultValue,
                    const ParameterText& textFunction)
        : juce::AudioParameterFloat (
              juce::ParameterID{id, 1}, parameterName, valueRange, defaultValue,
              juce::AudioParameterFloatAttributes().withStringFromValueFunction (textFunction))
        , text (textFunction)
    {
    }

    juce::String getText (float normalisedValue, int maximumLength) const override
    {
        // getValue is reached through the AudioProcessorParameter base and gives the parameter's
        // current normalised value.
        const auto& parameter = static_cast<const juce::AudioProcessorParameter&> (*this);
        const float shown = std::isnan (normalisedValue) ? parameter.getValue() : normalisedValue;
        // The normalised value is mapped into the parameter's own range before formatting: on
        // volumeRange the ends 0 and 1 become -60 dB and 6 dB.
        return text (convertFrom0to1 (shown), maximumLength);
    }

private:
    ParameterText text;
};

const juce::NormalisableRange<float> unitRange{0.0f, 1.0f, 0.001f};
// Decibels from -60 to 6 in steps of 0.1, with a skew of 2.5 that JUCE applies between a value and
// its 0..1 position.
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
    list.push_back (std::make_unique<FloatParameter> (id, name, range, defaultValue, text));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TambroProcessor::createParameterLayout()
{
    ParameterList list;

    for (int voice = 0; voice < numVoices; ++voice)
    {
        // Ids and names join a stem with a suffix, so the kick gets "kick_level" named "KICK
        // Level", then "kick_tune" and "kick_decay".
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
