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
} // namespace kyr::ui::test
