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
    // A slider whose value box takes numbers only: text that reads as NaN ("nan") gives the value
    // that the slider already holds, so typing it changes nothing and the box shows the value again.
    class NumberSlider : public juce::Slider
    {
    public:
        double getValueFromText (const juce::String& text) override;
    };

    NumberSlider slider;
    juce::Label caption;
    // Declared after the slider so that it stops listening to it before the slider goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    void applyCaptionStyle();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
} // namespace kyr::ui
