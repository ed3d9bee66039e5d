/*
 * Sets JUCE's stock widget colours from the shared theme once, at construction, and draws each
 * rotary slider as a layered knob. drawRotarySlider derives every size from the smaller side of
 * the area and the theme's track ratio, then paints track, glowing value arc, outlined body and
 * pointer, each over the one before.
 */
#include "ui/KyrLookAndFeel.h"

#include "ui/Theme.h"

namespace kyr::ui
{
namespace
{
// Inset on every side, leaving room for the glow, which reaches half a line width past the radius.
constexpr float knobMargin = 6.0f;
constexpr float softAccentAlpha = 0.25f; // the value arc's glow and the popup menu's highlight
constexpr float bodyBrightening = 0.1f;
constexpr float bodyInsetInLineWidths = 1.7f;
constexpr float bodyOutlineThickness = 1.0f;
constexpr float pointerLengthRatio = 0.88f;
constexpr float pointerHalfWidthInLineWidths = 0.32f;
constexpr float pointerBarFraction = 0.55f;

// The stroke is centred on the path, so half the width lies on each side of it.
void strokeArc (juce::Graphics& g, const juce::Path& arc, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.strokePath (arc,
                  juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

KyrLookAndFeel::KyrLookAndFeel()
{
    // Runs at construction, so every colour is set before any component draws with this
    // look-and-feel.
    applyThemeColours();
}

void KyrLookAndFeel::applyThemeColours()
{
    const auto& t = theme();
    setColour (juce::ResizableWindow::backgroundColourId, t.background);
    setColour (juce::Slider::textBoxTextColourId, t.text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, t.text);
    setColour (juce::ComboBox::backgroundColourId, t.background);
    setColour (juce::ComboBox::textColourId, t.text);
    setColour (juce::ComboBox::outlineColourId, t.outline);
    setColour (juce::ComboBox::arrowColourId, t.accent);
    setColour (juce::PopupMenu::backgroundColourId, t.panel);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, t.accent.withAlpha (softAccentAlpha));
    setColour (juce::TextButton::buttonColourId, t.panel);
    setColour (juce::TextButton::buttonOnColourId, t.accent);
    setColour (juce::TextButton::textColourOffId, t.captionText);
    // A toggled-on button's text takes the background colour, dark on the accent fill.
    setColour (juce::TextButton::textColourOnId, t.background);
}

void KyrLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPosProportional, float rotaryStartAngle,
                                       float rotaryEndAngle, juce::Slider&)
{
    const auto& t = theme();
    const auto bounds =
        juce::Rectangle<float> ((float)x, (float)y, (float)width, (float)height).reduced (knobMargin);
    const auto cx = bounds.getX() + bounds.getWidth() / 2.0f;
    const auto cy = bounds.getY() + bounds.getHeight() / 2.0f;
    // Example: a 100 by 80 area shrinks to 88 by 68, so radius is 34, lineW 5.44 and arcR 31.28,
    // which puts the track's outer edge on the radius.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto lineW = radius * t.trackThicknessRatio;
    const auto arcR = radius - lineW / 2.0f;
    const auto toAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path track;
    track.addCentredArc (cx, cy, arcR, arcR, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    strokeArc (g, track, t.track, lineW);

    juce::Path valueArc;
    valueArc.addCentredArc (cx, cy, arcR, arcR, 0.0f, rotaryStartAngle, toAngle, true);
    // The wide faint stroke goes first and the solid one over it, so the glow shows as a halo on
    // each side.
    strokeArc (g, valueArc, t.accent.withAlpha (softAccentAlpha), 2.0f * lineW);
    strokeArc (g, valueArc, t.accent, lineW);

    // In the example knobR is 24.75, inside the track's inner edge at 28.56, so a gap separates
    // body and track.
    const auto knobR = radius - bodyInsetInLineWidths * lineW;
    const juce::Rectangle<float> body (cx - knobR, cy - knobR, 2.0f * knobR, 2.0f * knobR);
    g.setColour (t.knobBody.brighter (bodyBrightening));
    g.fillEllipse (body);
    g.setColour (t.outline);
    g.drawEllipse (body, bodyOutlineThickness);

    // The pointer is built pointing straight up and turned like the arcs, so its tip meets the
    // end of the value arc.
    const auto pointerLength = knobR * pointerLengthRatio;
    const auto halfWidth = pointerHalfWidthInLineWidths * lineW;
    juce::Path pointer;
    // In the example the bar is about 3.5 wide and 12 long, starting 21.78 from the centre near
    // the body's rim.
    pointer.addRoundedRectangle (-halfWidth, -pointerLength, 2.0f * halfWidth,
                                 pointerBarFraction * pointerLength, halfWidth);
    pointer.applyTransform (juce::AffineTransform::rotation (toAngle).translated (cx, cy));
    g.setColour (t.accentBright);
    g.fillPath (pointer);
}
} // namespace kyr::ui
