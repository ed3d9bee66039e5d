#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kyr::ui
{
// A rotary knob for one parameter of a parameter tree, with an editable value box under it and a
// caption strip above it. It paints nothing itself: the slider and the caption draw with the
// look-and-feel in effect. The parameter tree must outlive the knob.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                 const juce::String& captionText);
    ~LabeledKnob() override;

    void lookAndFeelChanged() override;
    void resized() override;

    static constexpr int captionHeight = 16;

private:
    juce::Slider slider;
    juce::Label caption;
    // Declared after the slider so that it stops listening to it before the slider goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    void applyCaptionStyle();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
} // namespace kyr::ui
