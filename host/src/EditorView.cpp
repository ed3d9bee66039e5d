/*
 * Wraps a plug-in's IPlugView for a host and supplies the IPlugFrame that the view calls back
 * into. PlugFrame records each resize request under a lock, calls resizeParent when one is set,
 * and then applies the size with onSize; it also hands out the host's run loop through
 * queryInterface. EditorView creates the view from the edit controller, attaches it together with
 * a frame, and keeps that frame referenced until remove, which the destructor also calls.
 */
#include "tambro/host/EditorView.h"

#include <utility>

namespace tambro::host
{

using namespace Steinberg;

PlugFrame::PlugFrame (IPtr<RunLoop> runLoopToOffer)
    : loop (std::move (runLoopToOffer))
{
}

tresult PLUGIN_API PlugFrame::queryInterface (const TUID queried, void** obj)
{
    // Only the run loop interface is answered here, and only when a run loop was given. The caller
    // receives a counted reference, so addRef comes before the pointer is handed out; every other
    // interface id goes to the base implementation.
    if (obj != nullptr && loop != nullptr && FUnknownPrivate::iidEqual (queried, Linux::IRunLoop::iid))
    {
        loop->addRef();
        *obj = static_cast<Linux::IRunLoop*> (loop.get());
        return kResultOk;
    }

    return Base::queryInterface (queried, obj);
}

tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The request is copied under the lock so that resizeRequests, which copies the list under
        // the same lock, only ever sees whole entries.
        requests.push_back (*newSize);
    }

    // The parent window is resized first and the view is told its new size afterwards; the plug-in
    // gets back whatever onSize returns.
    if (resizeParent)
        resizeParent (*newSize);

    return view->onSize (newSize);
}

std::vector<ViewRect> PlugFrame::resizeRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Returns a copy, so the caller can inspect it without holding the lock.
    return requests;
}

EditorView::EditorView (Vst::IEditController& controller, FIDString name)
    : plugView (owned (controller.createView (name)))
{
    // A null view from createView ends construction with HostError, so every EditorView object
    // holds a view.
    if (plugView == nullptr)
        throw HostError (std::string ("the edit controller created no view \"") + name + "\"");
}

EditorView::~EditorView()
{
    remove();
}

tresult EditorView::isPlatformTypeSupported (FIDString type) const
{
    return plugView->isPlatformTypeSupported (type);
}

Result<ViewRect> EditorView::size() const
{
    Result<ViewRect> result;
    result.code = plugView->getSize (&result.value);
    return result;
}

tresult EditorView::canResize() const
{
    return plugView->canResize();
}

Result<ViewRect> EditorView::checkSizeConstraint (const ViewRect& proposed) const
{
    Result<ViewRect> result{kResultFalse, proposed};
    result.code = plugView->checkSizeConstraint (&result.value);
    return result;
}

tresult EditorView::attach (void* parent, FIDString type, PlugFrame& frame)
{
    // The frame is set before attached, so the view can already reach it while it attaches. On
    // failure the frame is cleared again and no reference to it is kept.
    plugView->setFrame (&frame);
    const auto code = plugView->attached (parent, type);

    if (code == kResultOk)
        attachedFrame = shared (&frame);
    else
        plugView->setFrame (nullptr);

    return code;
}

tresult EditorView::remove()
{
    // Calling this on a view that was never attached, or was already removed, calls nothing on the
    // view and returns kResultFalse. The destructor therefore does no second removed() after an
    // explicit remove.
    if (attachedFrame == nullptr)
        return kResultFalse;

    const auto code = plugView->removed();
    plugView->setFrame (nullptr);
    attachedFrame = nullptr;
    return code;
}

} // namespace tambro::host
