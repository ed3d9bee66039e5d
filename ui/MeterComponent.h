#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kyr::ui
{
// A vertical level meter with a short label under it. It polls a peak that another thread
// publishes, shows it on a 60 dB scale, rises at once and falls back smoothly, and turns to the
// clip colour near full scale. Only the label, the bar's background and its fill are painted.
class MeterComponent : public juce::Component, public juce::Timer
{
public:
    // source points at the first of three published levels; the meter reads the second one. The
    // producer writes it with relaxed stores and must outlive the meter.
    MeterComponent (const std::atomic<float>* source, juce::String label);
    ~MeterComponent() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    static constexpr int pollIntervalMs = 33;

protected:
    // Open to derived classes, which may read or set the displayed level.
    const std::atomic<float>* source;
    juce::String label;
    float level = 0.0f; // displayed level, 0 to 1

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
} // namespace kyr::ui
