/*
 * Holds the factory presets as a table of plain numbers and turns them, once, into lists of
 * parameter ids and values for the host's program interface. Each table row becomes one preset:
 * tune then decay for each voice in turn, with the drive value last. The program methods index
 * that shared list. Selecting a program records its index and pushes every value to its parameter,
 * which notifies the host.
 */
#include "processor/FactoryPresets.h"

#include "processor/TambroProcessor.h"

namespace
{
// One preset as written in the table: tune and decay of each voice in VoiceIndex order, then drive.
struct PresetRow
{
    const char* name;
    std::array<std::array<float, 2>, numVoices> voices;
    float drive;
};

// Rows are in program order. In each row's voice pairs, element [0] is the tune and element [1] is
// the decay.
constexpr std::array<PresetRow, 4> presetRows{{
    {"808 Kit",
     {{{0.25f, 0.75f},
       {0.45f, 0.40f},
       {0.50f, 0.45f},
       {0.50f, 0.25f},
       {0.50f, 0.55f},
       {0.35f, 0.50f},
       {0.50f, 0.40f}}},
     0.15f},
    {"909 Punch",
     {{{0.40f, 0.45f},
       {0.55f, 0.50f},
       {0.60f, 0.40f},
       {0.60f, 0.20f},
       {0.60f, 0.50f},
       {0.50f, 0.45f},
       {0.55f, 0.35f}}},
     0.30f},
    {"Deep Sub",
     {{{0.10f, 0.95f},
       {0.35f, 0.55f},
       {0.40f, 0.60f},
       {0.40f, 0.30f},
       {0.40f, 0.70f},
       {0.25f, 0.70f},
       {0.45f, 0.50f}}},
     0.20f},
    {"Tight & Dry",
     {{{0.50f, 0.30f},
       {0.60f, 0.25f},
       {0.55f, 0.25f},
       {0.70f, 0.12f},
       {0.70f, 0.30f},
       {0.55f, 0.30f},
       {0.60f, 0.20f}}},
     0.10f},
}};
} // namespace

void addVoiceValues (std::vector<PresetValue>& values, int voiceIndex, float tune, float decay)
{
    // The voice's id is the stem of both parameter ids: for a stem s, the values go to s + "_tune"
    // and then s + "_decay".
    const juce::String stem (voiceIds[(size_t)voiceIndex]);
    values.push_back ({stem + "_tune", tune});
    values.push_back ({stem + "_decay", decay});
}

std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> presets;

    for (const auto& row : presetRows)
    {
        FactoryPreset preset{row.name, {}};

        for (int voice = 0; voice < numVoices; ++voice)
            addVoiceValues (preset.values, voice, row.voices[(size_t)voice][0], row.voices[(size_t)voice][1]);

        preset.values.push_back ({driveParamId, row.drive});
        presets.push_back (std::move (preset));
    }

    return presets;
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Built on the first call; every later call returns this same vector.
    static const std::vector<FactoryPreset> factoryPresets = buildFactoryPresets();
    return factoryPresets;
}

int TambroProcessor::getNumPrograms()
{
    return (int)getFactoryPresets().size();
}

int TambroProcessor::getCurrentProgram()
{
    return currentProgram.load (std::memory_order_relaxed);
}

void TambroProcessor::setCurrentProgram (int index)
{
    // An index outside the table's four rows changes neither the stored program nor any parameter.
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram.store (index, std::memory_order_relaxed);

    // Preset values are plain, so convertTo0to1 maps each one into the normalised range that
    // setValueNotifyingHost takes. An id with no matching parameter is skipped, and the rest are
    // still applied.
    for (const auto& presetValue : getFactoryPresets()[(size_t)index].values)
        if (auto* parameter = apvts.getParameter (presetValue.parameterId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (presetValue.value));
}

const juce::String TambroProcessor::getProgramName (int index)
{
    const auto& presets = getFactoryPresets();

    if (index >= 0 && index < (int)presets.size())
        return presets[(size_t)index].name;

    // An out-of-range index gives an empty name.
    return {};
}

// Names come only from the table, so renaming has no effect.
void TambroProcessor::changeProgramName (int, const juce::String&) {}
