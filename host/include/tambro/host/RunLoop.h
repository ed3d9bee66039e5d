#pragma once

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace tambro::host
{

// The event loop that a Linux host offers to plug-in views (Linux::IRunLoop): the plug-in
// registers file descriptors, whose handler is called when the descriptor becomes readable, and
// timers, which are called repeatedly at their interval until they are unregistered.
//
// Nothing runs by itself: the thread that calls runOnce, runFor or runUntil serves the loop, and
// every handler is called on that thread. JUCE's VST3 client makes the thread that registers the
// run loop (the host thread, in IPlugView::attached) its message thread, so its messages, X
// events, timers and repaints are handled only while a run* call is in progress. Registration
// calls are expected on the same thread; they may come from inside a handler.
//
// Handlers are held as plain pointers, not reference counted: the interface requires a plug-in
// to unregister a handler before it goes, and JUCE owns its handler outside the reference count.
// A handler that is unregistered while a round is running is not called again in that round.
class RunLoop : public Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::Linux::IRunLoop>>
{
public:
    using Clock = std::chrono::steady_clock;

    // One handler for a file descriptor; the same handler may watch several descriptors. A second
    // registration of the same pair changes nothing. kInvalidArgument for a null handler or a
    // negative descriptor.
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    // Removes every descriptor of the handler; kResultFalse when it watched none.
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    // Calls the handler every `milliseconds` (at least 1), first one interval from now. A handler
    // registered again gets the new interval. kInvalidArgument for a null handler or 0 ms.
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    // kResultFalse when the handler has no timer.
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // One round: waits until a watched descriptor is readable, a timer is due or `deadline`
    // passes, whichever comes first; then calls the handlers of the readable descriptors and of
    // the due timers. A deadline in the past polls without waiting.
    void runOnce (Clock::time_point deadline);

    // Serves the loop for `duration`.
    void runFor (std::chrono::milliseconds duration);

    // Serves the loop until `done` answers true or `timeout` passes. `done` is asked before the
    // first round, after every round and at least every conditionCheckInterval, so that it may
    // also watch things that no handler reports (another thread, the X server's picture).
    // Answers `done`'s last answer.
    bool runUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout);

    static constexpr std::chrono::milliseconds conditionCheckInterval{10};

    std::size_t watchedDescriptorCount() const { return watches.size(); }
    std::size_t timerCount() const { return timers.size(); }

private:
    struct Watch
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    bool isWatched (const Watch& watch) const;
    Timer* findTimer (Steinberg::Linux::ITimerHandler* handler);
    Clock::time_point nextWakeUp (Clock::time_point deadline) const;
    void callReadyHandlers (Clock::time_point wakeUp);
    void callDueTimers();

    std::vector<Watch> watches;
    std::vector<Timer> timers;
};

} // namespace tambro::host
