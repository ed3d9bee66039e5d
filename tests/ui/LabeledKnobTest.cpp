/*
 * Builds LabeledKnob components bound by id to the parameters of a fresh TambroProcessor and
 * checks their structure, layout, texts and colours and how they move parameter values. The Knob
 * fixture holds the processor and reads values back in normalised or parameter units. Free helpers
 * reach the slider, the caption and the slider's value box through the child order, and build
 * synthetic mouse events that are fed straight to the slider's handlers. ParameterLog listens to a
 * parameter to record value changes and the start and end of edit gestures.
 */
#include "UiTestSupport.h"

#include "processor/TambroProcessor.h"
#include "ui/KyrLookAndFeel.h"
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyr::ui::test
{
namespace
{
// Used to check the rotary range the knob keeps.
constexpr double pi = 3.14159265358979323846;

// Counts what a parameter reports: value changes and the starts and ends of edit gestures.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    std::vector<float> values;
    std::vector<bool> gestures;

    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
};

// Google Test builds a new fixture for each test, so every test starts from a fresh processor with
// default parameter values.
class Knob : public ::testing::Test
{
protected:
    TambroProcessor processor;

    // Dereferences the lookup, so it is used here only with ids the processor defines.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.apvts.getParameter (id);
    }

    // A parameter's current value in its own units.
    float valueOf (const juce::String& id)
    {
        // getValue is normalised 0 to 1; the range converts it back to the parameter's units.
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // Normalised values of every processor parameter in order, so any change to any of them shows
    // up in a comparison.
    std::vector<float> allParameterValues()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }
};

// The knob's children: the slider first, the caption second.
juce::Slider& sliderOf (LabeledKnob& knob)
{
    // The reference cast throws std::bad_cast if the child order ever changes, instead of
    // returning the wrong kind of component.
    return dynamic_cast<juce::Slider&> (*knob.getChildComponent (0));
}

juce::Label& captionOf (LabeledKnob& knob)
{
    return dynamic_cast<juce::Label&> (*knob.getChildComponent (1));
}

// Returns the slider's first Label child, which is its value text box; throwing makes a missing
// box fail the test.
juce::Label& valueBoxOf (LabeledKnob& knob)
{
    for (auto* child : sliderOf (knob).getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return *box;
    throw std::logic_error ("the slider has no value box");
}

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                             juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    // Event and originator are both the target, event and mouse-down times are both now, the click
    // count is 1, and the drag flag is set only when the position moved away from the down
    // position.
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &target,
            &target,
            now,
            downPosition,
            now,
            1,
            position != downPosition};
}

// Down position equals the position, so the event counts as a click without a drag.
juce::MouseEvent clickAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    return mouseEvent (target, position, mods, position);
}
} // namespace

TEST_F (Knob, IsARotarySliderWithAnEditableValueBoxUnderACentredCaption)
{
    // The knob builds and shows its two children on construction, before it has bounds or a
    // parent.
    LabeledKnob knob (processor.apvts, "kick_level", "LEVEL");

    ASSERT_EQ (knob.getNumChildComponents(), 2);
    auto& slider = sliderOf (knob);
    auto& caption = captionOf (knob);
    EXPECT_TRUE (slider.isVisible());
    EXPECT_TRUE (caption.isVisible());

    // The drag style turns the knob by vertical or horizontal mouse movement, which the drag tests
    // below rely on.
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 72);
    EXPECT_EQ (slider.getTextBoxHeight(), 16);

    // The rotary range stays at the slider's own: from 1.2 pi to 2.8 pi, stopping at both ends.
    const auto rotary = slider.getRotaryParameters();
    // Matches the angles KnobDrawingTest draws with.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, (float)(1.2 * pi));
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, (float)(2.8 * pi));
    EXPECT_TRUE (rotary.stopAtEnd);

    EXPECT_EQ (caption.getText(), "LEVEL");
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (caption.getFont(), monoFont (12.0f));
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), theme().captionText);
}

TEST_F (Knob, CaptionTakesTheTop16PixelsAndTheSliderTheRest)
{
    struct LayoutCase
    {
        int width, height;
        juce::Rectangle<int> caption, slider;
    };
    // The caption takes min(16, height) from the top and the slider gets what is left, so heights
    // of 16 or less leave a zero-height slider; 50 by 9 puts the slider at y = 9.
    const LayoutCase cases[] = {
        {182, 69, {0, 0, 182, 16}, {0, 16, 182, 53}}, {88, 84, {0, 0, 88, 16}, {0, 16, 88, 68}},
        {120, 17, {0, 0, 120, 16}, {0, 16, 120, 1}},  {120, 16, {0, 0, 120, 16}, {0, 16, 120, 0}},
        {50, 9, {0, 0, 50, 9}, {0, 9, 50, 0}},        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };

    LabeledKnob knob (processor.apvts, "kick_level", "LEVEL");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " by " + juce::String (c.height));
        // The knob's own position does not appear in the expected bounds, which are relative to
        // the knob.
        knob.setBounds (30, 40, c.width, c.height);
        EXPECT_EQ (captionOf (knob).getBounds(), c.caption);
        EXPECT_EQ (sliderOf (knob).getBounds(), c.slider);
    }
}

TEST_F (Knob, TakesTheParametersRangeValueAndTexts)
{
    for (const juce::String id : {"kick_level", "rim_decay", "drive", "volume"})
    {
        SCOPED_TRACE (id);
        LabeledKnob knob (processor.apvts, id, "X");
        auto& slider = sliderOf (knob);
        const auto& range = parameter (id).getNormalisableRange();

        // The slider copies the parameter's range, interval and current value, so both use the
        // same units.
        EXPECT_EQ (slider.getMinimum(), range.start);
        EXPECT_EQ (slider.getMaximum(), range.end);
        EXPECT_EQ (slider.getInterval(), range.interval);
        EXPECT_FLOAT_EQ ((float)slider.getValue(), valueOf (id));
        // The box shows the parameter's own text, not the slider's default formatting.
        EXPECT_EQ (valueBoxOf (knob).getText(), parameter (id).getCurrentValueAsText());

        // The knob's travel maps to values exactly as the parameter's range does.
        for (const float proportion : {0.1f, 0.5f, 0.9f})
            EXPECT_NEAR (slider.proportionOfLengthToValue (proportion), range.convertFrom0to1 (proportion),
                         1.0e-4);
    }
}

TEST_F (Knob, ValueBoxShowsTheParametersOwnTexts)
{
    LabeledKnob level (processor.apvts, "kick_level", "LEVEL");
    LabeledKnob volume (processor.apvts, "volume", "VOLUME");

    // The processor's defaults for these two parameters as their own texts show them.
    EXPECT_EQ (valueBoxOf (level).getText(), "80 %");
    EXPECT_EQ (valueBoxOf (volume).getText(), "-6.0 dB");
}

TEST_F (Knob, FollowsChangesOfTheParameterMadeElsewhere)
{
    LabeledKnob knob (processor.apvts, "snare_tune", "TUNE");
    // Set as a host would, in normalised units; the slider is read straight afterwards without
    // running a message loop.
    parameter ("snare_tune").setValueNotifyingHost (0.25f);

    EXPECT_FLOAT_EQ ((float)sliderOf (knob).getValue(), 0.25f);
    EXPECT_EQ (valueBoxOf (knob).getText(), "25 %");
}

TEST_F (Knob, ADragIsReportedAsOneEditGesture)
{
    LabeledKnob knob (processor.apvts, "tom_decay", "DECAY");
    knob.setSize (88, 84);
    auto& slider = sliderOf (knob);
    ParameterLog log;
    parameter ("tom_decay").addListener (&log);

    // A point inside the slider's area of the 88 by 84 knob, used as the mouse-down position of
    // the drag.
    const juce::Point<float> start (44.0f, 30.0f);
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    slider.mouseDown (clickAt (slider, start, held));
    for (const float up : {10.0f, 20.0f, 30.0f})
        slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -up), held, start));
    slider.mouseUp (mouseEvent (slider, start.translated (0.0f, -30.0f), {}, start));
    parameter ("tom_decay").removeListener (&log);

    // However many value changes the drag made, the host must see exactly one gesture start
    // followed by one end.
    EXPECT_EQ (log.gestures, (std::vector<bool>{true, false}));
    EXPECT_GE (log.values.size(), 1u);
    // An upward drag of 30 pixels turns the value up past the midpoint.
    EXPECT_GT (valueOf ("tom_decay"), 0.5f);
    EXPECT_FLOAT_EQ (valueOf ("tom_decay"), (float)slider.getValue());
}

// The host closing the editor while a knob is held destroys the knob with no mouse-up.
TEST_F (Knob, AKnobDestroyedInTheMiddleOfADragEndsItsEditGesture)
{
    auto knob = std::make_unique<LabeledKnob> (processor.apvts, "tom_level", "LEVEL");
    knob->setSize (88, 84);
    auto& slider = sliderOf (*knob);
    const auto before = valueOf ("tom_level");
    ParameterLog log;
    parameter ("tom_level").addListener (&log);

    const juce::Point<float> start (44.0f, 30.0f);
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    slider.mouseDown (clickAt (slider, start, held));
    // Dragging 20 pixels down lowers the value, and the knob is then destroyed with no mouse-up.
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, 20.0f), held, start));
    const auto dragged = valueOf ("tom_level");
    knob.reset();
    parameter ("tom_level").removeListener (&log);

    // The destruction itself supplies the gesture end, and the value stays where the drag left it.
    EXPECT_EQ (log.gestures, (std::vector<bool>{true, false}));
    EXPECT_LT (dragged, before);
    EXPECT_FLOAT_EQ (valueOf ("tom_level"), dragged);
}

TEST_F (Knob, TurningTheSliderSetsTheParameter)
{
    LabeledKnob knob (processor.apvts, "volume", "VOLUME");
    // A synchronous notification makes the parameter change before the next line reads it.
    sliderOf (knob).setValue (-12.0, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (valueOf ("volume"), -12.0f);
    EXPECT_EQ (valueBoxOf (knob).getText(), "-12.0 dB");
}

TEST_F (Knob, DoubleClickOrAltClickRestoresTheDefault)
{
    LabeledKnob knob (processor.apvts, "clap_level", "LEVEL");
    knob.setSize (88, 84);
    auto& slider = sliderOf (knob);
    const juce::Point<float> centre (44.0f, 30.0f);

    parameter ("clap_level").setValueNotifyingHost (0.3f);
    // Moved away from its default first so the reset is visible; 0.8 is the value this parameter
    // returns to.
    slider.mouseDoubleClick (clickAt (slider, centre, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FLOAT_EQ (valueOf ("clap_level"), 0.8f);

    parameter ("clap_level").setValueNotifyingHost (0.3f);
    const auto altClick =
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // Alt held at mouse-down resets the value, with a matching mouse-up to close the click.
    slider.mouseDown (clickAt (slider, centre, altClick));
    slider.mouseUp (clickAt (slider, centre, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (valueOf ("clap_level"), 0.8f);
}

TEST_F (Knob, TypedValuesAreReadInTheParametersUnitsAndLimitedToItsRange)
{
    struct TypedCase
    {
        const char* id;
        const char* typed;
        float expected;
    };
    // Values are typed in parameter units, not percent: "50" for kick_level is clamped to 1, and
    // volume values beyond its ends become 6 or -60.
    const TypedCase cases[] = {
        {"kick_level", "0.5", 0.5f}, {"kick_level", "50", 1.0f},  {"kick_level", "-3", 0.0f},
        {"drive", "0.25", 0.25f},    {"volume", "-12", -12.0f},   {"volume", "100", 6.0f},
        {"volume", "-90", -60.0f},   {"volume", "-20.5", -20.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        LabeledKnob knob (processor.apvts, c.id, "X");
        // A synchronous notification makes the box pass the text on before the parameter is read.
        valueBoxOf (knob).setText (c.typed, juce::sendNotificationSync);
        EXPECT_NEAR (valueOf (c.id), c.expected, 1.0e-5);
    }
}

// Text that reads as NaN is no number: the parameter keeps its value and hears of no change, and
// the box shows that value again.
TEST_F (Knob, TextThatReadsAsNaNLeavesTheParameterAndTheBoxShowsItsValueAgain)
{
    struct NanCase
    {
        const char* id;
        const char* typed;
        float setTo;
        const char* shown;
    };
    const NanCase cases[] = {
        {"kick_tune", "nan", 0.3f, "30 %"},
        {"snare_decay", "NaN", 0.75f, "75 %"},
        {"drive", "-nan", 0.4f, "40 %"},
        {"volume", "nan dB", 0.5f, "-10.0 dB"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        // The parameter is set before the knob exists, so the box shows that value from
        // construction.
        parameter (c.id).setValueNotifyingHost (c.setTo);
        LabeledKnob knob (processor.apvts, c.id, "X");
        ASSERT_EQ (valueBoxOf (knob).getText(), c.shown);
        // Normalised value kept to compare exactly after the NaN text is applied.
        const auto held = parameter (c.id).getValue();
        ParameterLog log;
        parameter (c.id).addListener (&log);

        valueBoxOf (knob).setText (c.typed, juce::sendNotificationSync);

        parameter (c.id).removeListener (&log);
        // Exact equality is intended: a rejected entry must not even round the stored value.
        EXPECT_EQ (parameter (c.id).getValue(), held);
        EXPECT_TRUE (log.values.empty());
        EXPECT_TRUE (log.gestures.empty());
        EXPECT_EQ (valueBoxOf (knob).getText(), c.shown);
    }
}

TEST_F (Knob, CaptionColourWinsOverTheLookAndFeelsLabelColour)
{
    KyrLookAndFeel lookAndFeel;
    // Confirms this look-and-feel would colour labels differently from the caption, so the test
    // below can tell the two apart.
    ASSERT_EQ (lookAndFeel.findColour (juce::Label::textColourId), theme().text);

    juce::Component parent;
    // The knob inherits the look-and-feel through its parent, the way an editor's child would.
    parent.setLookAndFeel (&lookAndFeel);
    LabeledKnob knob (processor.apvts, "kick_level", "LEVEL");
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 88, 84);

    // Every fully covered pixel of the caption's text is in the caption colour.
    auto& caption = captionOf (knob);
    // Only the caption is painted, so the image holds nothing but its text.
    auto image = clearedImage (caption.getWidth(), caption.getHeight());
    {
        juce::Graphics g (image);
        caption.paintEntireComponent (g, false);
    }
    // Counts opaque pixels so the test fails when no text was drawn at all, rather than passing
    // with nothing to check.
    int covered = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.isOpaque())
            {
                ++covered;
                EXPECT_EQ (pixel, theme().captionText);
            }
    EXPECT_GT (covered, 0);
    // Detaches the look-and-feel before it is destroyed, as JUCE expects of a LookAndFeel that
    // components still use.
    parent.setLookAndFeel (nullptr);
}

TEST_F (Knob, ALookAndFeelChangeRestoresTheCaptionsFontAndColour)
{
    KyrLookAndFeel lookAndFeel;
    LabeledKnob knob (processor.apvts, "kick_level", "LEVEL");
    auto& caption = captionOf (knob);

    // Both setting a look-and-feel and clearing it back to nullptr must restore the caption's
    // style.
    for (auto* newLookAndFeel :
         {static_cast<juce::LookAndFeel*> (&lookAndFeel), static_cast<juce::LookAndFeel*> (nullptr)})
    {
        // Overrides the caption's font and colour so the restore on the next call is visible.
        caption.setFont (juce::FontOptions (30.0f));
        caption.setColour (juce::Label::textColourId, juce::Colours::red);
        knob.setLookAndFeel (newLookAndFeel);
        EXPECT_EQ (caption.getFont(), monoFont (12.0f));
        EXPECT_EQ (caption.findColour (juce::Label::textColourId), theme().captionText);
    }
}

// The value box is built inside the knob's constructor, before the knob has a parent, so it has
// the slider text-box colours of JUCE's default look-and-feel.
TEST_F (Knob, ValueBoxKeepsTheDefaultColoursInsideAStyledParent)
{
    KyrLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    LabeledKnob knob (processor.apvts, "kick_level", "LEVEL");
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 88, 84);

    // A separate LookAndFeel_V4 supplies the default colours to compare with.
    const juce::LookAndFeel_V4 defaults;
    auto& box = valueBoxOf (knob);
    EXPECT_EQ (box.findColour (juce::Label::textColourId),
               defaults.findColour (juce::Slider::textBoxTextColourId));
    // Shows the box does not take the styled parent's label text colour.
    EXPECT_NE (box.findColour (juce::Label::textColourId), theme().text);
    EXPECT_EQ (box.findColour (juce::Label::outlineColourId),
               defaults.findColour (juce::Slider::textBoxOutlineColourId));
    parent.setLookAndFeel (nullptr);
}

TEST_F (Knob, AnUnknownIdLeavesTheKnobUnboundAndHarmless)
{
    const auto before = allParameterValues();
    // An id the processor lacks leaves the slider on juce::Slider's defaults: range 0 to 10 and
    // value 0.
    LabeledKnob knob (processor.apvts, "no_such_parameter", "NONE");
    knob.setSize (88, 84);
    auto& slider = sliderOf (knob);

    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 10.0);
    EXPECT_EQ (slider.getValue(), 0.0);

    slider.setValue (5.0, juce::sendNotificationSync);
    // With no parameter bound the double-click has no default to restore, so the value set just
    // before stays at 5.
    slider.mouseDoubleClick (clickAt (slider, {44.0f, 30.0f}, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (slider.getValue(), 5.0);
    // Neither turning nor double-clicking the unbound knob changes any processor parameter.
    EXPECT_EQ (allParameterValues(), before);
}

TEST_F (Knob, DestroyingAKnobLeavesItsParameterAlone)
{
    auto knob = std::make_unique<LabeledKnob> (processor.apvts, "ohat_decay", "DECAY");
    // The value set through the slider reaches the parameter and stays after the knob is gone.
    sliderOf (*knob).setValue (0.7, juce::sendNotificationSync);
    knob.reset();

    EXPECT_FLOAT_EQ (valueOf ("ohat_decay"), 0.7f);
    // After the knob is destroyed the parameter can still be set and read back.
    parameter ("ohat_decay").setValueNotifyingHost (0.1f);
    EXPECT_FLOAT_EQ (valueOf ("ohat_decay"), 0.1f);
}
} // namespace kyr::ui::test
