/*
 * Draws the look-and-feel's rotary knob into a recording context and checks every recorded call
 * against geometry recomputed here in double precision. Each drawing is expected to be twelve
 * calls: a colour change before each of six shapes, namely the track arc, the glow, the value arc,
 * the body fill, the body outline and the pointer. KnobGeometry turns the area and position into
 * centre, radii, widths and the value angle, and the expect helpers compare paths, areas and
 * stroke styles with it. Further tests render real images to check pixel colours, the zero-radius
 * case and that the slider's own state and colours change nothing.
 */
#include "UiTestSupport.h"

#include "RecordingContext.h"
#include <gtest/gtest.h>

#include "ui/KyrLookAndFeel.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace kyr::ui::test
{
namespace
{
using Kind = DrawCall::Kind;

// JUCE's default rotary range of a slider, which the knobs keep.
constexpr double pi = 3.14159265358979323846;
// Kept as floats because drawRotarySlider takes float angles; the geometry widens these same float
// values, so both sides start from identical angles.
const float startAngle = (float)(1.2 * pi);
const float endAngle = (float)(2.8 * pi);

// Absolute tolerance in pixels and radians for comparing recorded float coordinates with the
// double-precision expectations.
constexpr double tolerance = 1.0e-3;

// The knob's geometry, worked out in double precision from the rotary area and the position.
struct KnobGeometry
{
    // All values are in pixels except toAngle, which is in radians measured clockwise from 12
    // o'clock.
    double cx, cy, radius, lineWidth, arcRadius, bodyRadius, pointerLength, toAngle;

    // For a 100 by 100 area at (0, 0): w = h = 88, centre (50, 50), radius 44, lineWidth 7.04,
    // arcRadius 40.48, bodyRadius 32.032 and pointerLength 28.18816.
    KnobGeometry (int x, int y, int width, int height, float position)
    {
        // A 6-pixel margin comes off each side; the clamp at zero turns areas of 12 pixels or less
        // into a zero radius instead of a negative one.
        const double w = std::max (width - 12, 0);
        const double h = std::max (height - 12, 0);
        cx = x + 6 + w / 2;
        cy = y + 6 + h / 2;
        // The smaller reduced side decides the radius, so a non-square knob stays circular and
        // centred in its area.
        radius = std::min (w, h) / 2;
        lineWidth = 0.16 * radius;
        arcRadius = radius - lineWidth / 2;
        // The body stops 1.7 line widths inside the outer radius, inside the inner edge of the
        // glow stroke, which is twice the line width.
        bodyRadius = radius - 1.7 * lineWidth;
        pointerLength = 0.88 * bodyRadius;
        // At position 0.3 this gives 1.2 pi + 0.3 * 1.6 pi = 1.68 pi; position 0 gives the start
        // angle and 1 gives the end angle.
        toAngle = startAngle + (double)position * ((double)endAngle - (double)startAngle);
    }

    // A point at the given distance from the centre, at a clockwise angle from 12 o'clock.
    juce::Point<double> pointAt (double distance, double angle) const
    {
        // Screen y grows downwards, so the cosine is subtracted: angle 0 lands straight above the
        // centre and pi / 2 lands to its right.
        return {cx + distance * std::sin (angle), cy - distance * std::cos (angle)};
    }
};

// A fresh context and look-and-feel for every call keep drawings independent; the caller's slider
// is passed through so its state can be varied.
std::vector<DrawCall> drawKnob (int x, int y, int width, int height, float position, juce::Slider& slider)
{
    RecordingContext context;
    juce::Graphics g (context);
    KyrLookAndFeel lookAndFeel;
    // Drops anything recorded before drawing, so the returned list holds only the calls of
    // drawRotarySlider and indices 0 to 11 line up with knobCallKinds.
    context.calls.clear();
    lookAndFeel.drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
    return context.calls;
}

// Draws with a default-constructed slider.
std::vector<DrawCall> drawKnob (int x, int y, int width, int height, float position)
{
    juce::Slider slider;
    return drawKnob (x, y, width, height, position, slider);
}

// Takes the first coordinate pair of each path element, which for start and line elements is the
// point itself, so two paths compare equal when their elements match one for one.
std::vector<juce::Point<float>> vertices (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.emplace_back (it.x1, it.y1);
    return points;
}

// Compares each coordinate within the shared tolerance, so a failure reports the axis that is off.
void expectNear (juce::Point<float> actual, juce::Point<double> expected)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance);
    EXPECT_NEAR (actual.y, expected.y, tolerance);
}

void expectNear (juce::Rectangle<float> actual, double x, double y, double width, double height)
{
    EXPECT_NEAR (actual.getX(), x, tolerance);
    EXPECT_NEAR (actual.getY(), y, tolerance);
    EXPECT_NEAR (actual.getWidth(), width, tolerance);
    EXPECT_NEAR (actual.getHeight(), height, tolerance);
}

// An arc on the circle of the arc radius, from one angle to another.
void expectArc (const juce::Path& path, const KnobGeometry& knob, double from, double to)
{
    const auto points = vertices (path);
    // A fatal check here returns only from this helper, but it keeps front() and back() below from
    // touching an empty list.
    ASSERT_GE (points.size(), 2u);
    for (const auto& p : points)
        EXPECT_NEAR (std::hypot (p.x - knob.cx, p.y - knob.cy), knob.arcRadius, tolerance);
    expectNear (points.front(), knob.pointAt (knob.arcRadius, from));
    expectNear (points.back(), knob.pointAt (knob.arcRadius, to));
}

// Both the joint and the cap are checked, because the rounded cap is what gives the arcs their
// round ends.
void expectRoundStroke (const DrawCall& call, double width)
{
    EXPECT_EQ (call.kind, Kind::strokePath);
    EXPECT_NEAR (call.width, width, tolerance);
    EXPECT_EQ (call.joint, juce::PathStrokeType::curved);
    EXPECT_EQ (call.cap, juce::PathStrokeType::rounded);
}

// Even indices are colour changes; shapes sit at 1 track, 3 glow, 5 value arc, 7 body fill, 9 body
// outline and 11 pointer, the indices the tests below read.
const std::vector<Kind> knobCallKinds{Kind::colour, Kind::strokePath,  Kind::colour, Kind::strokePath,
                                      Kind::colour, Kind::strokePath,  Kind::colour, Kind::fillEllipse,
                                      Kind::colour, Kind::drawEllipse, Kind::colour, Kind::fillPath};

// Reduces calls to their kinds so a whole sequence can be compared in one assertion.
std::vector<Kind> kindsOf (const std::vector<DrawCall>& calls)
{
    std::vector<Kind> kinds;
    for (const auto& call : calls)
        kinds.push_back (call.kind);
    return kinds;
}

// Track, glow, value arc, body, body outline, pointer.
const std::vector<juce::uint32> knobColours{0xff26262b, 0x40e8b24c, 0xffe8b24c,
                                            0xff2e2e32, 0xff34343b, 0xfff3d38a};

// Checks every call of one knob drawing against the geometry.
void expectKnob (const std::vector<DrawCall>& calls, const KnobGeometry& knob)
{
    // Fatal, so the indexed reads below never run on a shorter call list.
    ASSERT_EQ (kindsOf (calls), knobCallKinds);
    EXPECT_EQ (RecordingContext::coloursIn (calls), knobColours);

    SCOPED_TRACE ("track");
    expectRoundStroke (calls[1], knob.lineWidth);
    expectArc (calls[1].path, knob, startAngle, endAngle);

    SCOPED_TRACE ("glow and value arc");
    // The glow is the value arc's path stroked at twice the line width; the value arc itself uses
    // the track's width.
    expectRoundStroke (calls[3], 2.0 * knob.lineWidth);
    expectRoundStroke (calls[5], knob.lineWidth);
    expectArc (calls[3].path, knob, startAngle, knob.toAngle);
    // Comparing vertices shows the glow and value arc follow the same path, so checking the glow's
    // angles covers both.
    EXPECT_EQ (vertices (calls[5].path), vertices (calls[3].path));

    SCOPED_TRACE ("body");
    const auto bodyLeft = knob.cx - knob.bodyRadius;
    const auto bodyTop = knob.cy - knob.bodyRadius;
    // The fill and the outline share one square of side twice the body radius around the centre.
    expectNear (calls[7].area, bodyLeft, bodyTop, 2 * knob.bodyRadius, 2 * knob.bodyRadius);
    expectNear (calls[9].area, bodyLeft, bodyTop, 2 * knob.bodyRadius, 2 * knob.bodyRadius);
    // The outline is a one-pixel stroke, whatever the knob size.
    EXPECT_EQ (calls[9].width, 1.0f);
}

// The pointer turned back to point straight up from the origin.
juce::Path uprightPointer (const juce::Path& pointer, const KnobGeometry& knob)
{
    // Moves the centre to the origin and undoes the value-angle rotation, so a pointer aimed at
    // any angle can be compared with one standing upright above the origin.
    auto upright = pointer;
    upright.applyTransform (
        juce::AffineTransform::translation ((float)-knob.cx, (float)-knob.cy).rotated ((float)-knob.toAngle));
    return upright;
}
} // namespace

// Besides the general geometry checks, pins the actual pixel sizes so a change of the proportions
// in both the look-and-feel and KnobGeometry would still be caught.
TEST (KnobDrawing, AtOneHundredPixelsDrawsArcsBodyAndPointerAtTheseSizes)
{
    const float position = 0.3f;
    const auto calls = drawKnob (0, 0, 100, 100, position);
    const KnobGeometry knob (0, 0, 100, 100, position);
    expectKnob (calls, knob);

    // The same geometry as plain numbers for a 100-pixel knob at 0.3.
    EXPECT_NEAR (calls[1].width, 7.04, 1.0e-5);
    // Twice the 7.04 line width.
    EXPECT_NEAR (calls[3].width, 14.08, 1.0e-5);
    // 50 - 32.032 = 17.968 on both axes and 2 * 32.032 = 64.064 across.
    expectNear (calls[7].area, 17.968, 17.968, 64.064, 64.064);
    const auto pointer = uprightPointer (calls[11].path, knob).getBounds();
    // Half width 0.32 * 7.04 = 2.2528, top at -28.18816, and height 0.55 * 28.18816 = 15.503488,
    // so the bar runs from 0.45 to 1 pointer length above the centre.
    expectNear (pointer, -2.2528, -28.18816, 4.5056, 15.50349);
}

TEST (KnobDrawing, PointerIsARoundedBarThatPointsAtTheEndOfTheValueArc)
{
    // Both ends of the range and values between them, so the pointer is checked at several angles
    // and not just straight up.
    for (const float position : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f})
    {
        SCOPED_TRACE (position);
        const auto calls = drawKnob (0, 0, 100, 100, position);
        const KnobGeometry knob (0, 0, 100, 100, position);
        ASSERT_EQ (kindsOf (calls), knobCallKinds);

        // The bar's half width scales with the line width, 2.2528 pixels for a 100-pixel knob.
        const auto halfWidth = 0.32 * knob.lineWidth;
        const auto upright = uprightPointer (calls[11].path, knob);
        expectNear (upright.getBounds(), -halfWidth, -knob.pointerLength, 2 * halfWidth,
                    0.55 * knob.pointerLength);

        // The corners are rounded away by half the bar's width; the middle of the bar is filled.
        const auto corner = (float)(0.15 * halfWidth);
        EXPECT_FALSE (upright.contains ((float)-halfWidth + corner, (float)-knob.pointerLength + corner));
        EXPECT_FALSE (
            upright.contains ((float)halfWidth - corner, (float)(-0.45 * knob.pointerLength) - corner));
        // A point on the bar's axis at 0.7 pointer length, between its 0.45 and 1.0 ends, must be
        // filled.
        EXPECT_TRUE (upright.contains (0.0f, (float)(-0.7 * knob.pointerLength)));

        // Turned, the bar covers the line from the centre towards the end of the value arc
        // between 0.45 and 1 pointer length, and nothing of that line outside.
        const auto covers = [&] (double fraction)
        {
            const auto p = knob.pointAt (fraction * knob.pointerLength, knob.toAngle).toFloat();
            return calls[11].path.contains (p);
        };
        // Samples just below and above each end of the bar, 0.45 and 1.0 pointer length, along the
        // value angle in the untransformed path.
        EXPECT_FALSE (covers (0.43));
        EXPECT_TRUE (covers (0.47));
        EXPECT_TRUE (covers (0.98));
        EXPECT_FALSE (covers (1.02));
        // The value arc ends exactly where the pointer aims, at the arc radius on the value angle.
        expectNear (vertices (calls[5].path).back(), knob.pointAt (knob.arcRadius, knob.toAngle));
    }
}

// One drawing area and position for the parameterised geometry test.
struct KnobArea
{
    int x, y, width, height;
    float position;
};

class KnobAreas : public ::testing::TestWithParam<KnobArea>
{
};

TEST_P (KnobAreas, FollowTheGeometry)
{
    const auto area = GetParam();
    expectKnob (drawKnob (area.x, area.y, area.width, area.height, area.position),
                KnobGeometry (area.x, area.y, area.width, area.height, area.position));
}

// Offset origins, wide and tall areas and both range ends; 13 by 13 leaves a reduced side of 1 and
// so a radius of only 0.5.
INSTANTIATE_TEST_SUITE_P (KnobDrawing, KnobAreas,
                          ::testing::Values (KnobArea{0, 0, 100, 100, 0.3f}, KnobArea{0, 0, 100, 60, 0.5f},
                                             KnobArea{17, 5, 60, 100, 0.9f}, KnobArea{0, 16, 182, 53, 0.5f},
                                             KnobArea{0, 16, 88, 68, 0.0f}, KnobArea{3, 4, 13, 13, 1.0f},
                                             KnobArea{0, 0, 100, 100, 1.0f}));

TEST (KnobDrawing, NonSquareAreaUsesTheSmallerSide)
{
    // 100 by 60 reduces to 88 by 48, so the height decides the radius.
    const auto calls = drawKnob (0, 0, 100, 60, 0.5f);
    ASSERT_EQ (kindsOf (calls), knobCallKinds);

    // R = 24 from the reduced height of 48; the centre is (50, 30).
    const KnobGeometry knob (0, 0, 100, 60, 0.5f);
    // Exact equality holds because 48 / 2 and the centre coordinates are exact in double.
    ASSERT_EQ (knob.radius, 24.0);
    ASSERT_EQ (juce::Point<double> (knob.cx, knob.cy), juce::Point<double> (50.0, 30.0));
    EXPECT_NEAR (calls[1].width, 0.16 * 24, 1.0e-5);
    expectArc (calls[1].path, knob, startAngle, endAngle);
    // bodyRadius = 24 - 1.7 * 0.16 * 24 = 0.728 * 24.
    expectNear (calls[7].area, 50 - 0.728 * 24, 30 - 0.728 * 24, 2 * 0.728 * 24, 2 * 0.728 * 24);
}

TEST (KnobDrawing, AtTheMinimumBothValueArcStrokesStayAtTheStart)
{
    const auto calls = drawKnob (0, 0, 100, 100, 0.0f);
    ASSERT_EQ (kindsOf (calls), knobCallKinds);
    const KnobGeometry knob (0, 0, 100, 100, 0.0f);

    // Checks both the glow at index 3 and the value arc at index 5.
    for (const auto index : {3, 5})
    {
        const auto points = vertices (calls[(size_t)index].path);
        ASSERT_FALSE (points.empty());
        // Every vertex, not only the ends, sits on the start point, so the zero-length arcs have
        // no extent.
        for (const auto& p : points)
            expectNear (p, knob.pointAt (knob.arcRadius, startAngle));
    }
}

TEST (KnobDrawing, AtTheMaximumTheValueArcRunsAlongTheWholeTrack)
{
    const auto calls = drawKnob (0, 0, 100, 100, 1.0f);
    ASSERT_EQ (kindsOf (calls), knobCallKinds);

    // At position 1 the value arc and the track are the same stroke with identical vertices,
    // width, cap and joint.
    EXPECT_EQ (vertices (calls[5].path), vertices (calls[1].path));
    EXPECT_EQ (calls[5].width, calls[1].width);
    EXPECT_EQ (calls[5].cap, calls[1].cap);
    EXPECT_EQ (calls[5].joint, calls[1].joint);
}

TEST (KnobDrawing, ZeroRadiusRunsEveryStepWithoutExtent)
{
    // Each area reduces to zero in at least one side: 12 by 12 in both, 40 by 12 in height, 3 by
    // 80 in width after the clamp, and the empty area in both.
    for (const auto& area : {juce::Rectangle<int> (0, 0, 12, 12), juce::Rectangle<int> (5, 5, 40, 12),
                             juce::Rectangle<int> (0, 0, 3, 80), juce::Rectangle<int> (0, 0, 0, 0)})
    {
        SCOPED_TRACE (area.toString());
        const auto calls = drawKnob (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0.5f);
        const KnobGeometry knob (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0.5f);
        ASSERT_EQ (knob.radius, 0.0);

        // Every colour is still set in turn; the arcs are empty paths, which juce::Graphics does
        // not pass on, and whatever shapes do arrive sit on the centre without any size.
        EXPECT_EQ (RecordingContext::coloursIn (calls), knobColours);
        const auto centre = juce::Point<double> (knob.cx, knob.cy);
        for (const auto& call : calls)
        {
            if (call.kind == Kind::colour)
                continue;
            // Ellipses carry their area, while paths are measured by their bounds.
            const auto bounds = call.kind == Kind::fillEllipse || call.kind == Kind::drawEllipse
                                    ? call.area
                                    : call.path.getBounds();
            EXPECT_EQ (bounds.getWidth(), 0.0f);
            EXPECT_EQ (bounds.getHeight(), 0.0f);
            expectNear (bounds.getPosition(), centre);
        }
        // The body ellipses are still passed on exactly once each, though with zero size.
        EXPECT_EQ (
            std::count_if (calls.begin(), calls.end(), [] (auto& c) { return c.kind == Kind::fillEllipse; }),
            1);
        EXPECT_EQ (
            std::count_if (calls.begin(), calls.end(), [] (auto& c) { return c.kind == Kind::drawEllipse; }),
            1);
    }
}

TEST (KnobDrawing, IgnoresTheSlidersStateAndColours)
{
    juce::Slider plain;
    juce::Slider styled;
    // Disabled, set to a value and given new fill, outline and thumb colours, none of which the
    // knob is allowed to pick up.
    styled.setEnabled (false);
    styled.setValue (7.0);
    styled.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    styled.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);
    styled.setColour (juce::Slider::thumbColourId, juce::Colours::green);

    const auto expected = drawKnob (4, 2, 90, 70, 0.4f, plain);
    const auto actual = drawKnob (4, 2, 90, 70, 0.4f, styled);

    ASSERT_EQ (kindsOf (actual), kindsOf (expected));
    EXPECT_EQ (RecordingContext::coloursIn (actual), RecordingContext::coloursIn (expected));
    // The kinds are already equal, so the indices line up call by call.
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (vertices (actual[i].path), vertices (expected[i].path));
        EXPECT_EQ (actual[i].area, expected[i].area);
        EXPECT_EQ (actual[i].width, expected[i].width);
    }
}

// Pixels well inside one shape, away from any anti-aliased edge, of a knob rendered in software.
TEST (KnobDrawing, RendersTheThemeColoursIntoAnImage)
{
    struct PixelCase
    {
        float position;
        int x, y;
        juce::uint32 argb;
        const char* what;
    };
    // At position 0.5 the pointer stands straight up, from about 12.7 to 28.2 pixels above the
    // centre at (50, 50), so (49, 30) and (50, 25) fall on it; at position 0 it points elsewhere
    // and (49, 30) shows the body.
    const PixelCase cases[] = {
        {0.0f, 50, 50, 0xff2e2e32, "body centre"},
        {0.0f, 49, 9, 0xff26262b, "track at 12 o'clock"},
        {1.0f, 49, 9, 0xffe8b24c, "value arc at 12 o'clock"},
        {0.5f, 49, 30, 0xfff3d38a, "pointer pointing up"},
        {0.5f, 50, 25, 0xfff3d38a, "pointer pointing up"},
        {0.0f, 49, 30, 0xff2e2e32, "body where the pointer is not"},
    };

    juce::Slider slider;
    KyrLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto image = clearedImage (100, 100);
        {
            juce::Graphics g (image);
            // The inner block ends the Graphics before the pixels are read.
            lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, c.position, startAngle, endAngle, slider);
        }
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getARGB(), c.argb);
    }
}

TEST (KnobDrawing, GlowShowsAQuarterOfTheAccentBetweenBodyAndTrack)
{
    juce::Slider slider;
    KyrLookAndFeel lookAndFeel;
    // Over black, a blended colour's channels show directly how much of it was drawn.
    auto image = clearedImage (100, 100, juce::Colours::black);
    {
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, 1.0f, startAngle, endAngle, slider);
    }

    // At 12 o'clock, 34 to 35 pixels from the centre: under the glow only.
    const auto pixel = image.getPixelAt (49, 15);
    const auto accent = theme().accent;
    // The glow spans 33.44 to 47.52 pixels from the centre and the track only 36.96 to 44, with
    // the body ending at 32.032, so this pixel shows only the glow: 64 / 255, a quarter, of each
    // accent channel over black.
    EXPECT_NEAR (pixel.getRed(), accent.getRed() * 64 / 255.0, 2.0);
    EXPECT_NEAR (pixel.getGreen(), accent.getGreen() * 64 / 255.0, 2.0);
    EXPECT_NEAR (pixel.getBlue(), accent.getBlue() * 64 / 255.0, 2.0);
}
} // namespace kyr::ui::test
