// The built plug-in's editor in a real X11 window, opened by our VST3 host as a Linux DAW opens
// it: the view is attached to a top-level window of the host, with the host's run loop offered
// through the frame, and served on the test thread. The screen is read back from the X server,
// and clicks and drags reach the plug-in as pointer input through the X server (XTEST).
//
// Needs an X display (scripts/test starts Xvfb); without one the tests are skipped.

#include "tambro/host/EditorView.h"
#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"
#include "tambro/host/RunLoop.h"
#include "tambro/host/X11Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tambro::host;
using namespace std::chrono_literals;

constexpr int editorWidth = 700, editorHeight = 720;
constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 512;
// How long a test waits for the editor to show what it expects before it fails: a limit for an
// editor that never shows it, far beyond what the slowest build on a busy machine needs. Waits end
// on what the window or the plug-in shows; the only pause of a fixed length is the one that JUCE's
// menu asks for (see ChoosingAPresetMovesTheHostsProgramParameter), which a slow machine only
// lengthens.
constexpr auto reactionTimeout = 20s;

// The theme's colours that these tests look for: the background, the glow's secondary colour,
// the brand word's accent and the panel colour that fills the trigger buttons.
constexpr std::uint32_t background = 0x0c0c0e, secondary = 0x37b9a8, accent = 0xe8b24c, panel = 0x141417;

int red (std::uint32_t c)
{
    return static_cast<int> ((c >> 16) & 0xff);
}
int green (std::uint32_t c)
{
    return static_cast<int> ((c >> 8) & 0xff);
}
int blue (std::uint32_t c)
{
    return static_cast<int> (c & 0xff);
}

// The largest difference of one channel between two colours.
int colourDistance (std::uint32_t a, std::uint32_t b)
{
    return std::max (
        {std::abs (red (a) - red (b)), std::abs (green (a) - green (b)), std::abs (blue (a) - blue (b))});
}

// A rectangle of the editor's layout, in the view's (and the host window's) coordinates.
struct Box
{
    int x, y, width, height;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// The editor shows one strip per voice. This test sees the plug-in only as a host does, through the
// bundle, so it counts the strips itself.
constexpr std::array<int, 7> voices{0, 1, 2, 3, 4, 5, 6};

constexpr Box triggerButton (int voice)
{
    return {22, 93 + 75 * voice, 84, 49};
}
// The knobs of a voice's strip: column 0 is LEVEL, 1 TUNE, 2 DECAY.
constexpr Box voiceKnob (int voice, int column)
{
    return {114 + 190 * column, 83 + 75 * voice, 182, 69};
}
constexpr Box levelKnob (int voice)
{
    return voiceKnob (voice, 0);
}
constexpr Box driveKnob{24, 612, 88, 84};
constexpr Box volumeKnob{124, 612, 88, 84};

// The value box at the bottom of a knob, 72 by 16 and centred.
constexpr Box valueBox (const Box& knob)
{
    return {knob.x + knob.width / 2 - 36, knob.y + knob.height - 16, 72, 16};
}
constexpr Box brandWord{20, 16, 60, 14};
constexpr Box presetBox{526, 32, 152, 28};

// The centre of row k of the preset box's open menu, which lists the programs right below the box.
constexpr int presetMenuRow (int k)
{
    return presetBox.y + presetBox.height + 1 + 26 * k + 13;
}

// The VST3 id that JUCE's client gives a parameter: the Java-style hash of its id string
// (h = 31·h + character, in 32-bit arithmetic) with the top bit cleared.
ParamID vst3ParamId (const std::string& parameterId)
{
    std::uint32_t hash = 0;

    for (const auto c : parameterId)
        hash = 31u * hash + static_cast<std::uint32_t> (static_cast<unsigned char> (c));

    return hash & 0x7fffffffu;
}

// Whether a trigger button fills its rectangle with the panel colour: its text covers a little.
bool isFilled (const Screenshot& shot, const Box& button)
{
    int filled = 0;

    for (int y = button.y + 4; y < button.y + button.height - 4; ++y)
        for (int x = button.x + 4; x < button.x + button.width - 4; ++x)
            filled += colourDistance (shot.at (x, y), panel) <= 2 ? 1 : 0;

    return filled > (button.width - 8) * (button.height - 8) * 3 / 4;
}

bool isPainted (const Screenshot& shot)
{
    return shot.width == editorWidth && shot.height == editorHeight &&
           colourDistance (shot.at (690, 715), background) <= 2;
}

float peak (const float* samples, int32 count)
{
    float largest = 0.0f;

    for (int32 i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (samples[i]));

    return largest;
}

class EditorWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (X11Window::displayAvailable())
            module = std::make_unique<Module> (TAMBRO_VST3_BUNDLE);
    }

    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        if (!X11Window::displayAvailable())
            GTEST_SKIP() << "no X display: DISPLAY is unset or its server cannot be reached "
                            "(scripts/test runs these tests under Xvfb)";

        plugin = makePlugin();
        view = std::make_unique<EditorView> (*plugin->controller());
        const auto size = view->size();
        ASSERT_EQ (size.code, kResultTrue);

        window = std::make_unique<X11Window> (size.value.getWidth(), size.value.getHeight(), "KYR TAMBRO");
        parkPointer();
        frame->resizeParent = [this] (const ViewRect& r) { window->resize (r.getWidth(), r.getHeight()); };
        ASSERT_TRUE (attachView()) << "the editor did not attach or did not paint its window";
    }

    // The view goes before the window it lives in, the plug-in after both.
    void TearDown() override
    {
        view.reset();
        window.reset();
        plugin.reset();
    }

    static std::unique_ptr<PluginInstance> makePlugin()
    {
        auto instance = std::make_unique<PluginInstance> (*module, module->findClass ("Audio Module Class"));
        instance->startProcessing (sampleRate, blockSize);
        return instance;
    }

    // Serves the run loop until `done` answers true; false when it does not within reactionTimeout.
    bool serveUntil (const std::function<bool()>& done) { return runLoop->runUntil (done, reactionTimeout); }

    // The pointer outside the window, so that no earlier test leaves a widget hovered.
    void parkPointer() { window->movePointer (editorWidth + 20, editorHeight + 20); }

    // Attaches the view to the window; false when that fails or the view does not paint the
    // window.
    bool attachView()
    {
        return view->attach (window->viewParent(), kPlatformTypeX11EmbedWindowID, *frame) == kResultTrue &&
               serveUntil ([this] { return isPainted (window->capture()); });
    }

    // The host's calls of one kind for one parameter since the handler's record was last cleared.
    std::size_t countCalls (HandlerCall::Kind kind, ParamID id) const
    {
        const auto calls = plugin->handler().calls();
        return static_cast<std::size_t> (std::count_if (calls.begin(), calls.end(),
                                                        [&] (const HandlerCall& call)
                                                        { return call.kind == kind && call.id == id; }));
    }

    // What the screen shows in a knob's value box.
    Screenshot valueBoxShot (const Box& knob) const
    {
        const auto box = valueBox (knob);
        return window->capture (box.x, box.y, box.width, box.height);
    }

    // Serves the run loop until the screen shows a knob's value box as in `shot`, a valueBoxShot
    // (or, with `same` false, otherwise); false when that does not happen within reactionTimeout.
    bool waitForValueBox (const Box& knob, const Screenshot& shot, bool same)
    {
        return serveUntil ([&] { return (valueBoxShot (knob).pixels == shot.pixels) == same; });
    }

    // The colour of one pixel of the window, read from the screen.
    std::uint32_t pixelAt (int x, int y) const { return window->capture (x, y, 1, 1).at (0, 0); }

    // A click into a knob's value box, which opens its text editor, the text typed once the box
    // shows the editor (which then has the keyboard focus), and Return; then the pointer leaves.
    void typeIntoValueBox (const Box& knob, const std::string& text)
    {
        const auto box = valueBox (knob);
        const auto closed = valueBoxShot (knob);
        window->click (box.centreX(), box.centreY());
        ASSERT_TRUE (waitForValueBox (knob, closed, false)) << "the value box did not open for typing";
        window->typeText (text);
        window->pressKey ("Return");
        parkPointer();
    }

    static inline std::unique_ptr<Module> module;

    IPtr<RunLoop> runLoop = owned (new RunLoop());
    IPtr<PlugFrame> frame = owned (new PlugFrame (runLoop));
    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<X11Window> window;
    std::unique_ptr<EditorView> view;
};

TEST_F (EditorWindow, TheViewIsAFixed700By720X11View)
{
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);

    const auto size = view->size();
    EXPECT_EQ (size.value.getWidth(), editorWidth);
    EXPECT_EQ (size.value.getHeight(), editorHeight);
    EXPECT_EQ (view->canResize(), kResultFalse);

    for (const auto proposed : {ViewRect{0, 0, 900, 900}, ViewRect{0, 0, 300, 200}})
    {
        const auto checked = view->checkSizeConstraint (proposed);
        EXPECT_EQ (checked.code, kResultTrue);
        EXPECT_EQ (checked.value.getWidth(), editorWidth);
        EXPECT_EQ (checked.value.getHeight(), editorHeight);
    }

    // Every size the view asked its frame for is the editor's.
    ASSERT_FALSE (frame->resizeRequests().empty());

    for (const auto& request : frame->resizeRequests())
    {
        EXPECT_EQ (request.getWidth(), editorWidth);
        EXPECT_EQ (request.getHeight(), editorHeight);
    }

    // The plug-in drew into one window of its own, a child of the host's that fills it.
    const auto children = window->childWindows();
    ASSERT_EQ (children.size(), 1u);
    EXPECT_EQ (children[0].x, 0);
    EXPECT_EQ (children[0].y, 0);
    EXPECT_EQ (children[0].width, editorWidth);
    EXPECT_EQ (children[0].height, editorHeight);
}

TEST_F (EditorWindow, TheViewServesItselfThroughTheHostsRunLoopUntilRemoved)
{
    // JUCE's client hands its message queue and its X connection to the host's loop.
    EXPECT_GE (runLoop->watchedDescriptorCount(), 2u);

    EXPECT_EQ (view->remove(), kResultTrue);
    EXPECT_EQ (runLoop->watchedDescriptorCount(), 0u);
    EXPECT_EQ (runLoop->timerCount(), 0u);
    EXPECT_TRUE (window->childWindows().empty());
}

TEST_F (EditorWindow, PaintsTheEditorIntoTheWindow)
{
    // The last children to look at, the trigger buttons, are painted.
    ASSERT_TRUE (serveUntil (
        [this]
        {
            const auto shot = window->capture();
            return std::all_of (voices.begin(), voices.end(),
                                [&] (int voice) { return isFilled (shot, triggerButton (voice)); });
        }))
        << "the trigger buttons were not painted";
    const auto shot = window->capture();
    shot.savePpm (std::string (TAMBRO_SCREENSHOT_DIR) + "/editor_window.ppm");

    ASSERT_EQ (shot.width, editorWidth);
    ASSERT_EQ (shot.height, editorHeight);

    // Far from the glow and from every child: the plain background.
    EXPECT_LE (colourDistance (shot.at (690, 715), background), 2);
    EXPECT_LE (colourDistance (shot.at (5, 5), background), 2);

    // The glow's centre: the background with the secondary colour laid over it at alpha 26/255.
    const auto glow = shot.at (350, 120);
    const auto blend = [] (int under, int over) { return under + (over - under) * 26.0 / 255.0; };
    EXPECT_NEAR (red (glow), blend (red (background), red (secondary)), 2.0);
    EXPECT_NEAR (green (glow), blend (green (background), green (secondary)), 2.0);
    EXPECT_NEAR (blue (glow), blend (blue (background), blue (secondary)), 2.0);
    EXPECT_GT (green (glow), green (background) + 10);

    // The brand word is drawn in the accent colour: some of its pixels are fully covered.
    auto closestToAccent = 255;

    for (int y = brandWord.y; y < brandWord.y + brandWord.height; ++y)
        for (int x = brandWord.x; x < brandWord.x + brandWord.width; ++x)
            closestToAccent = std::min (closestToAccent, colourDistance (shot.at (x, y), accent));

    EXPECT_LE (closestToAccent, 8);

    for (const auto voice : voices)
        EXPECT_TRUE (isFilled (shot, triggerButton (voice))) << "voice " << voice;
}

// The click sounds in the first block after the editor has handled it, from the block's start.
TEST_F (EditorWindow, ClickingSnareTriggersTheSnareAtTheStartOfTheNextBlock)
{
    constexpr int settleBlocks = 4;

    for (int i = 0; i < settleBlocks; ++i)
        ASSERT_EQ (plugin->process (blockSize), kResultOk);

    EXPECT_EQ (peak (plugin->output (0, 0), blockSize), 0.0f);

    const auto snare = triggerButton (1);
    window->click (snare.centreX(), snare.centreY());

    // Blocks go on while the editor handles the click; they stay silent until it has.
    int silentBlocks = settleBlocks;
    ASSERT_TRUE (serveUntil (
        [&]
        {
            if (plugin->process (blockSize) == kResultOk && peak (plugin->output (0, 0), blockSize) > 0.0f)
                return true;

            ++silentBlocks;
            return false;
        }))
        << "the click triggered nothing";

    // The same history in a second instance, with a snare note at velocity 100 at the block's
    // start instead of the click: the click's trigger sounds the same.
    const auto reference = makePlugin();

    for (int i = 0; i < silentBlocks; ++i)
        reference->process (blockSize);

    EventList events;
    events.add (noteOn (0, 38, velocityFromMidi (100)));
    ASSERT_EQ (reference->process (blockSize, &events), kResultOk);

    for (int32 channel = 0; channel < 2; ++channel)
    {
        const auto* clicked = plugin->output (0, channel);
        const auto* expected = reference->output (0, channel);
        const auto loudest = peak (expected, blockSize);
        ASSERT_GT (loudest, 0.01f);

        for (int32 i = 0; i < blockSize; ++i)
            ASSERT_NEAR (clicked[i], expected[i], 1.0e-5f * loudest)
                << "channel " << channel << " sample " << i;
    }
}

TEST_F (EditorWindow, DraggingTheKickLevelKnobEditsTheParameterThroughTheController)
{
    const auto id = vst3ParamId ("kick_level");
    const auto before = plugin->paramNormalized (id);
    ASSERT_GT (before, 0.1) << "the drag below needs room to move the level down";
    plugin->handler().clear();

    const auto knob = levelKnob (0);
    window->drag (knob.centreX(), knob.centreY(), 40);
    ASSERT_TRUE (serveUntil ([&] { return countCalls (HandlerCall::Kind::endEdit, id) > 0; }))
        << "the drag's gesture did not end";

    // The value went down, and the controller told the host so as one gesture.
    const auto after = plugin->paramNormalized (id);
    EXPECT_LT (after, before - 0.05);

    std::vector<HandlerCall> edits;

    for (const auto& call : plugin->handler().calls())
        if (call.kind != HandlerCall::Kind::restartComponent && call.kind != HandlerCall::Kind::setDirty)
            edits.push_back (call);

    ASSERT_GE (edits.size(), 3u);
    EXPECT_EQ (edits.front().kind, HandlerCall::Kind::beginEdit);
    EXPECT_EQ (edits.back().kind, HandlerCall::Kind::endEdit);

    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        EXPECT_EQ (edits[i].id, id) << i;

        if (i > 0 && i + 1 < edits.size())
        {
            EXPECT_EQ (edits[i].kind, HandlerCall::Kind::performEdit) << i;
        }
    }

    EXPECT_DOUBLE_EQ (edits[edits.size() - 2].value, after);
}

// A host that closes the editor (removed, then release) while a knob is dragged hears the end of
// the knob's gesture, and a view opened again takes the next drag from its first press, whether
// the pointer comes back onto the knob or rests there since the close (then the press comes with
// no motion before it).
enum class PointerOnReopening
{
    movedOntoTheKnob,
    restingOnTheKnob
};

std::string caseName (PointerOnReopening pointer)
{
    return pointer == PointerOnReopening::movedOntoTheKnob ? "PointerMovedOntoTheKnob"
                                                           : "PointerRestingOnTheKnob";
}

void PrintTo (PointerOnReopening pointer, std::ostream* out)
{
    *out << caseName (pointer);
}

class EditorWindowClosedMidDrag : public EditorWindow,
                                  public ::testing::WithParamInterface<PointerOnReopening>
{
};

TEST_P (EditorWindowClosedMidDrag, EndsTheKnobsGestureAndTheNextViewTakesTheNextDragFromItsFirstPress)
{
    using Kind = HandlerCall::Kind;
    const auto id = vst3ParamId ("kick_level");
    const auto knob = levelKnob (0);
    plugin->handler().clear();

    // A short drag, so that the pointer stays on the knob's dial, above its value box. The
    // checks before the release do not stop the test: the button must not stay down.
    constexpr int closingDrag = 8;
    window->pressAndDrag (knob.centreX(), knob.centreY(), closingDrag);
    EXPECT_TRUE (serveUntil ([&] { return countCalls (Kind::performEdit, id) > 0; }))
        << "the drag before the close moved nothing";
    EXPECT_EQ (countCalls (Kind::beginEdit, id), 1u);

    view.reset();
    EXPECT_EQ (countCalls (Kind::endEdit, id), countCalls (Kind::beginEdit, id))
        << "closing the view left the knob's gesture open";
    window->releaseButton();

    if (GetParam() == PointerOnReopening::movedOntoTheKnob)
        parkPointer();

    view = std::make_unique<EditorView> (*plugin->controller());
    ASSERT_TRUE (attachView()) << "the editor did not open again";
    const auto before = plugin->paramNormalized (id);
    plugin->handler().clear();

    // The drag starts where the closing drag left the pointer: a pointer resting there makes no
    // motion before the press.
    window->drag (knob.centreX(), knob.centreY() + closingDrag, 40);
    EXPECT_TRUE (serveUntil ([&] { return countCalls (Kind::endEdit, id) > 0; }))
        << "the first drag in the new view ended no gesture";
    EXPECT_LT (plugin->paramNormalized (id), before - 0.05) << "the first drag in the new view moved nothing";
    EXPECT_EQ (countCalls (Kind::beginEdit, id), 1u);
    EXPECT_GE (countCalls (Kind::performEdit, id), 1u);
    EXPECT_EQ (countCalls (Kind::endEdit, id), 1u);
}

INSTANTIATE_TEST_SUITE_P (EditorWindow, EditorWindowClosedMidDrag,
                          ::testing::Values (PointerOnReopening::movedOntoTheKnob,
                                             PointerOnReopening::restingOnTheKnob),
                          [] (const ::testing::TestParamInfo<PointerOnReopening>& tested)
                          { return caseName (tested.param); });

// The host's program-change parameter follows a program chosen in the editor, and the host hears of
// it as an edit; a program that the host itself sets through that parameter is not echoed back.
TEST_F (EditorWindow, ChoosingAPresetMovesTheHostsProgramParameter)
{
    const auto programId = ParamID{0x70727374}; // "prst"
    const auto kickTune = vst3ParamId ("kick_tune");
    ASSERT_EQ (plugin->paramNormalized (programId), 0.0);
    plugin->handler().clear();

    const auto closedMenuRow = pixelAt (presetBox.centreX(), presetMenuRow (2));
    window->click (presetBox.centreX(), presetBox.centreY());
    ASSERT_TRUE (
        serveUntil ([&] { return pixelAt (presetBox.centreX(), presetMenuRow (2)) != closedMenuRow; }))
        << "the preset menu did not open";
    // JUCE's menu takes no click that it handles in the first 250 ms after it opened, by its own
    // clock; the menu opened before the screen showed it, so this is enough however slow the
    // machine is.
    runLoop->runFor (300ms);
    window->click (presetBox.centreX(), presetMenuRow (2)); // "Deep Sub"
    ASSERT_TRUE (serveUntil ([&] { return std::abs (plugin->paramNormalized (kickTune) - 0.10) < 1.0e-6; }))
        << "choosing the preset did not apply it";

    EXPECT_NEAR (plugin->paramNormalized (kickTune), 0.10, 1.0e-6);
    EXPECT_NEAR (plugin->paramNormalized (programId), 2.0 / 3.0, 1.0e-12);
    const auto calls = plugin->handler().calls();
    const auto toProgram =
        std::find_if (calls.begin(), calls.end(),
                      [&] (const HandlerCall& call)
                      { return call.kind == HandlerCall::Kind::performEdit && call.id == programId; });
    ASSERT_NE (toProgram, calls.end());
    EXPECT_NEAR (toProgram->value, 2.0 / 3.0, 1.0e-12);

    // The editor shows the program that the host sets once it has handled what the change sent it.
    const auto kickTuneKnob = voiceKnob (0, 1);
    const auto deepSubShown = valueBoxShot (kickTuneKnob);
    plugin->handler().clear();
    ASSERT_EQ (plugin->setParamNormalized (programId, 1.0 / 3.0), kResultOk);
    EXPECT_TRUE (waitForValueBox (kickTuneKnob, deepSubShown, false))
        << "the editor did not follow the program";
    EXPECT_NEAR (plugin->paramNormalized (kickTune), 0.40, 1.0e-6);
    for (const auto& call : plugin->handler().calls())
        EXPECT_FALSE (call.kind == HandlerCall::Kind::performEdit && call.id == programId) << call.value;
}

// A knob's value box takes typed numbers, but not text that reads as NaN: after "nan" the
// parameter keeps the value that the host set, on both sides, the host hears of no edit, the box
// shows the value again and the kit plays on. A number typed next sets the parameter, which shows
// that the typed text reaches the box.
TEST_F (EditorWindow, AValueBoxTakesNumbersButNotNaN)
{
    struct TypedValue
    {
        const char* id;
        Box knob;
        const char* number;
        double normalised;
    };
    const TypedValue cases[] = {
        {"kick_tune", voiceKnob (0, 1), "0.25", 0.25},
        {"snare_decay", voiceKnob (1, 2), "0.75", 0.75},
        {"tom_level", levelKnob (5), "0.5", 0.5},
        {"drive", driveKnob, "0.4", 0.4},
        {"volume", volumeKnob, "-12", std::pow (48.0 / 66.0, 2.5)},
    };

    for (const auto& typed : cases)
    {
        SCOPED_TRACE (typed.id);
        const auto id = vst3ParamId (typed.id);
        const auto defaultShown = valueBoxShot (typed.knob);
        ASSERT_EQ (plugin->setParamNormalized (id, 0.3), kResultOk); // a value other than the default
        ASSERT_TRUE (waitForValueBox (typed.knob, defaultShown, false)) << "the box did not follow the host";
        const auto value = plugin->paramNormalized (id);
        const auto state = plugin->componentState().value;
        const auto shown = valueBoxShot (typed.knob);
        plugin->handler().clear();

        ASSERT_NO_FATAL_FAILURE (typeIntoValueBox (typed.knob, "nan"));

        // The editor closes on Return, after the text has been taken or refused.
        EXPECT_TRUE (waitForValueBox (typed.knob, shown, true)) << "the box does not show the value again";
        EXPECT_EQ (plugin->paramNormalized (id), value);
        EXPECT_TRUE (plugin->componentState().value == state) << "the state changed";

        for (const auto& call : plugin->handler().calls())
            EXPECT_TRUE (call.kind == HandlerCall::Kind::restartComponent ||
                         call.kind == HandlerCall::Kind::setDirty)
                << "an edit of " << call.id << " to " << call.value;

        ASSERT_NO_FATAL_FAILURE (typeIntoValueBox (typed.knob, typed.number));

        EXPECT_TRUE (
            serveUntil ([&] { return std::abs (plugin->paramNormalized (id) - typed.normalised) < 1.0e-6; }))
            << "the typed number did not set the parameter";
        const auto calls = plugin->handler().calls();
        EXPECT_TRUE (std::any_of (calls.begin(), calls.end(),
                                  [&] (const HandlerCall& call)
                                  {
                                      return call.kind == HandlerCall::Kind::performEdit && call.id == id &&
                                             std::abs (call.value - typed.normalised) < 1.0e-6;
                                  }))
            << "the host heard no edit to " << typed.number;
    }

    // Every voice plays a note that sounds.
    EventList notes;

    for (const int16 note : {int16{36}, int16{38}, int16{39}, int16{42}, int16{46}, int16{45}, int16{37}})
        notes.add (noteOn (0, note, velocityFromMidi (100)));

    ASSERT_EQ (plugin->process (blockSize, &notes), kResultOk);

    for (int32 channel = 0; channel < 2; ++channel)
    {
        const auto* samples = plugin->output (0, channel);
        EXPECT_TRUE (std::all_of (samples, samples + blockSize, [] (float x) { return std::isfinite (x); }));
        EXPECT_GT (peak (samples, blockSize), 0.01f);
    }
}

} // namespace
