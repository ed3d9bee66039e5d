/*
 * Provides the host-side objects a plug-in talks to. HostApplication reports the host's name and
 * creates no instances. ComponentHandler records each edit, restart and dirty notice as a
 * HandlerCall: records are appended under a mutex, and a condition variable is signalled after
 * each one. This lets a test thread wait in waitFor until a matching call arrives or a timeout
 * passes, while the plug-in makes its calls from another thread.
 */
#include "tambro/host/HostContext.h"

#include "tambro/host/Text.h"

#include <algorithm>

namespace tambro::host
{

using namespace Steinberg;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;

    const auto text = utf8ToUtf16 (hostName);
    // String128 holds 128 UTF-16 units, so at most 127 are copied, leaving room for the
    // terminator; longer names are cut off at 127 units.
    const auto length = std::min<std::size_t> (text.size(), 127);
    std::copy_n (text.begin(), length, name);
    name[length] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    // The out pointer is set to null whenever it is given, since no class can be created through
    // this host.
    if (obj != nullptr)
        *obj = nullptr;

    return kNoInterface;
}

bool HandlerCall::operator== (const HandlerCall& other) const
{
    // All four fields must match, and the value is compared exactly as a double.
    return kind == other.kind && id == other.id && value == other.value && flags == other.flags;
}

std::vector<HandlerCall> ComponentHandler::calls() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

void ComponentHandler::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    recorded.clear();
}

bool ComponentHandler::waitFor (const std::function<bool (const HandlerCall&)>& matches,
                                std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate is checked under the lock before any waiting, so a call recorded earlier
    // counts at once. The result is false only when the timeout passes with no match. Calls stay
    // recorded, so waiting again for the same call succeeds again.
    return changed.wait_for (guard, timeout,
                             [&] { return std::any_of (recorded.begin(), recorded.end(), matches); });
}

bool ComponentHandler::waitForRestart (int32 flags, std::chrono::milliseconds timeout)
{
    // A restart matches when it carries every requested flag bit: waiting for 0x3 matches a call
    // with 0x7 but not one with 0x1. Flags of 0 match any restart.
    return waitFor (
        [flags] (const HandlerCall& call)
        { return call.kind == HandlerCall::Kind::restartComponent && (call.flags & flags) == flags; },
        timeout);
}

tresult ComponentHandler::record (const HandlerCall& call)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (call);
    }

    // Waiters are notified after the lock is released, so a thread that wakes can take the lock
    // straight away.
    changed.notify_all();
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::beginEdit (ParamID id)
{
    return record ({HandlerCall::Kind::beginEdit, id, 0.0, 0});
}

tresult PLUGIN_API ComponentHandler::performEdit (ParamID id, ParamValue valueNormalized)
{
    return record ({HandlerCall::Kind::performEdit, id, valueNormalized, 0});
}

tresult PLUGIN_API ComponentHandler::endEdit (ParamID id)
{
    return record ({HandlerCall::Kind::endEdit, id, 0.0, 0});
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    return record ({HandlerCall::Kind::restartComponent, 0, 0.0, flags});
}

tresult PLUGIN_API ComponentHandler::setDirty (TBool state)
{
    // The dirty state is kept in `flags` as 1 or 0, with id and value left at zero.
    return record ({HandlerCall::Kind::setDirty, 0, 0.0, state ? 1 : 0});
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor (FIDString)
{
    // This and the two group-edit calls return kNotImplemented and record nothing.
    return kNotImplemented;
}

tresult PLUGIN_API ComponentHandler::startGroupEdit()
{
    return kNotImplemented;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit()
{
    return kNotImplemented;
}

} // namespace tambro::host
