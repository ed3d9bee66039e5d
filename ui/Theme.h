#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kyr::ui
{
// The shared style record: every colour and main size that the widgets and the editor draw with.
// Some entries are kept for completeness although nothing reads them.
struct Theme
{
    juce::Colour background{0xff0c0c0e};
    juce::Colour panel{0xff141417};
    juce::Colour knobBody{0xff1a1a1e};
    juce::Colour track{0xff26262b};
    juce::Colour outline{0xff34343b};
    juce::Colour accent{0xffe8b24c};
    juce::Colour accentBright{0xfff3d38a};
    juce::Colour accentDark{0xffc9922f};
    juce::Colour rust{0xff8a2f1c};
    juce::Colour secondary{0xff37b9a8};
    juce::Colour secondaryBright{0xff7fe6d6};
    juce::Colour text{0xffeceae6};
    juce::Colour captionText{0xffa6988a};
    juce::Colour dimText{0xff6f6357};
    juce::Colour clip{0xffff5c4d};
    juce::Colour green{0xff8fcb6e};

    float metric0 = 12.0f;
    float trackThicknessRatio = 0.16f; // knob track width as a fraction of the knob radius
    float metric2 = 6.0f;
    float titleFontHeight = 22.0f;
    float metric4 = 15.0f;
    float captionFontHeight = 12.0f;
    float metric6 = 11.0f;
    float smallFontHeight = 10.0f;
};

// The one shared Theme; it never changes after its first use.
const Theme& theme();

// A bold monospaced font of the given JUCE font height, in the platform's default monospaced face.
juce::Font monoFont (float height);
} // namespace kyr::ui
