/*
 * Tests the plug-in editor through the processor that creates it. A fixture builds a processor
 * that logs program requests, then an editor from it, and finds the editor's children either by
 * index or by type: knobs, trigger buttons, the preset box at index 30 and the meter at index 31.
 * The tests check the fixed layout and the binding of each knob to its parameter. They also check
 * that trigger clicks land in the processor's pending trigger slots, which the next processBlock
 * consumes, and cover preset choice, the repaint timer and the teardown order. The painted
 * background and header are read back either as the draw calls a RecordingContext records or as
 * pixels of an image the editor paints into.
 */
#include "editor/TambroEditor.h"
#include "processor/TambroProcessor.h"
#include "tests/ui/RecordingContext.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/KyrLookAndFeel.h"
#include "ui/LabeledKnob.h"
#include "ui/MeterComponent.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
// The parameter and the caption of each knob, in the editor's stacking order of knobs.
struct KnobBinding
{
    // The APVTS id, looked up through getRawParameterValue and getParameter; the caption is
    // compared with the text of the knob's Label.
    const char* parameterId;
    const char* caption;
};

// 23 entries: seven voices times level, tune and decay, then drive and volume. Entry i must match
// the i-th LabeledKnob among the editor's children, so changing either order breaks the knob
// tests.
const KnobBinding knobBindings[] = {
    {"kick_level", "LEVEL"}, {"kick_tune", "TUNE"},    {"kick_decay", "DECAY"}, {"snare_level", "LEVEL"},
    {"snare_tune", "TUNE"},  {"snare_decay", "DECAY"}, {"clap_level", "LEVEL"}, {"clap_tune", "TUNE"},
    {"clap_decay", "DECAY"}, {"chat_level", "LEVEL"},  {"chat_tune", "TUNE"},   {"chat_decay", "DECAY"},
    {"ohat_level", "LEVEL"}, {"ohat_tune", "TUNE"},    {"ohat_decay", "DECAY"}, {"tom_level", "LEVEL"},
    {"tom_tune", "TUNE"},    {"tom_decay", "DECAY"},   {"rim_level", "LEVEL"},  {"rim_tune", "TUNE"},
    {"rim_decay", "DECAY"},  {"drive", "DRIVE"},       {"volume", "VOLUME"},
};

// Texts of the trigger buttons in voice order; child voice*4 is compared with buttonTexts[voice].
const char* const buttonTexts[] = {"KICK", "SNARE", "CLAP", "C.HAT", "O.HAT", "TOM", "RIM"};

// A processor that logs the programs it is asked to select, then selects them.
struct ProgramRequestLog : TambroProcessor
{
    // Every index passed to setCurrentProgram, whether by the editor or by a test, in call order.
    std::vector<int> requested;

    void setCurrentProgram (int index) override
    {
        requested.push_back (index);
        // Forwards the request so the program really changes; the preset tests check both this log
        // and getCurrentProgram.
        TambroProcessor::setCurrentProgram (index);
    }
};

struct EditorFixture : ::testing::Test
{
    ProgramRequestLog processor;
    // The processor is declared first, so it is built before the editor and destroyed after it.
    // The dynamic_cast yields null if createEditor returns another editor type, which the first
    // test asserts against.
    std::unique_ptr<TambroEditor> editor{dynamic_cast<TambroEditor*> (processor.createEditor())};

    // Child order: four children per voice (button, then three knobs) at 0 to 27, then the drive
    // and volume knobs at 28 and 29, the preset box at 30 and the meter at 31.
    juce::Component* child (int index) const { return editor->getChildComponent (index); }

    // Collects the knobs in child order, so the result lines up with knobBindings.
    std::vector<kyr::ui::LabeledKnob*> knobs() const
    {
        std::vector<kyr::ui::LabeledKnob*> result;
        for (auto* c : editor->getChildren())
            if (auto* knob = dynamic_cast<kyr::ui::LabeledKnob*> (c))
                result.push_back (knob);
        return result;
    }

    std::vector<juce::TextButton*> buttons() const
    {
        std::vector<juce::TextButton*> result;
        for (auto* c : editor->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (c))
                result.push_back (button);
        return result;
    }

    // Dereferences the cast without a check; StacksItsThirtyTwoChildrenInOrder shows which type
    // sits at each index.
    juce::ComboBox& presetBox() const { return *dynamic_cast<juce::ComboBox*> (child (30)); }
    kyr::ui::MeterComponent& meter() const { return *dynamic_cast<kyr::ui::MeterComponent*> (child (31)); }

    // Returns the first Slider among the knob's children. It throws instead of returning nothing,
    // so a knob without a slider ends the test with an exception.
    static juce::Slider& sliderOf (kyr::ui::LabeledKnob& knob)
    {
        for (auto* c : knob.getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (c))
                return *slider;
        throw std::logic_error ("knob without slider");
    }

    static juce::Label& captionOf (kyr::ui::LabeledKnob& knob)
    {
        for (auto* c : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                return *label;
        throw std::logic_error ("knob without caption");
    }

    // Reads the parameter's plain (denormalised) value, in the same units the slider shows, so the
    // two compare directly.
    float plainValue (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    void renderBlock (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        // The MidiBuffer is empty, so only triggers posted into pendingTriggers can sound.
        processor.processBlock (buffer, midi);
    }
};

using kyr::ui::test::DrawCall;
using kyr::ui::test::RecordingContext;

void paintInto (RecordingContext& context, juce::Component& component)
{
    // Calls only the component's own paint, so its children are not drawn into the recording.
    juce::Graphics g (context);
    component.paint (g);
}
} // namespace

TEST_F (EditorFixture, IsAFixedSizeWindowOfSevenHundredBySevenHundredTwenty)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorFixture, StacksItsThirtyTwoChildrenInOrder)
{
    // 7 voices times 4 children, plus 2 knobs, the box and the meter, makes 32.
    ASSERT_EQ (editor->getNumChildComponents(), 32);
    for (int voice = 0; voice < numVoices; ++voice)
    {
        auto* button = dynamic_cast<juce::TextButton*> (child (voice * 4));
        ASSERT_NE (button, nullptr) << voice;
        EXPECT_EQ (button->getButtonText(), buttonTexts[voice]);
        for (int k = 1; k <= 3; ++k)
            EXPECT_NE (dynamic_cast<kyr::ui::LabeledKnob*> (child (voice * 4 + k)), nullptr)
                << voice << " " << k;
    }
    EXPECT_NE (dynamic_cast<kyr::ui::LabeledKnob*> (child (28)), nullptr);
    EXPECT_NE (dynamic_cast<kyr::ui::LabeledKnob*> (child (29)), nullptr);
    EXPECT_NE (dynamic_cast<juce::ComboBox*> (child (30)), nullptr);
    EXPECT_NE (dynamic_cast<kyr::ui::MeterComponent*> (child (31)), nullptr);
    for (auto* c : editor->getChildren())
        EXPECT_TRUE (c->isVisible());
}

TEST_F (EditorFixture, PlacesEveryChildAtItsBounds)
{
    using R = juce::Rectangle<int>;
    for (int voice = 0; voice < numVoices; ++voice)
    {
        // Each voice row is 75 px apart: voice 0's knobs start at y 83 and voice 6's at 533,
        // ending at 602. The button sits 10 px lower and is 20 px shorter, so it is centred in the
        // 69 px row.
        const int y = 83 + 75 * voice;
        EXPECT_EQ (child (voice * 4)->getBounds(), R (22, 93 + 75 * voice, 84, 49)) << voice;
        EXPECT_EQ (child (voice * 4 + 1)->getBounds(), R (114, y, 182, 69)) << voice;
        EXPECT_EQ (child (voice * 4 + 2)->getBounds(), R (304, y, 182, 69)) << voice;
        EXPECT_EQ (child (voice * 4 + 3)->getBounds(), R (494, y, 182, 69)) << voice;
    }
    // The drive and volume knobs sit below the last row, at y 612, past its end at 602.
    EXPECT_EQ (child (28)->getBounds(), R (24, 612, 88, 84));
    EXPECT_EQ (child (29)->getBounds(), R (124, 612, 88, 84));
    EXPECT_EQ (child (30)->getBounds(), R (526, 32, 152, 28));
    EXPECT_EQ (child (31)->getBounds(), R (466, 24, 52, 44));

    // Each pair is checked once (b > a), 496 pairs in all, and none may overlap.
    for (int a = 0; a < 32; ++a)
        for (int b = a + 1; b < 32; ++b)
            EXPECT_FALSE (child (a)->getBounds().intersects (child (b)->getBounds())) << a << " " << b;
}

TEST_F (EditorFixture, EveryKnobMovesItsParameterAndFollowsIt)
{
    const auto all = knobs();
    ASSERT_EQ (all.size(), std::size (knobBindings));
    for (size_t index = 0; index < all.size(); ++index)
    {
        const char* id = knobBindings[index].parameterId;
        SCOPED_TRACE (id);
        auto& slider = sliderOf (*all[index]);
        auto& parameter = *processor.apvts.getParameter (id);

        // An exact comparison: the slider's double value narrowed to float must equal the stored
        // float.
        EXPECT_EQ ((float)slider.getValue(), plainValue (id));

        // convertFrom0to1 maps the normalised 0.25 into the parameter's plain range. The
        // synchronous notification must reach the parameter before the next line reads it.
        const double target = parameter.convertFrom0to1 (0.25f);
        slider.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (plainValue (id), target, 1e-4);

        // The reverse direction: a host-side change that the slider must follow. The 1e-4
        // tolerance covers rounding between normalised and plain values.
        parameter.setValueNotifyingHost (0.75f);
        EXPECT_NEAR (slider.getValue(), parameter.convertFrom0to1 (0.75f), 1e-4);
    }
}

TEST_F (EditorFixture, EveryKnobIsCaptionedWithWhatItControls)
{
    const auto all = knobs();
    ASSERT_EQ (all.size(), std::size (knobBindings));
    for (size_t index = 0; index < all.size(); ++index)
        EXPECT_EQ (captionOf (*all[index]).getText(), knobBindings[index].caption)
            << knobBindings[index].parameterId;
}

TEST_F (EditorFixture, TriggerButtonsPostVelocityHundredToTheirVoicesSlot)
{
    const auto all = buttons();
    ASSERT_EQ (all.size(), (size_t)numVoices);
    for (size_t voice = 0; voice < all.size(); ++voice)
    {
        // Calls the click handler directly, without any mouse event.
        all[voice]->onClick();
        // After one click, the voice's slot holds velocity 100.
        EXPECT_EQ (processor.pendingTriggers[voice].load(), 100) << voice;
    }
}

TEST_F (EditorFixture, ATriggerClickForAVoiceOutsideTheKitChangesNothingInTheProcessor)
{
    // The processor's whole object representation, padding included: a store next to the trigger
    // slots shows up here even where no member would notice it.
    const auto bytesOf = [] (const TambroProcessor& p)
    {
        // Copies every byte of the object through unsigned char, which the language allows for any
        // object.
        const auto* first = reinterpret_cast<const unsigned char*> (&p);
        return std::vector<unsigned char> (first, first + sizeof (TambroProcessor));
    };
    const auto before = bytesOf (processor);
    // -1 and 7 lie one below and one past the slots 0 to 6 of the seven voices.
    for (const int voice : {-1, 7})
    {
        // Builds the editor's own handler for an out-of-range voice and calls it; afterwards the
        // processor must be byte-identical.
        TambroEditor::TriggerClickHandler{editor.get(), voice}();
        EXPECT_TRUE (bytesOf (processor) == before) << voice;
    }
}

TEST_F (EditorFixture, ThreeClicksWithinOneBlockGiveOneTrigger)
{
    // A second processor, never touched by the editor, renders what a single trigger sounds like.
    TambroProcessor reference;
    processor.prepareToPlay (48000.0, 256);
    reference.prepareToPlay (48000.0, 256);

    auto& snare = *buttons()[1];
    snare.onClick();
    snare.onClick();
    snare.onClick();
    // One store of velocity 100, as a single click would post.
    reference.pendingTriggers[1].store (100);

    juce::AudioBuffer<float> clicked (2, 256), once (2, 256);
    renderBlock (clicked);
    juce::MidiBuffer midi;
    reference.processBlock (once, midi);

    // The block consumed the slot, so it is back at zero.
    EXPECT_EQ (processor.pendingTriggers[1].load(), 0);
    // Guards against both renders being silent, which would let the comparison below pass without
    // proving anything.
    EXPECT_GT (clicked.getMagnitude (0, 256), 0.01f);
    // Equal sample for sample: three clicks before one block sound exactly like one click.
    for (int channel = 0; channel < 2; ++channel)
        for (int s = 0; s < 256; ++s)
            ASSERT_EQ (clicked.getSample (channel, s), once.getSample (channel, s)) << channel << " " << s;
}

TEST_F (EditorFixture, ThePresetBoxListsTheFactoryProgramsAndShowsTheCurrentOne)
{
    auto& box = presetBox();
    const char* const names[] = {"808 Kit", "909 Punch", "Deep Sub", "Tight & Dry"};
    // Item ids are index + 1, because a ComboBox id of 0 means no selection.
    ASSERT_EQ (box.getNumItems(), 4);
    for (int index = 0; index < 4; ++index)
    {
        EXPECT_EQ (box.getItemText (index), names[index]);
        EXPECT_EQ (box.getItemId (index), index + 1);
    }
    // Program 0 is current at the start and shows as id 1.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_FALSE (box.isTextEditable());
    // Opening the editor applies nothing.
    EXPECT_EQ (plainValue ("kick_tune"), 0.5f);
}

TEST_F (EditorFixture, ChoosingAPresetAppliesItAndKnobsDoNotChangeTheProgram)
{
    auto& box = presetBox();
    // Id 2 selects program index 1, "909 Punch". The synchronous notification applies it before
    // the checks, and the values checked are that program's.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (plainValue ("kick_tune"), 0.40f);
    EXPECT_FLOAT_EQ (plainValue ("drive"), 0.30f);
    EXPECT_FLOAT_EQ (plainValue ("kick_level"), 0.8f);
    EXPECT_NEAR ((float)sliderOf (*knobs()[1]).getValue(), 0.40f, 1e-6f);

    // Moving a knob changes a parameter but must leave getCurrentProgram as it was.
    sliderOf (*knobs()[0]).setValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
}

TEST_F (EditorFixture, EachChoiceInThePresetBoxSelectsItsProgramAndNoSelectionSelectsNone)
{
    struct Choice
    {
        int id;
        std::vector<int> requestedSoFar;
    };
    // The box starts on "808 Kit" (id 1); id 0 is the box with nothing selected.
    const Choice choices[] = {{0, {}}, {1, {0}}, {4, {0, 3}}, {0, {0, 3}}, {2, {0, 3, 1}}};
    // Each requestedSoFar is the whole log expected after that step: id 0 adds nothing, and id n
    // adds program n-1. The first step clears the box, so choosing id 1 next is a real change and
    // logs program 0.
    for (const auto& [id, requestedSoFar] : choices)
    {
        const auto programBefore = processor.getCurrentProgram();
        const auto tuneBefore = plainValue ("kick_tune");
        presetBox().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (processor.requested, requestedSoFar) << id;
        // Clearing the selection must leave both the program and the parameter values as they
        // were.
        if (id == 0)
        {
            EXPECT_EQ (processor.getCurrentProgram(), programBefore);
            EXPECT_EQ (plainValue ("kick_tune"), tuneBefore);
        }
    }
    // The last choice, id 2, leaves program 1 current.
    EXPECT_EQ (processor.getCurrentProgram(), 1);
}

TEST_F (EditorFixture, HostProgramChangesShowOnlyInANewEditor)
{
    // A host-side program change: the open box does not follow it and still shows id 1.
    processor.setCurrentProgram (2);
    EXPECT_EQ (presetBox().getSelectedId(), 1);

    // Reset first, so the old editor is destroyed before the new one is made and two never exist
    // at once.
    editor.reset();
    editor.reset (dynamic_cast<TambroEditor*> (processor.createEditor()));
    // Program 2 shows as id 3.
    EXPECT_EQ (presetBox().getSelectedId(), 3);
    EXPECT_EQ (presetBox().getText(), "Deep Sub");
}

TEST_F (EditorFixture, RepaintsOnItsOwnTimerAndStylesEveryChildWithItsLookAndFeel)
{
    EXPECT_TRUE (editor->isTimerRunning());
    // The interval is in milliseconds.
    EXPECT_EQ (editor->getTimerInterval(), 66);
    editor->setVisible (true);
    // Installed as the editor's cached image, so repaint requests reach the counter. Ownership
    // passes to the editor, so the test must not delete it.
    auto* counter = new kyr::ui::test::RepaintCounter;
    editor->setCachedComponentImage (counter); // the editor owns it from here on
    const int wholeRepaintsBefore = counter->wholeRepaints;
    // Two timer ticks must each repaint the whole editor once.
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_EQ (counter->wholeRepaints - wholeRepaintsBefore, 2);

    auto* lookAndFeel = &editor->getLookAndFeel();
    EXPECT_NE (dynamic_cast<kyr::ui::KyrLookAndFeel*> (lookAndFeel), nullptr);
    // Every child shares the editor's look-and-feel object, compared by address.
    for (auto* c : editor->getChildren())
        EXPECT_EQ (&c->getLookAndFeel(), lookAndFeel);
}

// Watches the editor's children go: each must find the editor's timer stopped and the kit's
// look-and-feel no longer in use.
struct ChildDeletionWatch : juce::ComponentListener
{
    // The editor seen as its Timer base. It must outlive the callbacks, which holds because the
    // editor is reset inside the test.
    const juce::Timer& editorTimer;
    int deleted = 0;
    int deletedWhileTimerRan = 0;
    int deletedWhileStyledByTheKit = 0;

    explicit ChildDeletionWatch (const juce::Timer& timer)
        : editorTimer (timer)
    {
    }

    // JUCE calls this as each child's destruction begins, while the editor is being torn down.
    void componentBeingDeleted (juce::Component& child) override
    {
        ++deleted;
        if (editorTimer.isTimerRunning())
            ++deletedWhileTimerRan;
        if (dynamic_cast<kyr::ui::KyrLookAndFeel*> (&child.getLookAndFeel()) != nullptr)
            ++deletedWhileStyledByTheKit;
    }
};

TEST_F (EditorFixture, ClosingStopsTheTimerAndDetachesTheLookAndFeelBeforeAnyChildGoes)
{
    ChildDeletionWatch watch (*editor);
    for (auto* c : editor->getChildren())
        c->addComponentListener (&watch);

    // Destroying the editor deletes all 32 children, and the watch checks each deletion.
    editor.reset();
    EXPECT_EQ (watch.deleted, 32);
    EXPECT_EQ (watch.deletedWhileTimerRan, 0);
    EXPECT_EQ (watch.deletedWhileStyledByTheKit, 0);
}

TEST_F (EditorFixture, TheMeterShowsThePeakOfTheBlockThatAClickPlayed)
{
    processor.prepareToPlay (48000.0, 256);
    buttons()[0]->onClick();
    juce::AudioBuffer<float> block (2, 256);
    renderBlock (block);
    // Magnitude of channel 0 only.
    const float peak = block.getMagnitude (0, 256);
    ASSERT_GT (peak, 0.001f); // a bar neither empty ...
    ASSERT_LT (peak, 1.0f);   // ... nor full

    // One meter tick takes in the peak before the meter is painted.
    meter().timerCallback();
    RecordingContext context;
    paintInto (context, meter());
    const auto shapes = context.callsOfKind (DrawCall::Kind::fillRoundedRect);
    // Two rounded rectangles: the bar's frame first, then its filled part.
    ASSERT_EQ (shapes.size(), 2u);

    // The bar spans 60 dB: the filled part is the peak's height above -60 dB.
    const float shown = shapes[1].area.getHeight() / shapes[0].area.getHeight();
    // Worked example: a peak of 0.1 is -20 dB, so the filled share is (-20 + 60) / 60, about
    // 0.667.
    EXPECT_NEAR (shown, (20.0f * std::log10 (peak) + 60.0f) / 60.0f, 1.0e-4f);
}

TEST_F (EditorFixture, TheMeterIsLabelledOut)
{
    RecordingContext context;
    paintInto (context, meter());
    const auto texts = context.callsOfKind (DrawCall::Kind::glyphs);
    ASSERT_EQ (texts.size(), 1u);
    // Compares glyph numbers, since the recorded call holds glyphs rather than a string.
    EXPECT_EQ (texts[0].glyphNumbers, kyr::ui::test::glyphNumbersOf ("OUT", texts[0].font));
}

namespace
{
juce::Image paintEditorBackground (TambroEditor& editor)
{
    // A cleared 700 by 720 software image, so any pixel the editor leaves unpainted stays
    // transparent.
    juce::Image image (juce::Image::ARGB, 700, 720, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
    // Full opacity is required, since the background must cover the whole image.
    EXPECT_EQ (actual.getAlpha(), 255);
}
} // namespace

TEST_F (EditorFixture, TheGlowLightsItsCentreAndFadesOutThreeHundredPixelsAway)
{
    const auto image = paintEditorBackground (*editor);
    const auto& t = kyr::ui::theme();
    // 26/255 is the glow's opacity at its centre, so there the background is blended that far
    // toward the secondary colour.
    const auto centre = t.background.interpolatedWith (t.secondary, 26.0f / 255.0f);
    expectColourNear (image.getPixelAt (350, 120), centre, 1);
    EXPECT_NE (image.getPixelAt (350, 120), t.background);

    // Points on the rim 300 px below the centre, 300 px to the left and right, and farther away
    // near the bottom and the corner must be plain background, compared exactly.
    for (auto [x, y] : {std::pair{350, 420}, {50, 120}, {650, 120}, {350, 700}, {5, 715}})
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), t.background.getARGB()) << x << "," << y;
}

TEST_F (EditorFixture, TheGlowIsARadialGradientOverTheWholeEditorFromItsCentreToThreeHundredPixels)
{
    RecordingContext context ({0, 0, 700, 720});
    paintInto (context, *editor);
    const auto& calls = context.calls;
    // The first gradient set during paint is the glow.
    const auto glow = std::find_if (calls.begin(), calls.end(),
                                    [] (const DrawCall& c) { return c.kind == DrawCall::Kind::gradient; });
    ASSERT_NE (glow, calls.end());

    const auto& gradient = glow->gradient;
    EXPECT_TRUE (gradient.isRadial);
    // point1 is the centre and point2 lies on the rim, so the radius is 300 px.
    EXPECT_EQ (gradient.point1, juce::Point<float> (350.0f, 120.0f));
    EXPECT_EQ (gradient.point2, juce::Point<float> (350.0f, 420.0f));
    ASSERT_EQ (gradient.getNumColours(), 2);
    EXPECT_EQ (gradient.getColourPosition (0), 0.0);
    EXPECT_EQ (gradient.getColour (0).getARGB(), 0x1a37b9a8u);
    EXPECT_EQ (gradient.getColourPosition (1), 1.0);
    // The end colour has zero alpha, so the glow fades to nothing at the rim.
    EXPECT_EQ (gradient.getColour (1).getARGB(), 0x000c0c0eu);

    // The next shape fills the editor's whole area with it.
    const auto fill = std::find_if (glow, calls.end(),
                                    [] (const DrawCall& c) { return c.kind == DrawCall::Kind::fillRect; });
    ASSERT_NE (fill, calls.end());
    EXPECT_EQ (fill->area, juce::Rectangle<float> (0.0f, 0.0f, 700.0f, 720.0f));
}

namespace
{
// The bounding box of the pixels of an image region whose colour is far from the background.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> region,
                                juce::Colour background)
{
    // Starts empty; found records whether ink holds a pixel yet, so the first hit replaces it
    // instead of being unioned with an empty rectangle.
    juce::Rectangle<int> ink;
    bool found = false;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Sum of the per-channel differences, with alpha ignored; only a distance over 120
            // counts as ink, so faint blends near the background are skipped.
            const int distance = std::abs (c.getRed() - background.getRed()) +
                                 std::abs (c.getGreen() - background.getGreen()) +
                                 std::abs (c.getBlue() - background.getBlue());
            if (distance > 120)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                ink = found ? ink.getUnion (pixel) : pixel;
                found = true;
            }
        }
    return ink;
}
} // namespace

TEST_F (EditorFixture, HeaderTextsSitFlushLeftInTheirRowsAndLeftOfTheMeter)
{
    const auto image = paintEditorBackground (*editor);
    const auto background = kyr::ui::theme().background;

    // The whole header band, above the first voice row at y 83.
    const auto header = inkBounds (image, {0, 0, 700, 80}, background);
    ASSERT_FALSE (header.isEmpty());
    EXPECT_GE (header.getX(), 20);
    EXPECT_LE (header.getX(), 23);
    // The ink must end left of the meter, whose bounds start at x 466.
    EXPECT_LT (header.getRight(), 466);

    struct Row
    {
        int top, bottom, expectedCentre;
    };
    // The brand word around y 23, the title around y 43, the subtitle around y 66.
    for (const auto& row : {Row{16, 28, 23}, Row{31, 56, 43}, Row{59, 74, 66}})
    {
        // A full-width slab from row.top down to row.bottom.
        const auto ink = inkBounds (image, {0, row.top, 700, row.bottom - row.top}, background);
        ASSERT_FALSE (ink.isEmpty()) << row.expectedCentre;
        EXPECT_NEAR (ink.getCentreY(), row.expectedCentre, 3) << row.expectedCentre;
        EXPECT_GE (ink.getX(), 20) << row.expectedCentre;
        EXPECT_LE (ink.getX(), 23) << row.expectedCentre;
    }
}

TEST_F (EditorFixture, HeaderTextsHaveTheirColoursWeightsAndSizes)
{
    const auto& t = kyr::ui::theme();
    struct HeaderText
    {
        const char* text;
        juce::Colour colour;
        float height;
        bool bold;
        juce::String typeface;
        juce::Rectangle<float> area;
    };
    const HeaderText expected[] = {
        {"KYR", t.accent, 11.0f, true, juce::Font::getDefaultMonospacedFontName(), {20, 16, 60, 14}},
        {"TAMBRO", t.text, 22.0f, true, juce::Font::getDefaultSansSerifFontName(), {20, 28, 420, 30}},
        {"TAMBRO kit", t.dimText, 11.0f, false, juce::Font::getDefaultSansSerifFontName(), {20, 58, 420, 16}},
    };

    RecordingContext context ({0, 0, 700, 720});
    paintInto (context, *editor);

    // Each text is one run of glyphs, drawn in the colour set last before it.
    std::vector<std::pair<juce::Colour, DrawCall>> texts;
    // The colour that applies until the first colour call.
    juce::Colour colour;
    for (const auto& call : context.calls)
    {
        if (call.kind == DrawCall::Kind::colour)
            colour = call.colour;
        else if (call.kind == DrawCall::Kind::glyphs)
            texts.emplace_back (colour, call);
    }

    // Exactly three runs of glyphs in the editor's own paint.
    ASSERT_EQ (texts.size(), std::size (expected));
    for (size_t index = 0; index < texts.size(); ++index)
    {
        const auto& want = expected[index];
        const auto& [drawnColour, drawn] = texts[index];
        SCOPED_TRACE (want.text);
        EXPECT_EQ (drawn.glyphNumbers, kyr::ui::test::glyphNumbersOf (want.text, drawn.font));
        EXPECT_EQ (drawnColour.getARGB(), want.colour.getARGB());
        // Heights are compared as exact floats.
        EXPECT_EQ (drawn.font.getHeight(), want.height);
        EXPECT_EQ (drawn.font.isBold(), want.bold);
        EXPECT_FALSE (drawn.font.isItalic());
        EXPECT_EQ (drawn.font.getTypefaceName(), want.typeface);

        // Flush left in its area and centred in its height: the line from the font's ascent above
        // the baseline to its descent below it is centred on the area's middle.
        ASSERT_FALSE (drawn.glyphPositions.empty());
        const auto first = drawn.glyphPositions.front();
        // Flush left: the first glyph starts at the area's x.
        EXPECT_NEAR (first.x, want.area.getX(), 1.0e-3);
        const auto font = drawn.font;
        // Worked example: with ascent 10 and descent 2, the baseline lies 4 below the area's
        // middle, so the text spans from 6 above the middle to 6 below it.
        EXPECT_NEAR (first.y, want.area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f, 1.0e-3);
    }
}
