/*
 * Checks that KyrLookAndFeel sets a fixed list of JUCE widget colour IDs to exact ARGB values, and
 * leaves another list as a default juce::LookAndFeel_V4 reports them. Both tests walk a table and
 * label each row with SCOPED_TRACE, so a failing expectation names the colour it was checking.
 */
#include "ui/KyrLookAndFeel.h"

#include <gtest/gtest.h>

namespace kyr::ui::test
{
namespace
{
// One expected colour: a readable name for failure messages, the JUCE colour ID, and the exact
// ARGB value with alpha in the top byte.
struct ColourIdCase
{
    const char* name;
    int id;
    juce::uint32 argb;
};

const ColourIdCase themedColourIds[] = {
    {"window background", juce::ResizableWindow::backgroundColourId, 0xff0c0c0e},
    {"slider text box text", juce::Slider::textBoxTextColourId, 0xffeceae6},
    {"slider text box outline", juce::Slider::textBoxOutlineColourId, 0x00000000},
    {"label text", juce::Label::textColourId, 0xffeceae6},
    {"combo box background", juce::ComboBox::backgroundColourId, 0xff0c0c0e},
    {"combo box text", juce::ComboBox::textColourId, 0xffeceae6},
    {"combo box outline", juce::ComboBox::outlineColourId, 0xff34343b},
    {"combo box arrow", juce::ComboBox::arrowColourId, 0xffe8b24c},
    {"popup menu background", juce::PopupMenu::backgroundColourId, 0xff141417},
    {"popup menu highlight", juce::PopupMenu::highlightedBackgroundColourId, 0x40e8b24c},
    {"button", juce::TextButton::buttonColourId, 0xff141417},
    {"button when on", juce::TextButton::buttonOnColourId, 0xffe8b24c},
    {"button text when off", juce::TextButton::textColourOffId, 0xffa6988a},
    {"button text when on", juce::TextButton::textColourOnId, 0xff0c0c0e},
};

// Colours that the look-and-feel leaves as JUCE's default scheme has them.
const int untouchedColourIds[] = {
    juce::Slider::thumbColourId,
    juce::Slider::rotarySliderFillColourId,
    juce::Slider::rotarySliderOutlineColourId,
    juce::Slider::textBoxBackgroundColourId,
    juce::Slider::textBoxHighlightColourId,
    juce::Label::backgroundColourId,
    juce::Label::outlineColourId,
    juce::ComboBox::buttonColourId,
    juce::PopupMenu::textColourId,
    juce::PopupMenu::highlightedTextColourId,
    juce::TextEditor::backgroundColourId,
    juce::TextEditor::textColourId,
};
} // namespace

TEST (KyrLookAndFeel, ColoursJucesWidgetsFromTheTheme)
{
    const KyrLookAndFeel lookAndFeel;
    for (const auto& c : themedColourIds)
    {
        SCOPED_TRACE (c.name);
        // Requires the ID to have a colour set on the look-and-feel itself, not only a value that
        // findColour happens to return.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (c.id));
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb);
    }
}

TEST (KyrLookAndFeel, LeavesEveryOtherColourAsJucesDefaultScheme)
{
    const KyrLookAndFeel lookAndFeel;
    // A fresh LookAndFeel_V4 is the reference, so the expectation tracks whatever JUCE's default
    // scheme holds rather than fixed numbers.
    const juce::LookAndFeel_V4 defaults;
    for (const auto id : untouchedColourIds)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (lookAndFeel.findColour (id), defaults.findColour (id));
    }
}
} // namespace kyr::ui::test
