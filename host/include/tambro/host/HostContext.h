#pragma once

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tambro::host
{

// The host context handed to the factory (IPluginFactory3::setHostContext) and to initialize()
// of the component and the controller. It names the host and creates no objects for the plug-in
// (createInstance answers kNoInterface): JUCE's component and controller talk to each other
// directly once connected, without host messages.
//
// It offers no Linux::IRunLoop, so JUCE's VST3 client runs its own message thread (see
// PluginInstance.h for what follows from that). Reference counted: the plug-in may keep it.
class HostApplication
    : public Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::Vst::IHostApplication>>
{
public:
    static constexpr const char* hostName = "TAMBRO test host";

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid,
                                                  void** obj) override;
};

// One call that the edit controller made on the host's component handler.
struct HandlerCall
{
    enum class Kind
    {
        beginEdit,
        performEdit,
        endEdit,
        restartComponent,
        setDirty
    };

    Kind kind;
    Steinberg::Vst::ParamID id = 0;         // the edits
    Steinberg::Vst::ParamValue value = 0.0; // performEdit
    Steinberg::int32 flags = 0;             // restartComponent; setDirty: 1 or 0

    bool operator== (const HandlerCall& other) const;
};

// A component handler that records every call and answers kResultOk. Calls may arrive on any
// thread (JUCE's message thread delivers some of them later, see PluginInstance.h), so the
// record is guarded by a mutex and can be waited for. Reference counted: the controller keeps it.
class ComponentHandler
    : public Steinberg::U::Implements<
          Steinberg::U::Directly<Steinberg::Vst::IComponentHandler, Steinberg::Vst::IComponentHandler2>>
{
public:
    std::vector<HandlerCall> calls() const;
    void clear();

    // Waits until a recorded call satisfies `matches`; false when `timeout` passes first.
    bool waitFor (const std::function<bool (const HandlerCall&)>& matches, std::chrono::milliseconds timeout);

    // Waits for a restartComponent call whose flags include all of `flags`.
    bool waitForRestart (Steinberg::int32 flags, std::chrono::milliseconds timeout);

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
                                               Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

private:
    Steinberg::tresult record (const HandlerCall& call);

    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<HandlerCall> recorded;
};

} // namespace tambro::host
