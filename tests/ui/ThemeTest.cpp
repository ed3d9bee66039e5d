/*
 * Tests the shared Theme record that theme() returns, and the monoFont helper. Tables of pointers
 * to members pair each Theme field with its expected value. Comparing field addresses in table
 * order checks that the fields are declared in that order, colours first and then metrics. A
 * sizeof check rules out any other field or padding. The font tests compare monoFont with JUCE's
 * default font options and with the typeface it resolves to.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include "ui/Theme.h"

#include <functional>

namespace kyr::ui::test
{
namespace
{
struct ColourEntry
{
    const char* name;
    // A pointer to member, applied to the theme with .*, lets one loop read every colour field.
    juce::Colour Theme::*member;
    juce::uint32 argb;
};

const ColourEntry colourEntries[] = {
    {"background", &Theme::background, 0xff0c0c0e},
    {"panel", &Theme::panel, 0xff141417},
    {"knobBody", &Theme::knobBody, 0xff1a1a1e},
    {"track", &Theme::track, 0xff26262b},
    {"outline", &Theme::outline, 0xff34343b},
    {"accent", &Theme::accent, 0xffe8b24c},
    {"accentBright", &Theme::accentBright, 0xfff3d38a},
    {"accentDark", &Theme::accentDark, 0xffc9922f},
    {"rust", &Theme::rust, 0xff8a2f1c},
    {"secondary", &Theme::secondary, 0xff37b9a8},
    {"secondaryBright", &Theme::secondaryBright, 0xff7fe6d6},
    {"text", &Theme::text, 0xffeceae6},
    {"captionText", &Theme::captionText, 0xffa6988a},
    {"dimText", &Theme::dimText, 0xff6f6357},
    {"clip", &Theme::clip, 0xffff5c4d},
    {"green", &Theme::green, 0xff8fcb6e},
};

struct MetricEntry
{
    const char* name;
    float Theme::*member;
    float value;
};

const MetricEntry metricEntries[] = {
    {"metric0", &Theme::metric0, 12.0f}, {"trackThicknessRatio", &Theme::trackThicknessRatio, 0.16f},
    {"metric2", &Theme::metric2, 6.0f},  {"titleFontHeight", &Theme::titleFontHeight, 22.0f},
    {"metric4", &Theme::metric4, 15.0f}, {"captionFontHeight", &Theme::captionFontHeight, 12.0f},
    {"metric6", &Theme::metric6, 11.0f}, {"smallFontHeight", &Theme::smallFontHeight, 10.0f},
};

// std::less is used because it guarantees a strict total order on any pointers, which the built-in
// < does not promise.
bool isAfter (const void* later, const void* earlier)
{
    return std::less<const void*>() (earlier, later);
}
} // namespace

TEST (Theme, EveryCallReturnsTheSameRecord)
{
    EXPECT_EQ (&theme(), &theme());
}

TEST (Theme, HoldsTheSixteenOpaqueColoursInTheirOrder)
{
    const auto& t = theme();
    const void* previous = nullptr;

    for (const auto& entry : colourEntries)
    {
        SCOPED_TRACE (entry.name);
        const auto& colour = t.*entry.member;
        EXPECT_EQ (colour.getARGB(), entry.argb);
        EXPECT_TRUE (colour.isOpaque());
        if (previous != nullptr)
        {
            // Non-static fields with the same access lie at rising addresses in declaration order,
            // so this checks that the table order matches Theme's.
            EXPECT_TRUE (isAfter (&colour, previous));
        }
        previous = &colour;
    }
}

TEST (Theme, HoldsTheEightMetricsAfterTheColoursInTheirOrder)
{
    const auto& t = theme();
    // The first metric is compared with the last colour, so the metrics must follow all the
    // colours.
    const void* previous = &(t.*colourEntries[std::size (colourEntries) - 1].member);

    for (const auto& entry : metricEntries)
    {
        SCOPED_TRACE (entry.name);
        const auto& metric = t.*entry.member;
        EXPECT_EQ (metric, entry.value);
        EXPECT_TRUE (isAfter (&metric, previous));
        previous = &metric;
    }

    // Nothing but the 24 entries.
    EXPECT_EQ (sizeof (Theme), std::size (colourEntries) * sizeof (juce::Colour) +
                                   std::size (metricEntries) * sizeof (float));
}

TEST (MonoFont, IsBoldInTheDefaultMonospacedFaceAtTheGivenHeight)
{
    const auto font = monoFont (12.0f);

    EXPECT_EQ (font.getHeight(), 12.0f);
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_TRUE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());

    // Everything else as a default set of font options gives it.
    const juce::FontOptions defaults;
    // Metrics kind, kerning and horizontal scale must match a default FontOptions, so monoFont
    // sets nothing beyond face, style and height.
    EXPECT_EQ (font.getMetricsKind(), defaults.getMetricsKind());
    EXPECT_EQ (font.getExtraKerningFactor(), defaults.getKerningFactor());
    EXPECT_EQ (font.getHorizontalScale(), defaults.getHorizontalScale());
    EXPECT_FALSE (font.isUnderlined());
    EXPECT_FALSE (font.isItalic());
}

TEST (MonoFont, DiffersOnlyInHeight)
{
    const auto small = monoFont (11.0f);

    EXPECT_EQ (small.getHeight(), 11.0f);
    // withHeight on the 12-point font must give an equal font, so height is the only thing
    // monoFont's argument changes.
    EXPECT_EQ (small, monoFont (12.0f).withHeight (11.0f));
    EXPECT_NE (small, monoFont (12.0f));
}

TEST (MonoFont, ResolvesToABoldFaceWhoseGlyphsAreAllOneWidth)
{
    const auto font = monoFont (12.0f);
    // getTypefacePtr resolves the face that will actually draw. The ASSERT stops the test if no
    // face is found.
    const auto typeface = font.getTypefacePtr();

    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getStyle().containsIgnoreCase ("Bold")) << typeface->getStyle();
    const auto narrow = juce::GlyphArrangement::getStringWidth (font, "iiii");
    EXPECT_GT (narrow, 0.0f);
    // Four i's and four W's match in width only when every glyph has the same advance, so this
    // checks that the resolved face is monospaced.
    EXPECT_FLOAT_EQ (narrow, juce::GlyphArrangement::getStringWidth (font, "WWWW"));
}
} // namespace kyr::ui::test
