/*
 * Tests MeterComponent's level ballistics, its timer and its painting. A fixture owns three atomic
 * published levels and a ProbeMeter that reads them. tick stores a peak in the second slot and
 * runs timerCallback by hand, so no message loop is needed. Painting goes into a RecordingContext,
 * and its ordered DrawCall list is checked for colours, glyph runs and rounded rectangles. One
 * test also renders into a software image and checks pixels.
 */
#include "UiTestSupport.h"

#include "RecordingContext.h"
#include <gtest/gtest.h>

#include "ui/MeterComponent.h"
#include "ui/Theme.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kyr::ui::test
{
namespace
{
using Kind = DrawCall::Kind;

// Opens the displayed level to the tests.
class ProbeMeter : public MeterComponent
{
public:
    using MeterComponent::level;
    using MeterComponent::MeterComponent;
};

// Each test gets a new fixture, so the published levels start at zero and the meter starts at
// level 0.
class Meter : public ::testing::Test
{
protected:
    // The meter reads only index 1, as ReadsOnlyTheSecondPublishedLevel checks; the other two
    // slots exist to show they are ignored.
    std::array<std::atomic<float>, 3> published{};
    ProbeMeter meter{published.data(), "OUT"};

    // Stores a peak, runs one timer tick synchronously and returns the level that tick produced.
    // Relaxed ordering is enough because the test thread both writes and reads.
    float tick (float peak)
    {
        published[1].store (peak, std::memory_order_relaxed);
        meter.timerCallback();
        return meter.level;
    }

    // The list is cleared after the Graphics is built, so only the meter's own paint calls come
    // back.
    std::vector<DrawCall> paintAt (int width, int height)
    {
        meter.setSize (width, height);
        RecordingContext context;
        juce::Graphics g (context);
        context.calls.clear();
        meter.paint (g);
        return context.calls;
    }
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct BallisticsCase
{
    const char* name;
    std::vector<std::pair<float, float>> peaksAndLevels; // published peak, displayed level after the tick
};

// The expected levels fit a scale from -60 dB to 0 dB. A peak of 0.1 is -20 dB, giving (60 - 20) /
// 60 = 0.6666667, and 0.5 is about -6.02 dB, giving 0.8996567. A higher level shows at once; a
// lower one closes a fifth of the gap per tick, so 1.0 falls to 0.8, and 0.8996567 falls to
// 0.7197253. NaN and negative peaks count as 0, and anything at or above 1 is held at 1.
const BallisticsCase ballisticsCases[] = {
    {"rises at once", {{0.1f, 0.6666667f}, {1.0f, 1.0f}}},
    {"falls by a fifth of the gap per tick",
     {{1.0f, 1.0f}, {0.0f, 0.8f}, {0.0f, 0.64f}, {0.0f, 0.512f}, {0.0f, 0.4096f}}},
    {"half scale, then silence", {{0.5f, 0.8996567f}, {0.0f, 0.7197253f}}},
    {"falls towards a smaller peak",
     {{1.0f, 1.0f}, {0.0f, 0.8f}, {0.1f, 0.8f + (2.0f / 3.0f - 0.8f) * 0.2f}}},
    {"-60 dB and below show nothing", {{0.001f, 0.0f}, {0.0005f, 0.0f}, {1.0e-30f, 0.0f}}},
    {"not a number counts as silence", {{nan, 0.0f}, {1.0f, 1.0f}, {nan, 0.8f}}},
    {"negative counts as silence", {{-0.5f, 0.0f}, {1.0f, 1.0f}, {-1.0f, 0.8f}}},
    {"full scale and above fill the bar", {{infinity, 1.0f}, {2.0f, 1.0f}, {1.0f, 1.0f}}},
};

// These ARGB values equal the theme's accent, clip, track and dimText colours that ThemeTest
// checks.
constexpr juce::uint32 accentArgb = 0xffe8b24c;
constexpr juce::uint32 clipArgb = 0xffff5c4d;
constexpr juce::uint32 trackArgb = 0xff26262b;
constexpr juce::uint32 dimTextArgb = 0xff6f6357;
} // namespace

TEST_F (Meter, StartsEmptyAndPollsEvery33Milliseconds)
{
    EXPECT_EQ (meter.level, 0.0f);
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 33);
}

TEST_F (Meter, EveryTickRepaintsTheWholeMeter)
{
    meter.setSize (52, 44);
    meter.setVisible (true);
    auto* counter = new RepaintCounter;
    meter.setCachedComponentImage (counter); // the meter owns it from here on
    // The count is taken after setup because setSize and setVisible may already have asked for
    // repaints.
    const int wholeRepaintsBefore = counter->wholeRepaints;

    for (const float peak : {0.5f, 0.5f, 0.0f})
        tick (peak);
    // Three ticks must give exactly three whole repaints, even when the level does not change
    // between them, and no partial repaint.
    EXPECT_EQ (counter->wholeRepaints - wholeRepaintsBefore, 3);
    EXPECT_EQ (counter->partialRepaints, 0);
}

TEST_F (Meter, BallisticsTickByTick)
{
    for (const auto& c : ballisticsCases)
    {
        SCOPED_TRACE (c.name);
        // A new meter per case keeps one case's level from carrying into the next. The fixture's
        // published array is shared and overwritten at each step.
        ProbeMeter fresh (published.data(), "OUT");
        for (const auto& [peak, expected] : c.peaksAndLevels)
        {
            published[1].store (peak, std::memory_order_relaxed);
            fresh.timerCallback();
            EXPECT_FLOAT_EQ (fresh.level, expected) << "after a peak of " << peak;
        }
    }
}

TEST_F (Meter, ReadsOnlyTheSecondPublishedLevel)
{
    published[0].store (1.0f);
    published[2].store (1.0f);
    // Slots 0 and 2 hold full scale, yet a silent slot 1 shows 0, and a slot 1 of 0.1 shows
    // 0.6666667.
    EXPECT_EQ (tick (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (tick (0.1f), 0.6666667f);
}

TEST_F (Meter, AtHalfLevelIn52By44PaintsLabelTrackAndABarOverItsLowerHalf)
{
    meter.level = 0.5f;
    const auto calls = paintAt (52, 44);

    // The expected order is label colour, label glyphs, track colour, track rectangle, fill
    // colour, fill rectangle. At 52 by 44 the bar is 48 by 25 at (2, 2), since 44 - 15 - 4 = 25 is
    // what the label strip and margins leave. Half of 25 is 12.5, so the fill starts at 2 + 25 -
    // 12.5 = 14.5 and shares the bar's bottom at 27.
    ASSERT_EQ (calls.size(), 6u);
    EXPECT_EQ (calls[0].kind, Kind::colour);
    EXPECT_EQ (calls[0].colour.getARGB(), dimTextArgb);
    EXPECT_EQ (calls[1].kind, Kind::glyphs);
    EXPECT_EQ (calls[2].colour.getARGB(), trackArgb);
    EXPECT_EQ (calls[3].kind, Kind::fillRoundedRect);
    EXPECT_EQ (calls[3].area, juce::Rectangle<float> (2.0f, 2.0f, 48.0f, 25.0f));
    EXPECT_EQ (calls[3].cornerSize, 3.0f);
    EXPECT_EQ (calls[4].colour.getARGB(), accentArgb);
    EXPECT_EQ (calls[5].kind, Kind::fillRoundedRect);
    EXPECT_EQ (calls[5].area, juce::Rectangle<float> (2.0f, 14.5f, 48.0f, 12.5f));
    EXPECT_EQ (calls[5].cornerSize, 3.0f);
}

TEST_F (Meter, LabelIsDrawnInTheBottomStripInTheSmallBoldMonospacedFont)
{
    const auto calls = paintAt (52, 44);

    ASSERT_GE (calls.size(), 2u);
    ASSERT_EQ (calls[1].kind, Kind::glyphs);
    const auto& font = calls[1].font;
    EXPECT_EQ (font.getHeight(), 10.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());

    // "OUT", one glyph each, on a baseline inside the strip (29 to 44), starting in the left half
    // and ending in the right half.
    EXPECT_EQ (calls[1].glyphNumbers, glyphNumbersOf ("OUT", font));
    const auto& glyphs = calls[1].glyphPositions;
    ASSERT_EQ (glyphs.size(), 3u);
    for (const auto& p : glyphs)
    {
        EXPECT_GT (p.y, 29.0f);
        EXPECT_LE (p.y, 44.0f);
    }
    EXPECT_GT (glyphs.front().x, 0.0f);
    EXPECT_LT (glyphs.front().x, 26.0f);
    EXPECT_GT (glyphs.back().x, 26.0f);

    // Centred both ways in the strip: the text's width about x 26, the line from the font's ascent
    // above the baseline to its descent below it about y 36.5.
    const auto width = juce::GlyphArrangement::getStringWidth (font, "OUT");
    EXPECT_NEAR (glyphs.front().x, (52.0f - width) / 2.0f, 1.0e-3);
    for (const auto& p : glyphs)
        EXPECT_NEAR (p.y, 36.5f + (font.getAscent() - font.getDescent()) / 2.0f, 1.0e-3);
}

TEST_F (Meter, ALabelTooWideForTheStripEndsInAnEllipsis)
{
    const juce::String text ("OUTPUT LEVEL");
    // This test uses a second meter with a long label; the fixture's meter is not used here.
    ProbeMeter labelled (published.data(), text);
    labelled.setSize (52, 44);
    RecordingContext context;
    {
        juce::Graphics g (context);
        labelled.paint (g);
    }

    const auto runs = context.callsOfKind (Kind::glyphs);
    ASSERT_FALSE (runs.empty());
    const auto font = monoFont (10.0f);
    // Guards the premise: if the text fitted in 52 pixels, no ellipsis would be expected.
    ASSERT_GT (juce::GlyphArrangement::getStringWidth (font, text), 52.0f);

    // The text is cut after its first letters, and the ellipsis drawn last ends inside the strip.
    const auto& first = runs.front();
    const auto start = glyphNumbersOf ("OUT", font);
    ASSERT_GE (first.glyphNumbers.size(), start.size());
    // Only a prefix is compared, because how many letters survive depends on the font's glyph
    // widths.
    EXPECT_TRUE (std::equal (start.begin(), start.end(), first.glyphNumbers.begin()));
    const auto& last = runs.back();
    const auto ellipsis = juce::String::charToString (0x2026);
    // The ellipsis glyph is looked up in the last run's own font rather than in monoFont.
    const auto ellipsisGlyphs = glyphNumbersOf (ellipsis, last.font);
    ASSERT_EQ (ellipsisGlyphs.size(), 1u);
    ASSERT_FALSE (last.glyphNumbers.empty());
    EXPECT_EQ (last.glyphNumbers.back(), ellipsisGlyphs.front());
    const auto ellipsisWidth = juce::GlyphArrangement::getStringWidth (last.font, ellipsis);
    // The ellipsis ends at its start plus its width. That end may reach the meter's width of 52
    // but not pass it, with a small tolerance for float rounding.
    EXPECT_LE (last.glyphPositions.back().x + ellipsisWidth, 52.0f + 1.0e-3f);
}

TEST_F (Meter, BarAndFillGeometryAtAnySize)
{
    struct SizeCase
    {
        int width, height;
        float level;
    };
    // These sizes sit at the edges. At 52 by 20 the bar is 1 pixel tall. At 52 by 19 and below it
    // is 0, because the strip and margins use every pixel, and at a height of 10 the strip takes
    // the whole meter. Widths of 4 and under leave a zero-wide bar. Level 0 checks that an empty
    // fill still sits at the bar's bottom.
    const SizeCase cases[] = {{52, 44, 0.5f}, {60, 120, 0.25f}, {52, 20, 1.0f},  {52, 19, 1.0f},
                              {52, 15, 1.0f}, {52, 10, 0.7f},   {4, 30, 0.6f},   {3, 30, 1.0f},
                              {1, 1, 1.0f},   {0, 0, 1.0f},     {80, 100, 0.0f}, {5, 40, 1.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " by " + juce::String (c.height) + " at " +
                      juce::String (c.level));
        meter.level = c.level;
        RecordingContext context;
        meter.setSize (c.width, c.height);
        {
            juce::Graphics g (context);
            meter.paint (g);
        }
        const auto shapes = context.callsOfKind (Kind::fillRoundedRect);
        // Two shapes are expected at every size, including sizes where both are empty.
        ASSERT_EQ (shapes.size(), 2u);

        // The label strip takes the bottom 15 pixels, or all of them; the bar is what stays
        // above it, 2 pixels in from every side.
        const auto barWidth = std::max (c.width - 4, 0);
        // For 52 by 10: min(15, 10) = 10, so 10 - 10 - 4 clamps to 0.
        const auto barHeight = std::max (c.height - std::min (15, c.height) - 4, 0);
        EXPECT_EQ (shapes[0].area, juce::Rectangle<int> (2, 2, barWidth, barHeight).toFloat());

        // The fill grows up from the bar's bottom. At 60 by 120 and 0.25 the bar is 101 tall, so
        // the fill is 25.25 high and starts at y 2 + 101 - 25.25 = 77.75.
        const auto fillHeight = barHeight * (double)c.level;
        EXPECT_EQ (shapes[1].area.getX(), 2.0f);
        EXPECT_EQ (shapes[1].area.getWidth(), (float)barWidth);
        EXPECT_NEAR (shapes[1].area.getY(), 2 + barHeight - fillHeight, 1.0e-5);
        EXPECT_NEAR (shapes[1].area.getHeight(), fillHeight, 1.0e-5);
        EXPECT_EQ (shapes[1].area.getBottom(), shapes[0].area.getBottom());
    }
}

TEST_F (Meter, ClipColourOnlyAbove0Point92)
{
    // The threshold is strict: 0.92 itself stays in the accent colour, and the next float above it
    // turns to the clip colour.
    const std::pair<float, juce::uint32> cases[] = {
        {0.0f, accentArgb}, {0.5f, accentArgb}, {0.92f, accentArgb}, {std::nextafter (0.92f, 1.0f), clipArgb},
        {1.0f, clipArgb},
    };

    for (const auto& [level, argb] : cases)
    {
        SCOPED_TRACE (level);
        meter.level = level;
        const auto colours = RecordingContext::coloursIn (paintAt (52, 44));
        // Each paint sets three colours (label, track, fill), so the last one is the fill's.
        ASSERT_EQ (colours.size(), 3u);
        EXPECT_EQ (colours.back(), argb);
    }
}

TEST_F (Meter, FullScaleFillsTheBarInTheClipColour)
{
    for (const float peak : {1.0f, 1.5f})
    {
        ProbeMeter fresh (published.data(), "OUT");
        // Both 1.0 and 1.5 must fill the whole bar, since the displayed level is held at 1.
        published[1].store (peak);
        fresh.timerCallback();
        fresh.setSize (52, 44);

        RecordingContext context;
        {
            juce::Graphics g (context);
            fresh.paint (g);
        }
        const auto shapes = context.callsOfKind (Kind::fillRoundedRect);
        ASSERT_EQ (shapes.size(), 2u);
        // A full fill has exactly the track's rectangle.
        EXPECT_EQ (shapes[1].area, shapes[0].area);
        EXPECT_EQ (RecordingContext::coloursIn (context.calls).back(), clipArgb);
    }
}

// Pixels well inside one shape of a meter rendered in software; the margins stay unpainted.
TEST_F (Meter, RendersItsColoursIntoAnImage)
{
    struct PixelCase
    {
        float peak;
        int x, y;
        juce::uint32 argb;
        const char* what;
    };
    // At 52 by 44 the bar spans x 2 to 50 and y 2 to 27. A peak of 0.1 shows 0.6666667, so the
    // fill is about 16.7 tall and starts near y 10.3. That puts y 20 in the fill and y 8 on the
    // track above it. Column 1, column 51 and row 28 lie in the margins, and (0, 43) is a corner
    // of the label strip away from the centred text.
    const PixelCase cases[] = {
        {0.1f, 26, 20, accentArgb, "fill at two thirds"},
        {0.1f, 26, 8, trackArgb, "bar background above the fill"},
        {1.0f, 26, 20, clipArgb, "fill at full scale"},
        {1.0f, 26, 4, clipArgb, "fill at full scale near the top"},
        {1.0f, 0, 0, 0x00000000, "margin"},
        {1.0f, 1, 20, 0x00000000, "margin"},
        {1.0f, 51, 20, 0x00000000, "margin"},
        {1.0f, 26, 28, 0x00000000, "margin"},
        {1.0f, 0, 43, 0x00000000, "label strip corner"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProbeMeter fresh (published.data(), "OUT");
        published[1].store (c.peak);
        fresh.timerCallback();
        fresh.setSize (52, 44);

        // Starting from a cleared image means pixels the meter never paints read back as
        // 0x00000000.
        auto image = clearedImage (52, 44);
        {
            juce::Graphics g (image);
            fresh.paint (g);
        }
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getARGB(), c.argb);
    }
}
} // namespace kyr::ui::test
