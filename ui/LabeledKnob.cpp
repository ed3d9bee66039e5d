#include "ui/LabeledKnob.h"

#include "ui/Theme.h"

#include <cmath>

namespace kyr::ui
{
namespace
{
constexpr int valueBoxWidth = 72;
constexpr int valueBoxHeight = 16;
} // namespace

LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                          const juce::String& captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
    addAndMakeVisible (slider);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    applyCaptionStyle();
    addAndMakeVisible (caption);

    // The attachment gives the slider the parameter's range, value, value texts and default, and
    // reports every change of the knob to the parameter. An unknown id binds nothing.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters,
                                                                                         parameterId, slider);
}

LabeledKnob::~LabeledKnob() = default;

// The caption keeps its own font and colour whichever look-and-feel draws it.
void LabeledKnob::lookAndFeelChanged()
{
    applyCaptionStyle();
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    caption.setBounds (area.removeFromTop (captionHeight));
    slider.setBounds (area);
}

// Text that reads as NaN never reaches the parameter's conversion, which takes numbers only (JUCE
// asserts on a NaN there).
double LabeledKnob::NumberSlider::getValueFromText (const juce::String& text)
{
    return std::isnan (text.getDoubleValue()) ? getValue() : juce::Slider::getValueFromText (text);
}

void LabeledKnob::applyCaptionStyle()
{
    caption.setFont (monoFont (theme().captionFontHeight));
    caption.setColour (juce::Label::textColourId, theme().captionText);
}
} // namespace kyr::ui
