#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One parameter value of a preset, in the parameter's own (plain) range.
struct PresetValue
{
    juce::String parameterId;
    float value;
};

// A factory preset: its program name and the values it sets, in the order they are applied.
struct FactoryPreset
{
    juce::String name;
    std::vector<PresetValue> values;
};

// The factory presets in program order, built on first use and never changed afterwards.
const std::vector<FactoryPreset>& getFactoryPresets();

std::vector<FactoryPreset> buildFactoryPresets();

// Appends the tune and decay values of one voice (a VoiceIndex value) to `values`.
void addVoiceValues (std::vector<PresetValue>& values, int voiceIndex, float tune, float decay);
