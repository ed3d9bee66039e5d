#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kyr::ui::test
{
// A software-rendered ARGB image of the given size, cleared to the given colour.
inline juce::Image clearedImage (int width, int height,
                                 juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), background);
    return image;
}

// Stands in for a component's cached image to count the repaints asked of the component: a
// visible component hands each repaint of its whole area to its cached image first.
struct RepaintCounter : juce::CachedComponentImage
{
    int wholeRepaints = 0;
    int partialRepaints = 0;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++partialRepaints;
        return true;
    }
    void releaseResources() override {}
};
} // namespace kyr::ui::test
