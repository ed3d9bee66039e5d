/*
 * Keeps a list of descriptor watches and a list of timers that plugin code registers through the
 * Steinberg Linux run loop interface, and serves them on the caller's thread. Each runOnce polls
 * the watched descriptors until the earlier of the caller's deadline and the next due timer. It
 * then calls the handlers of readable descriptors, and after them the timers that are due. runFor
 * and runUntil repeat runOnce until a time limit passes or a condition holds. Handlers may
 * register or unregister from inside their callbacks, so both dispatch steps work on snapshots and
 * recheck each registration before calling.
 */
#include "tambro/host/RunLoop.h"

#include <poll.h>

#include <algorithm>
#include <limits>

namespace tambro::host
{

using namespace Steinberg;
using Linux::FileDescriptor;
using Linux::IEventHandler;
using Linux::ITimerHandler;
using Linux::TimerInterval;

tresult PLUGIN_API RunLoop::registerEventHandler (IEventHandler* handler, FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    // A handler may watch several descriptors. Registering the same pair twice keeps one entry and
    // still reports success.
    if (!isWatched ({handler, fd}))
        watches.push_back ({handler, fd});

    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (IEventHandler* handler)
{
    const auto before = watches.size();
    // Removes every descriptor the handler watches; kResultFalse means it watched none.
    watches.erase (std::remove_if (watches.begin(), watches.end(),
                                   [handler] (const Watch& watch) { return watch.handler == handler; }),
                   watches.end());
    return watches.size() < before ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API RunLoop::registerTimer (ITimerHandler* handler, TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const auto interval =
        std::chrono::duration_cast<Clock::duration> (std::chrono::milliseconds (milliseconds));
    const auto due = Clock::now() + interval;

    // Registering a known handler again replaces its interval and restarts its count from now,
    // rather than adding a second timer.
    if (auto* timer = findTimer (handler))
        *timer = {handler, interval, due};
    else
        timers.push_back ({handler, interval, due});

    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const Timer& timer) { return timer.handler == handler; }),
                  timers.end());
    return timers.size() < before ? kResultTrue : kResultFalse;
}

bool RunLoop::isWatched (const Watch& watch) const
{
    return std::any_of (watches.begin(), watches.end(),
                        [&watch] (const Watch& other)
                        { return other.handler == watch.handler && other.fd == watch.fd; });
}

RunLoop::Timer* RunLoop::findTimer (ITimerHandler* handler)
{
    const auto found = std::find_if (timers.begin(), timers.end(),
                                     [handler] (const Timer& timer) { return timer.handler == handler; });
    return found != timers.end() ? &*found : nullptr;
}

RunLoop::Clock::time_point RunLoop::nextWakeUp (Clock::time_point deadline) const
{
    // Example: a deadline 100 ms away and one timer due in 30 ms give a wake-up 30 ms away, so
    // poll returns in time for that timer.
    auto wakeUp = deadline;

    for (const auto& timer : timers)
        wakeUp = std::min (wakeUp, timer.due);

    return wakeUp;
}

void RunLoop::runOnce (Clock::time_point deadline)
{
    callReadyHandlers (nextWakeUp (deadline));
    callDueTimers();
}

// Polls the watched descriptors until `wakeUp`, then calls the handler of each readable one that
// is still registered when its turn comes (an earlier handler may have changed the registrations).
void RunLoop::callReadyHandlers (Clock::time_point wakeUp)
{
    // This is a copy, because a handler called below may change watches while the loop still walks
    // the snapshot.
    const auto polled = watches;
    std::vector<pollfd> descriptors;

    for (const auto& watch : polled)
        descriptors.push_back ({watch.fd, POLLIN, 0});

    // A wake-up already past gives a zero timeout, so poll only checks readiness. Rounding up (0.4
    // ms becomes 1 ms) keeps poll from returning just before a timer is due, and the clamp fits
    // the value into poll's int parameter.
    const auto remaining = std::max (Clock::duration::zero(), wakeUp - Clock::now());
    const auto timeoutMs = std::min<std::chrono::milliseconds::rep> (
        std::chrono::ceil<std::chrono::milliseconds> (remaining).count(), std::numeric_limits<int>::max());

    // A timeout (0) or an error (-1) ends the pass with no handler called. With no watches, poll
    // just sleeps for the timeout.
    if (poll (descriptors.data(), descriptors.size(), static_cast<int> (timeoutMs)) <= 0)
        return;

    for (std::size_t i = 0; i < polled.size(); ++i)
        if ((descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isWatched (polled[i]))
            polled[i].handler->onFDIsSet (polled[i].fd);
}

// Calls each due timer once. A timer that fell more than an interval behind skips the calls it
// missed: its next call is one interval from now.
void RunLoop::callDueTimers()
{
    const auto now = Clock::now();
    // Handlers are collected first and called afterwards, because onTimer may register or
    // unregister timers and so change the vector under the loop.
    std::vector<ITimerHandler*> due;

    for (auto& timer : timers)
    {
        if (timer.due <= now)
        {
            due.push_back (timer.handler);
            // Example with a 10 ms interval due at 100: run at 105, the next due time is 110. Run
            // at 125, 110 has passed too, so it becomes 135.
            timer.due += timer.interval;

            if (timer.due <= now)
                timer.due = now + timer.interval;
        }
    }

    for (auto* handler : due)
        if (findTimer (handler) != nullptr)
            handler->onTimer();
}

void RunLoop::runFor (std::chrono::milliseconds duration)
{
    const auto deadline = Clock::now() + duration;

    // At least one pass runs, even for a zero duration.
    do
        runOnce (deadline);
    while (Clock::now() < deadline);
}

bool RunLoop::runUntil (const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // done is checked before any pass, so a condition that already holds returns at once without
    // running the loop.
    auto finished = done();

    while (!finished && Clock::now() < deadline)
    {
        // Each pass is capped at conditionCheckInterval, so done is checked again at least that
        // often even when no descriptor or timer fires.
        runOnce (std::min (deadline, Clock::now() + conditionCheckInterval));
        finished = done();
    }

    // false means the timeout passed while done still returned false.
    return finished;
}

} // namespace tambro::host
