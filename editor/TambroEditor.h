#pragma once

#include "processor/TambroProcessor.h"
#include "ui/KyrLookAndFeel.h"
#include "ui/LabeledKnob.h"
#include "ui/MeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

// The plug-in's fixed 700 by 720 editor: a header with the title, the preset selector and the
// output meter; a row per voice with its trigger button and LEVEL, TUNE and DECAY knobs; and the
// DRIVE and VOLUME knobs at the bottom.
class TambroEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit TambroEditor (TambroProcessor& editedProcessor);
    ~TambroEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int triggerVelocity = 100;
    static constexpr int repaintIntervalMs = 66;
    static constexpr int editorWidth = 700;
    static constexpr int editorHeight = 720;

    // A trigger button's click: posts a trigger request for its voice to the audio thread.
    struct TriggerClickHandler
    {
        TambroEditor* editor;
        int voice;
        void operator()() const;
    };

    // The preset box's change: selects the chosen factory program.
    struct PresetChangeHandler
    {
        TambroEditor* editor;
        void operator()() const;
    };

    struct VoiceStrip
    {
        juce::TextButton triggerButton;
        std::unique_ptr<kyr::ui::LabeledKnob> level;
        std::unique_ptr<kyr::ui::LabeledKnob> tune;
        std::unique_ptr<kyr::ui::LabeledKnob> decay;
    };

private:
    void refreshPresetBox();

    TambroProcessor& processorRef;
    kyr::ui::KyrLookAndFeel lnf;
    std::array<VoiceStrip, numVoices> strips;
    std::unique_ptr<kyr::ui::LabeledKnob> driveKnob;
    std::unique_ptr<kyr::ui::LabeledKnob> volumeKnob;
    juce::ComboBox presetBox;
    kyr::ui::MeterComponent outputMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TambroEditor)
};
