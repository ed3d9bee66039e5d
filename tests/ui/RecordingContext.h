#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kyr::ui::test
{
// One drawing call that reached the graphics context.
struct DrawCall
{
    enum class Kind
    {
        colour,          // a solid colour was set
        gradient,        // a gradient fill was set
        strokePath,      // path (with its transform applied), stroke width, joint and cap
        fillPath,        // path (with its transform applied)
        fillEllipse,     // area
        drawEllipse,     // area, width = line thickness
        fillRect,        // area
        fillRoundedRect, // area, cornerSize
        glyphs           // font, glyph numbers, glyph positions (with their transform applied)
    };

    Kind kind;
    juce::Colour colour;
    juce::ColourGradient gradient;
    juce::Path path;
    juce::Rectangle<float> area;
    float width = 0.0f;
    float cornerSize = 0.0f;
    juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;
    juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::butt;
    juce::Font font{juce::FontOptions()};
    std::vector<uint16_t> glyphNumbers;
    std::vector<juce::Point<float>> glyphPositions;
};

// The glyph numbers of a line of text in a font, as drawing it would hand them to the context.
std::vector<uint16_t> glyphNumbersOf (const juce::String& text, const juce::Font& font);

// A graphics context that draws nothing and records, in order, the colours, gradients, fills and strokes
// that juce::Graphics hands to it. Its clip region is a fixed rectangle; origin changes and
// transforms of the context itself are not expected from the code under test.
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> clip = {0, 0, 1000, 1000});

    std::vector<DrawCall> calls;

    // The calls of one kind, in order.
    std::vector<DrawCall> callsOfKind (DrawCall::Kind kind) const;

    // The colours set among the given calls, in order, as ARGB values.
    static std::vector<juce::uint32> coloursIn (const std::vector<DrawCall>& calls);

    bool isVectorDevice() const override { return true; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() const override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return clip.intersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return clip; }
    bool isClipEmpty() const override { return clip.isEmpty(); }
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType& fill) override;
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override;
    void fillRect (const juce::Rectangle<float>& r) override;
    void fillRectList (const juce::RectangleList<float>& list) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override;
    void strokePath (const juce::Path& path, const juce::PathStrokeType& stroke,
                     const juce::AffineTransform& transform) override;
    void fillRoundedRectangle (const juce::Rectangle<float>& r, float cornerSize) override;
    void fillEllipse (const juce::Rectangle<float>& area) override;
    void drawEllipse (const juce::Rectangle<float>& area, float lineThickness) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& newFont) override { font = newFont; }
    const juce::Font& getFont() override { return font; }
    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& transform) override;
    uint64_t getFrameId() const override { return 0; }

private:
    juce::Rectangle<int> clip;
    juce::Font font{juce::FontOptions()};

    DrawCall& record (DrawCall::Kind kind);
};
} // namespace kyr::ui::test
