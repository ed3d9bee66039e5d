#pragma once

#include "tambro/host/HostError.h"
#include "tambro/host/RunLoop.h"

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <functional>
#include <mutex>
#include <vector>

namespace tambro::host
{

// The host's side of a plug-in view (IPlugFrame). It records every resizeView request, lets the
// host's window follow (resizeParent, when set) and then calls the view's onSize with the new
// size, as the interface asks a host to do.
//
// A Linux plug-in asks the frame for the host's run loop: queryInterface for Linux::IRunLoop
// answers the run loop given to the constructor (JUCE's client does this in attached). Reference
// counted: the view keeps a pointer to it between setFrame calls.
class PlugFrame : public Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::IPlugFrame>>
{
public:
    explicit PlugFrame (Steinberg::IPtr<RunLoop> loop);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view,
                                              Steinberg::ViewRect* newSize) override;

    std::vector<Steinberg::ViewRect> resizeRequests() const;

    // Called by resizeView with the requested size before the view's onSize.
    std::function<void (const Steinberg::ViewRect&)> resizeParent;

    RunLoop& runLoop() const { return *loop; }

private:
    Steinberg::IPtr<RunLoop> loop;
    mutable std::mutex lock;
    std::vector<Steinberg::ViewRect> requests;
};

// One view of a plug-in's edit controller, as a host holds it: created with createView, shown by
// attach (setFrame, then attached into a parent window of the host) and closed by remove
// (removed, then setFrame with null). The destructor removes a still attached view and releases
// it: a host must do both before it destroys the parent window.
//
// Threads, with JUCE's VST3 client on Linux (see also PluginInstance.h). createView builds the
// editor under JUCE's message-manager lock while JUCE's own message thread still runs. attached
// registers the frame's run loop: JUCE stops its own message thread and makes the calling thread
// its message thread, and hands the run loop its message queue's and its X connection's
// descriptors (it registers no run-loop timers: its timers post to the message queue). From then
// on JUCE's messages, X events, timers and repaints are handled only while that thread serves the
// run loop, and edits that the editor makes reach the component handler on that thread.
// removed unregisters the descriptors, but the thread stays JUCE's message thread until the last
// component or controller is released; messages posted in between (closing the view posts a
// mouse update) wait until then, and a debug build of JUCE may report one of them as still
// pending when it shuts down.
class EditorView
{
public:
    // createView(name) on the controller; throws HostError when it creates no view.
    explicit EditorView (Steinberg::Vst::IEditController& controller,
                         Steinberg::FIDString name = Steinberg::Vst::ViewType::kEditor);
    ~EditorView();

    EditorView (const EditorView&) = delete;
    EditorView& operator= (const EditorView&) = delete;

    Steinberg::IPlugView* view() const { return plugView.get(); }

    Steinberg::tresult isPlatformTypeSupported (Steinberg::FIDString type) const;
    Result<Steinberg::ViewRect> size() const;
    Steinberg::tresult canResize() const;
    // checkSizeConstraint on a copy of `proposed`: the code and the size the view adjusted it to.
    Result<Steinberg::ViewRect> checkSizeConstraint (const Steinberg::ViewRect& proposed) const;

    // setFrame(frame), then attached(parent, type). When attached fails, the frame is taken back
    // (setFrame(nullptr)). Answers attached's code.
    Steinberg::tresult attach (void* parent, Steinberg::FIDString type, PlugFrame& frame);
    // removed(), then setFrame(nullptr); answers removed's code, or kResultFalse when the view is
    // not attached.
    Steinberg::tresult remove();
    bool isAttached() const { return attachedFrame != nullptr; }

private:
    Steinberg::IPtr<Steinberg::IPlugView> plugView;
    Steinberg::IPtr<PlugFrame> attachedFrame;
};

} // namespace tambro::host
