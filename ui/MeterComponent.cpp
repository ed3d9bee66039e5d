/*
 * Turns a peak published by another thread into a smoothed bar: a timer reads it about thirty
 * times a second, maps it onto a 60 dB scale and eases level toward it, and paint draws level.
 */
#include "ui/MeterComponent.h"

#include "ui/Theme.h"

#include <cmath>

namespace kyr::ui
{
namespace
{
constexpr float floorDecibels = -60.0f;
constexpr float fallCoefficient = 0.2f;
constexpr float clipThreshold = 0.92f;
constexpr int labelStripHeight = 15;
constexpr int barInset = 2;
constexpr float barCornerSize = 3.0f;

// A linear peak on the meter's 0 to 1 scale: -60 dB and below (and anything that is not a
// positive number) at 0, full scale and above at 1.
float scaledLevel (float peak)
{
    // Example: a peak of 0.1 is -20 dB and maps to 40/60, about 0.67.
    const auto decibels = peak > 0.0f ? juce::jmax (20.0f * std::log10 (peak), floorDecibels) : floorDecibels;
    return juce::jlimit (0.0f, 1.0f, juce::jmap (decibels, floorDecibels, 0.0f, 0.0f, 1.0f));
}
} // namespace

MeterComponent::MeterComponent (const std::atomic<float>* sourceToPoll, juce::String labelText)
    : source (sourceToPoll)
    , label (std::move (labelText))
{
    startTimer (pollIntervalMs);
}

MeterComponent::~MeterComponent()
{
    // Stops callbacks before the members they read are destroyed.
    stopTimer();
}

void MeterComponent::timerCallback()
{
    const auto target = scaledLevel (source[1].load (std::memory_order_relaxed));
    // A fall closes a fifth of the gap per tick: 0.5 falling toward 0 reads 0.4, then 0.32.
    level = target > level ? target : level + (target - level) * fallCoefficient;
    repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto& t = theme();
    auto barArea = getLocalBounds();
    const auto labelStrip = barArea.removeFromBottom (labelStripHeight);

    g.setColour (t.dimText);
    g.setFont (monoFont (t.smallFontHeight));
    g.drawText (label, labelStrip.toFloat(), juce::Justification::centred, true);

    const auto bar = barArea.reduced (barInset).toFloat();
    g.setColour (t.track);
    g.fillRoundedRectangle (bar, barCornerSize);

    const auto fill = bar.withTop (bar.getBottom() - bar.getHeight() * level);
    // 0.92 on this scale is about -4.8 dB.
    g.setColour (level > clipThreshold ? t.clip : t.accent);
    g.fillRoundedRectangle (fill, barCornerSize);
}
} // namespace kyr::ui
