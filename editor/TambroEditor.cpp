/*
 * Builds the plug-in's editor and keeps it in step with the processor. The constructor gives each
 * voice a trigger button and LEVEL, TUNE and DECAY knobs bound to the processor's parameter state,
 * then adds the DRIVE and VOLUME knobs, the preset box and the output meter. Trigger clicks store
 * a velocity in the processor's per-voice pending slot, and a preset choice sets the processor's
 * program and notifies the host. A timer repaints the editor on a fixed interval, resized lays the
 * parts out from the top down, and paint draws the background and header text.
 */
#include "editor/TambroEditor.h"

#include "processor/FactoryPresets.h"
#include "ui/Theme.h"

TambroEditor::TambroEditor (TambroProcessor& editedProcessor)
    : juce::AudioProcessorEditor (editedProcessor)
    , processorRef (editedProcessor)
    , outputMeter (editedProcessor.meterValues.data(), "OUT")
{
    // The look and feel is set before any child is added, so every child that has none of its own
    // draws with it.
    setLookAndFeel (&lnf);

    for (int voice = 0; voice < numVoices; ++voice)
    {
        auto& strip = strips[(size_t)voice];
        const juce::String id (voiceIds[(size_t)voice]);
        strip.triggerButton.setButtonText (voiceNames[(size_t)voice]);
        // The handler keeps a raw editor pointer; this is sound because the button is a member and
        // dies with the editor.
        strip.triggerButton.onClick = TriggerClickHandler{this, voice};
        addAndMakeVisible (strip.triggerButton);

        strip.level = std::make_unique<kyr::ui::LabeledKnob> (processorRef.apvts, id + "_level", "LEVEL");
        strip.tune = std::make_unique<kyr::ui::LabeledKnob> (processorRef.apvts, id + "_tune", "TUNE");
        strip.decay = std::make_unique<kyr::ui::LabeledKnob> (processorRef.apvts, id + "_decay", "DECAY");
        addAndMakeVisible (*strip.level);
        addAndMakeVisible (*strip.tune);
        addAndMakeVisible (*strip.decay);
    }

    driveKnob = std::make_unique<kyr::ui::LabeledKnob> (processorRef.apvts, driveParamId, "DRIVE");
    volumeKnob = std::make_unique<kyr::ui::LabeledKnob> (processorRef.apvts, volumeParamId, "VOLUME");
    addAndMakeVisible (*driveKnob);
    addAndMakeVisible (*volumeKnob);
    addAndMakeVisible (presetBox);

    // The box is filled before onChange is set, and with dontSendNotification, so filling it never
    // changes the processor's program.
    refreshPresetBox();
    presetBox.onChange = PresetChangeHandler{this};
    addAndMakeVisible (outputMeter);

    startTimer (repaintIntervalMs);
    setSize (editorWidth, editorHeight);
}

TambroEditor::~TambroEditor()
{
    // The timer is stopped first, so no repaint callback can run during destruction.
    stopTimer();
    // This detaches the look and feel before the lnf member is destroyed, which JUCE requires.
    setLookAndFeel (nullptr);
}

void TambroEditor::TriggerClickHandler::operator()() const
{
    // This range check guards the array index below.
    if (voice < 0 || voice >= numVoices)
        return;

    editor->processorRef.pendingTriggers[(size_t)voice].store (triggerVelocity, std::memory_order_seq_cst);
}

void TambroEditor::PresetChangeHandler::operator()() const
{
    // Item ids are the preset index plus 1, so "nothing selected" (id 0) gives -1 and is ignored.
    const int program = editor->presetBox.getSelectedId() - 1;
    if (program < 0)
        return;

    // The host learns of the new program here, where the user chose it; a program that the host
    // sets through its program-change parameter already shows there and is not reported back.
    auto& processor = editor->processorRef;
    processor.setCurrentProgram (program);
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

// Fills the box with the factory presets (item id = preset index + 1) and shows the processor's
// current program without applying it.
void TambroEditor::refreshPresetBox()
{
    presetBox.clear (juce::dontSendNotification);

    const auto& presets = getFactoryPresets();
    for (size_t index = 0; index < presets.size(); ++index)
        presetBox.addItem (presets[index].name, (int)index + 1);

    // For example, program 2 is shown as item id 3.
    presetBox.setSelectedId (processorRef.getCurrentProgram() + 1, juce::dontSendNotification);
}

void TambroEditor::timerCallback()
{
    repaint();
}

void TambroEditor::resized()
{
    auto area = getLocalBounds().reduced (18);

    auto header = area.removeFromTop (56);
    // This leaves room on the left of the header for the title that paint draws.
    header.removeFromLeft (300);
    presetBox.setBounds (header.removeFromRight (160).reduced (4, 14));
    outputMeter.setBounds (header.removeFromRight (60).reduced (4, 6));

    auto bottom = area.removeFromBottom (96);
    driveKnob->setBounds (bottom.removeFromLeft (100).reduced (6));
    volumeKnob->setBounds (bottom.removeFromLeft (100).reduced (6));

    area.removeFromTop (6);
    // At 700 by 720 the area is 664 by 684, which becomes 526 high after the header, the bottom
    // row and the gap; 526 / 7 gives 75-pixel rows, and the leftover pixel stays empty.
    const int rowHeight = area.getHeight() / numVoices;

    for (auto& strip : strips)
    {
        auto row = area.removeFromTop (rowHeight);
        strip.triggerButton.setBounds (row.removeFromLeft (92).reduced (4, 3).reduced (0, 10));
        // Here 664 - 92 = 572 pixels are split into three 190-pixel columns.
        const int columnWidth = row.getWidth() / 3;
        strip.level->setBounds (row.removeFromLeft (columnWidth).reduced (4, 3));
        strip.tune->setBounds (row.removeFromLeft (columnWidth).reduced (4, 3));
        strip.decay->setBounds (row.removeFromLeft (columnWidth).reduced (4, 3));
    }
}

namespace
{
// JUCE's classic font of a height and style flags, in the platform's default typeface.
juce::Font plainFont (float height, int styleFlags)
{
    // The deprecated Font constructor is used, with its warning silenced for this call only.
    JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
    return juce::Font (height, styleFlags);
    JUCE_END_IGNORE_DEPRECATION_WARNINGS
}

void drawHeaderText (juce::Graphics& g, const juce::String& text, juce::Colour colour, const juce::Font& font,
                     juce::Rectangle<float> area)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::left, true);
}
} // namespace

void TambroEditor::paint (juce::Graphics& g)
{
    const auto& t = kyr::ui::theme();
    g.fillAll (t.background);

    const float centreX = (float)getWidth() * 0.5f;
    // This is a radial gradient centred at (centreX, 120) that fades to transparent at a radius of
    // 300 pixels.
    g.setGradientFill (juce::ColourGradient (t.secondary.withAlpha (0.1f), centreX, 120.0f,
                                             t.background.withAlpha (0.0f), centreX, 420.0f, true));
    g.fillRect (getLocalBounds());

    drawHeaderText (g, "KYR", t.accent, kyr::ui::monoFont (t.smallFontHeight + 1.0f),
                    {20.0f, 16.0f, 60.0f, 14.0f});
    drawHeaderText (g, "TAMBRO", t.text, plainFont (t.titleFontHeight, juce::Font::bold),
                    {20.0f, 28.0f, 420.0f, 30.0f});
    drawHeaderText (g, "TAMBRO kit", t.dimText, plainFont (t.smallFontHeight + 1.0f, juce::Font::plain),
                    {20.0f, 58.0f, 420.0f, 16.0f});
}
