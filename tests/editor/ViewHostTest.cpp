// The host side of plug-in views on their own, without a plug-in or a display: the run loop's
// descriptors and timers, the frame's run-loop answer and resize protocol, and the order of the
// calls with which EditorView opens and closes a view.

#include "tambro/host/EditorView.h"
#include "tambro/host/RunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace
{

using namespace Steinberg;
using namespace tambro::host;
using namespace std::chrono_literals;
using Clock = RunLoop::Clock;

//==================================================================================================
// Run loop: descriptors

// A pipe whose read end becomes readable when a byte is written into it.
struct Pipe
{
    // The read end is ends[0] and the write end ends[1], as pipe() fills them; a failing pipe()
    // records a failed expectation but does not stop the test.
    Pipe() { EXPECT_EQ (pipe (ends.data()), 0); }
    // Both ends are closed when the Pipe leaves scope. A test therefore declares its pipes before
    // its handlers and run loop only where the shown order allows, and no handler is called after
    // the test's last round.
    ~Pipe()
    {
        close (ends[0]);
        close (ends[1]);
    }

    int readEnd() const { return ends[0]; }
    // Writes one byte, which leaves the read end readable until someone reads it. Each signal
    // needs exactly one read, either by a RecordingEventHandler or by drain.
    void signal() const { EXPECT_EQ (write (ends[1], "x", 1), 1); }
    // The pipe is blocking, so drain is only called where a byte is known to be waiting. Its
    // successful read also shows that no handler took that byte.
    void drain() const
    {
        char byte = 0;
        EXPECT_EQ (read (ends[0], &byte, 1), 1);
    }

    std::array<int, 2> ends{};
};

// ImplementsNonDestroyable lets the handler live on the test's stack: the loop can take and drop
// references without deleting it.
class RecordingEventHandler : public U::ImplementsNonDestroyable<U::Directly<Linux::IEventHandler>>
{
public:
    // Records the descriptor, then reads the byte that Pipe::signal wrote, so the descriptor is no
    // longer readable in the next round. onCall runs while the loop is still dispatching, which
    // lets a test change the loop's registrations mid-round.
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override
    {
        calls.push_back (fd);
        char byte = 0;
        EXPECT_EQ (read (fd, &byte, 1), 1);

        if (onCall)
            onCall();
    }

    // The descriptors that the loop reported for this handler, in the order it called it.
    std::vector<int> calls;
    std::function<void()> onCall;
};

// handlerA watches two pipes but only the second is signalled. So handlerA must see only that
// pipe's descriptor: the loop calls a handler for each ready descriptor, not once for each
// handler.
TEST (RunLoop, CallsTheHandlerOfEachReadableDescriptorOnly)
{
    RunLoop loop;
    Pipe first, second, third;
    RecordingEventHandler handlerA, handlerB;
    ASSERT_EQ (loop.registerEventHandler (&handlerA, first.readEnd()), kResultTrue);
    ASSERT_EQ (loop.registerEventHandler (&handlerA, second.readEnd()), kResultTrue);
    ASSERT_EQ (loop.registerEventHandler (&handlerB, third.readEnd()), kResultTrue);

    second.signal();
    third.signal();
    // Both signalled pipes are expected to be served within this one round; the 100 ms deadline
    // only bounds the wait.
    loop.runOnce (Clock::now() + 100ms);

    EXPECT_EQ (handlerA.calls, std::vector<int> ({second.readEnd()}));
    EXPECT_EQ (handlerB.calls, std::vector<int> ({third.readEnd()}));

    // Nothing readable: the round waits for its deadline and calls nobody.
    const auto start = Clock::now();
    // Every byte was read in the round above, so nothing is readable and the round can only end at
    // its deadline.
    loop.runOnce (start + 30ms);
    EXPECT_GE (Clock::now() - start, 30ms);
    EXPECT_EQ (handlerA.calls.size() + handlerB.calls.size(), 2u);
}

// A null handler or a negative descriptor is refused without being watched. The same handler and
// descriptor registered twice count once, so three calls watch two descriptors. Unregistering
// drops all of a handler's descriptors at once. A handler unknown to the loop, or already removed,
// answers kResultFalse.
TEST (RunLoop, RegistrationCodes)
{
    RunLoop loop;
    Pipe first, second;
    RecordingEventHandler handler, stranger;

    EXPECT_EQ (loop.registerEventHandler (nullptr, first.readEnd()), kInvalidArgument);
    EXPECT_EQ (loop.registerEventHandler (&handler, -1), kInvalidArgument);
    EXPECT_EQ (loop.watchedDescriptorCount(), 0u);

    EXPECT_EQ (loop.registerEventHandler (&handler, first.readEnd()), kResultTrue);
    EXPECT_EQ (loop.registerEventHandler (&handler, first.readEnd()), kResultTrue);
    EXPECT_EQ (loop.registerEventHandler (&handler, second.readEnd()), kResultTrue);
    EXPECT_EQ (loop.watchedDescriptorCount(), 2u);

    EXPECT_EQ (loop.unregisterEventHandler (&stranger), kResultFalse);
    EXPECT_EQ (loop.unregisterEventHandler (&handler), kResultTrue);
    EXPECT_EQ (loop.watchedDescriptorCount(), 0u);
    EXPECT_EQ (loop.unregisterEventHandler (&handler), kResultFalse);

    first.signal();
    // A deadline of now keeps the round from blocking, even though the signalled pipe no longer
    // has a handler.
    loop.runOnce (Clock::now());
    EXPECT_TRUE (handler.calls.empty());
    first.drain();
}

// The first handler's onCall unregisters the second handler while both pipes are ready in the same
// round. The test counts on the loop serving the first pipe's descriptor before the second's; the
// check is that a handler removed mid-round is skipped.
TEST (RunLoop, AHandlerUnregisteredDuringARoundIsNotCalledInIt)
{
    RunLoop loop;
    Pipe first, second;
    RecordingEventHandler unregistering, unregistered;
    unregistering.onCall = [&] { loop.unregisterEventHandler (&unregistered); };
    loop.registerEventHandler (&unregistering, first.readEnd());
    loop.registerEventHandler (&unregistered, second.readEnd());

    first.signal();
    second.signal();
    loop.runOnce (Clock::now() + 100ms);

    EXPECT_EQ (unregistering.calls.size(), 1u);
    EXPECT_TRUE (unregistered.calls.empty());
    // The second pipe's byte is still waiting, since its handler was never called.
    second.drain();
}

//==================================================================================================
// Run loop: timers

class RecordingTimerHandler : public U::ImplementsNonDestroyable<U::Directly<Linux::ITimerHandler>>
{
public:
    // Stamps each call with the loop's clock so that tests can compare call times against the
    // interval.
    void PLUGIN_API onTimer() override
    {
        calls.push_back (Clock::now());

        if (onCall)
            onCall();
    }

    std::vector<Clock::time_point> calls;
    std::function<void()> onCall;
};

TEST (RunLoop, ATimerIsCalledOncePerIntervalNeverEarly)
{
    RunLoop loop;
    RecordingTimerHandler timer;
    const auto interval = 20ms;
    // start is taken before registration, which can only make each measured delay longer, so the
    // never-early check below gains slack rather than losing it.
    const auto start = Clock::now();
    ASSERT_EQ (loop.registerTimer (&timer, static_cast<Linux::TimerInterval> (interval.count())),
               kResultTrue);

    // The timer repeats; the k-th call (from 1) comes at or after k intervals, so never more calls
    // than whole intervals have passed (a loaded machine may lose several).
    ASSERT_TRUE (loop.runUntil ([&] { return timer.calls.size() == 5; }, 60s));

    // With a 20 ms interval, call k=0 must come at least 20 ms after start and call k=4 at least
    // 100 ms after.
    for (std::size_t k = 0; k < timer.calls.size(); ++k)
        EXPECT_GE (timer.calls[k] - start, interval * static_cast<int> (k + 1)) << k;
}

TEST (RunLoop, TimerRegistrationCodesAndUnregistering)
{
    RunLoop loop;
    RecordingTimerHandler timer, stranger;

    EXPECT_EQ (loop.registerTimer (nullptr, 10), kInvalidArgument);
    // A zero interval is refused, as is a null handler; unregistering a timer that was never
    // registered answers kResultFalse.
    EXPECT_EQ (loop.registerTimer (&timer, 0), kInvalidArgument);
    EXPECT_EQ (loop.unregisterTimer (&timer), kResultFalse);

    // A second registration replaces the interval: 1000 ms, then 5 ms.
    EXPECT_EQ (loop.registerTimer (&timer, 1000), kResultTrue);
    EXPECT_EQ (loop.registerTimer (&timer, 5), kResultTrue);
    // A count of one shows that the second registration of the same handler did not add a second
    // timer.
    EXPECT_EQ (loop.timerCount(), 1u);
    EXPECT_TRUE (loop.runUntil ([&] { return !timer.calls.empty(); }, 60s));

    EXPECT_EQ (loop.unregisterTimer (&stranger), kResultFalse);
    EXPECT_EQ (loop.unregisterTimer (&timer), kResultTrue);
    const auto callsBefore = timer.calls.size();
    // 30 ms spans six 5 ms intervals, so a timer that was still registered would be expected to
    // fire here.
    loop.runFor (30ms);
    EXPECT_EQ (timer.calls.size(), callsBefore);
}

TEST (RunLoop, RunUntilStopsWhenTheConditionHoldsOrTheTimeoutPasses)
{
    RunLoop loop;
    RecordingTimerHandler timer;
    loop.registerTimer (&timer, 10);

    // A bound of 30 s tells a return on the condition from one at a 60 s timeout, however busy the
    // machine is.
    const auto start = Clock::now();
    // With a 10 ms timer the third call comes after about 30 ms. Exactly three calls means the
    // condition is checked after each timer call, so runUntil stops before a fourth.
    EXPECT_TRUE (loop.runUntil ([&] { return timer.calls.size() == 3; }, 60s));
    EXPECT_EQ (timer.calls.size(), 3u);
    EXPECT_LT (Clock::now() - start, 30s);

    const auto timeoutStart = Clock::now();
    // A condition that never holds makes runUntil return false, and not before its 60 ms timeout.
    EXPECT_FALSE (loop.runUntil ([] { return false; }, 60ms));
    EXPECT_GE (Clock::now() - timeoutStart, 60ms);
    EXPECT_LT (Clock::now() - timeoutStart, 30s);

    // A condition that no handler changes is still checked on the way, long before the timeout.
    loop.unregisterTimer (&timer);
    const auto conditionStart = Clock::now();
    // With no timer and no descriptor, nothing wakes the loop. The condition turns true only as
    // time passes, so runUntil must recheck it while waiting rather than only after a dispatch.
    EXPECT_TRUE (loop.runUntil ([&] { return Clock::now() - conditionStart >= 25ms; }, 60s));
    EXPECT_LT (Clock::now() - conditionStart, 30s);
}

//==================================================================================================
// Frame and view

// A view that records the host's calls in order.
class RecordingView : public U::Implements<U::Directly<IPlugView>>
{
public:
    // The log is held by reference and the destructor writes into it, so the log must outlive the
    // view. In every test the log is declared before the objects that own the view.
    explicit RecordingView (std::vector<std::string>& log, tresult attachResult = kResultTrue)
        : calls (log)
        , attachedCode (attachResult)
    {
    }
    ~RecordingView() override { calls.push_back ("destroyed"); }

    tresult PLUGIN_API isPlatformTypeSupported (FIDString) override { return kResultTrue; }
    tresult PLUGIN_API attached (void* parentWindow, FIDString type) override
    {
        // The parent handle is logged as an integer with the platform type; a parent of 0x2a is
        // logged as "attached 42 X11EmbedWindowID".
        calls.push_back ("attached " + std::to_string (reinterpret_cast<std::uintptr_t> (parentWindow)) +
                         " " + type);
        return attachedCode;
    }
    tresult PLUGIN_API removed() override
    {
        calls.push_back ("removed");
        return kResultTrue;
    }
    tresult PLUGIN_API onWheel (float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown (char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp (char16, int16, int16) override { return kResultFalse; }
    // The size is fixed at 700 by 720, the same size that checkSizeConstraint forces onto any
    // proposed rectangle.
    tresult PLUGIN_API getSize (ViewRect* size) override
    {
        *size = {0, 0, 700, 720};
        return kResultTrue;
    }
    tresult PLUGIN_API onSize (ViewRect* newSize) override
    {
        calls.push_back ("onSize " + std::to_string (newSize->getWidth()) + "x" +
                         std::to_string (newSize->getHeight()));
        return kResultTrue;
    }
    tresult PLUGIN_API onFocus (TBool) override { return kResultFalse; }
    tresult PLUGIN_API setFrame (IPlugFrame* frame) override
    {
        calls.push_back (frame != nullptr ? "setFrame" : "setFrame null");
        return kResultTrue;
    }
    tresult PLUGIN_API canResize() override { return kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override
    {
        *rect = {0, 0, 700, 720};
        return kResultTrue;
    }

private:
    std::vector<std::string>& calls;
    tresult attachedCode;
};

TEST (PlugFrame, AnswersTheRunLoopThroughQueryInterface)
{
    const auto loop = owned (new RunLoop());
    const auto frame = owned (new PlugFrame (loop));

    Linux::IRunLoop* answered = nullptr;
    ASSERT_EQ (frame->queryInterface (Linux::IRunLoop::iid, reinterpret_cast<void**> (&answered)), kResultOk);
    // The frame answers the loop it was given, not a copy, cast to the IRunLoop interface.
    EXPECT_EQ (answered, static_cast<Linux::IRunLoop*> (loop.get()));
    // The answer carries a reference: releasing it leaves the loop with the two others.
    EXPECT_EQ (answered->release(), 1u + 1u);

    IPlugFrame* self = nullptr;
    ASSERT_EQ (frame->queryInterface (IPlugFrame::iid, reinterpret_cast<void**> (&self)), kResultOk);
    EXPECT_EQ (self, static_cast<IPlugFrame*> (frame.get()));
    // Drops the reference that queryInterface added to the frame, so the owned pointer stays the
    // frame's only holder from this test.
    self->release();

    void* other = nullptr;
    // An interface the frame does not offer answers kNoInterface and sets the out-pointer to null.
    EXPECT_EQ (frame->queryInterface (IPlugView::iid, &other), kNoInterface);
    EXPECT_EQ (other, nullptr);
}

TEST (PlugFrame, ResizeViewResizesTheParentThenCallsOnSize)
{
    std::vector<std::string> log;
    const auto view = owned (new RecordingView (log));
    const auto frame = owned (new PlugFrame (owned (new RunLoop())));
    frame->resizeParent = [&] (const ViewRect& size) {
        log.push_back ("parent " + std::to_string (size.getWidth()) + "x" +
                       std::to_string (size.getHeight()));
    };

    ViewRect requested{0, 0, 640, 480};
    // The log below shows the order: the parent window is resized first, and only then is the
    // view's onSize called with the same rectangle.
    EXPECT_EQ (frame->resizeView (view.get(), &requested), kResultTrue);
    // Calls with a null view or a null rectangle are refused before they touch the parent or the
    // view. Neither reaches the log, and neither is kept in resizeRequests, which holds only the
    // 640 by 480 request.
    EXPECT_EQ (frame->resizeView (nullptr, &requested), kInvalidArgument);
    EXPECT_EQ (frame->resizeView (view.get(), nullptr), kInvalidArgument);

    EXPECT_EQ (log, std::vector<std::string> ({"parent 640x480", "onSize 640x480"}));
    ASSERT_EQ (frame->resizeRequests().size(), 1u);
    EXPECT_EQ (frame->resizeRequests()[0].getWidth(), 640);
    EXPECT_EQ (frame->resizeRequests()[0].getHeight(), 480);
}

// An edit controller that only creates views; everything else is not implemented.
class ViewFactoryController : public U::Implements<U::Directly<Vst::IEditController>>
{
public:
    // make is called once for each createView, and each requested name is kept in names, so a test
    // can check what view a host asked for.
    explicit ViewFactoryController (std::function<IPlugView*()> makeView)
        : make (std::move (makeView))
    {
    }

    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        names.push_back (name);
        return make();
    }

    tresult PLUGIN_API initialize (FUnknown*) override { return kNotImplemented; }
    tresult PLUGIN_API terminate() override { return kNotImplemented; }
    tresult PLUGIN_API setComponentState (IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API setState (IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState (IBStream*) override { return kNotImplemented; }
    int32 PLUGIN_API getParameterCount() override { return 0; }
    tresult PLUGIN_API getParameterInfo (int32, Vst::ParameterInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID, Vst::ParamValue, Vst::String128) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID, Vst::TChar*, Vst::ParamValue&) override
    {
        return kNotImplemented;
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID, Vst::ParamValue) override { return 0; }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID, Vst::ParamValue) override { return 0; }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID) override { return 0; }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID, Vst::ParamValue) override { return kNotImplemented; }
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler*) override { return kNotImplemented; }

    std::vector<std::string> names;

private:
    std::function<IPlugView*()> make;
};

TEST (EditorView, OpensAndClosesTheViewInTheHostsOrder)
{
    std::vector<std::string> log;
    const auto controller = owned (new ViewFactoryController ([&] { return new RecordingView (log); }));
    const auto frame = owned (new PlugFrame (owned (new RunLoop())));
    {
        EditorView view (*controller);
        EXPECT_EQ (controller->names, std::vector<std::string> ({"editor"}));
        // 0x2a stands for a parent handle that the view only logs; no window is involved.
        EXPECT_EQ (view.attach (reinterpret_cast<void*> (std::uintptr_t{0x2a}), kPlatformTypeX11EmbedWindowID,
                                *frame),
                   kResultTrue);
        EXPECT_TRUE (view.isAttached());
        // remove calls removed and then clears the frame. The second remove answers kResultFalse
        // because nothing is attached any more.
        EXPECT_EQ (view.remove(), kResultTrue);
        EXPECT_FALSE (view.isAttached());
        EXPECT_EQ (view.remove(), kResultFalse);
    }

    EXPECT_EQ (log, std::vector<std::string> ({"setFrame", "attached 42 X11EmbedWindowID", "removed",
                                               "setFrame null", "destroyed"}));
}

// An EditorView destroyed while attached runs the same removed and setFrame-null steps as remove,
// before the view is destroyed.
TEST (EditorView, DestroyingAnAttachedViewRemovesItFirst)
{
    std::vector<std::string> log;
    const auto controller = owned (new ViewFactoryController ([&] { return new RecordingView (log); }));
    const auto frame = owned (new PlugFrame (owned (new RunLoop())));
    {
        EditorView view (*controller);
        view.attach (reinterpret_cast<void*> (std::uintptr_t{7}), kPlatformTypeX11EmbedWindowID, *frame);
    }

    EXPECT_EQ (log, std::vector<std::string> ({"setFrame", "attached 7 X11EmbedWindowID", "removed",
                                               "setFrame null", "destroyed"}));
}

// When attached fails, EditorView takes the frame back without calling removed, and the view
// counts as not attached.
TEST (EditorView, AFailedAttachTakesTheFrameBack)
{
    std::vector<std::string> log;
    const auto controller =
        owned (new ViewFactoryController ([&] { return new RecordingView (log, kResultFalse); }));
    const auto frame = owned (new PlugFrame (owned (new RunLoop())));
    {
        EditorView view (*controller);
        EXPECT_EQ (
            view.attach (reinterpret_cast<void*> (std::uintptr_t{7}), kPlatformTypeX11EmbedWindowID, *frame),
            kResultFalse);
        EXPECT_FALSE (view.isAttached());
    }

    EXPECT_EQ (log, std::vector<std::string> (
                        {"setFrame", "attached 7 X11EmbedWindowID", "setFrame null", "destroyed"}));
}

TEST (EditorView, AControllerWithoutTheViewThrows)
{
    const auto controller = owned (new ViewFactoryController ([] { return nullptr; }));
    // A controller whose createView gives null makes EditorView's constructor throw HostError, so
    // no EditorView exists without a view.
    EXPECT_THROW (EditorView view (*controller), HostError);
}

} // namespace
