#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kyr::ui
{
// The kit's look-and-feel: JUCE's stock widgets recoloured from the Theme, and rotary sliders
// drawn as the kit's knob (track, value arc with a glow, body with an outline, pointer).
// Detach it from every component that uses it before destroying it.
class KyrLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KyrLookAndFeel();

    // Draws only from the geometry and the position: the slider's own colours, enabled state
    // and value are not used.
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    void applyThemeColours();
};
} // namespace kyr::ui
