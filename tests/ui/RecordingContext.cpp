/*
 * Implements RecordingContext. Each drawing method that juce::Graphics forwards becomes a DrawCall
 * appended to calls through record, with any transform baked into the stored geometry. Clip, state
 * and image methods do nothing. glyphNumbersOf reuses the same kind of context to find which
 * glyphs a font draws for a string.
 */
#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace kyr::ui::test
{
RecordingContext::RecordingContext (juce::Rectangle<int> clipBounds)
    : clip (clipBounds)
{
}

std::vector<DrawCall> RecordingContext::callsOfKind (DrawCall::Kind kind) const
{
    std::vector<DrawCall> result;
    // Returns copies, so the result stays valid if more calls are recorded later.
    std::copy_if (calls.begin(), calls.end(), std::back_inserter (result),
                  [kind] (const DrawCall& call) { return call.kind == kind; });
    return result;
}

std::vector<juce::uint32> RecordingContext::coloursIn (const std::vector<DrawCall>& calls)
{
    std::vector<juce::uint32> colours;
    for (const auto& call : calls)
        if (call.kind == DrawCall::Kind::colour)
            colours.push_back (call.colour.getARGB());
    return colours;
}

// The recorded geometry is in the drawing code's own coordinates: moving the context would make
// it meaningless, so the code under test must not do so.
void RecordingContext::setOrigin (juce::Point<int>)
{
    // ADD_FAILURE marks the running test as failed but lets it continue, so the rest of the paint
    // is still recorded.
    ADD_FAILURE() << "unexpected origin change of the recording context";
}

void RecordingContext::addTransform (const juce::AffineTransform&)
{
    ADD_FAILURE() << "unexpected transform of the recording context";
}

std::vector<uint16_t> glyphNumbersOf (const juce::String& text, const juce::Font& font)
{
    // A throwaway context: its colours and fills are dropped, and only glyph runs are kept.
    RecordingContext context;
    {
        juce::Graphics g (context);
        g.setFont (font);
        // Position 0, 0 does not matter, since only glyph numbers are read. If the text comes in
        // several runs, their numbers are joined into one list.
        g.drawSingleLineText (text, 0, 0);
    }
    std::vector<uint16_t> numbers;
    for (const auto& call : context.callsOfKind (DrawCall::Kind::glyphs))
        numbers.insert (numbers.end(), call.glyphNumbers.begin(), call.glyphNumbers.end());
    return numbers;
}

DrawCall& RecordingContext::record (DrawCall::Kind kind)
{
    // The returned reference points into calls and is invalidated by the next push_back, so each
    // caller fills its fields before recording again.
    calls.push_back ({});
    calls.back().kind = kind;
    return calls.back();
}

void RecordingContext::setFill (const juce::FillType& fill)
{
    // Fills that are neither a colour nor a gradient, such as image fills, leave no record.
    if (fill.isColour())
        record (DrawCall::Kind::colour).colour = fill.colour;
    else if (fill.isGradient())
        record (DrawCall::Kind::gradient).gradient = *fill.gradient;
}

void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    // Integer rectangles go through the float overload, so both kinds are recorded as fillRect
    // with a float area.
    fillRect (r.toFloat());
}

void RecordingContext::fillRect (const juce::Rectangle<float>& r)
{
    record (DrawCall::Kind::fillRect).area = r;
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    // A list becomes one fillRect call per rectangle, in the list's order.
    for (const auto& r : list)
        fillRect (r);
}

void RecordingContext::fillPath (const juce::Path& path, const juce::AffineTransform& transform)
{
    auto& call = record (DrawCall::Kind::fillPath);
    call.path = path;
    // The transform is applied to the stored copy, so the recorded path is in the drawing code's
    // coordinates and the caller's path is left unchanged.
    call.path.applyTransform (transform);
}

void RecordingContext::strokePath (const juce::Path& path, const juce::PathStrokeType& stroke,
                                   const juce::AffineTransform& transform)
{
    auto& call = record (DrawCall::Kind::strokePath);
    call.path = path;
    call.path.applyTransform (transform);
    call.width = stroke.getStrokeThickness();
    call.joint = stroke.getJointStyle();
    call.cap = stroke.getEndStyle();
}

void RecordingContext::fillRoundedRectangle (const juce::Rectangle<float>& r, float cornerSize)
{
    auto& call = record (DrawCall::Kind::fillRoundedRect);
    call.area = r;
    call.cornerSize = cornerSize;
}

void RecordingContext::fillEllipse (const juce::Rectangle<float>& area)
{
    record (DrawCall::Kind::fillEllipse).area = area;
}

void RecordingContext::drawEllipse (const juce::Rectangle<float>& area, float lineThickness)
{
    auto& call = record (DrawCall::Kind::drawEllipse);
    call.area = area;
    call.width = lineThickness;
}

void RecordingContext::drawGlyphs (juce::Span<const uint16_t> glyphs,
                                   juce::Span<const juce::Point<float>> positions,
                                   const juce::AffineTransform& transform)
{
    auto& call = record (DrawCall::Kind::glyphs);
    // The recorded font is the one last handed to setFont.
    call.font = font;
    call.glyphNumbers.assign (glyphs.begin(), glyphs.end());
    for (const auto& p : positions)
        call.glyphPositions.push_back (p.transformedBy (transform));
}
} // namespace kyr::ui::test
