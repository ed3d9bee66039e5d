/*
 * Parameter changes for one process call, kept in memory. ParameterChanges holds one
 * ParamValueQueue per parameter id, in the order the ids first appear. Each queue keeps its points
 * sorted by sample offset, with at most one point per offset. The host writes through add and the
 * plug-in through addParameterData and addPoint, both into the same queues.
 */
#include "tambro/host/ParameterChanges.h"

#include <algorithm>

namespace tambro::host
{

using namespace Steinberg;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

ParamValueQueue::ParamValueQueue (ParamID parameter)
    : id (parameter)
{
}

ParamID PLUGIN_API ParamValueQueue::getParameterId()
{
    return id;
}

int32 PLUGIN_API ParamValueQueue::getPointCount()
{
    return static_cast<int32> (pointList.size());
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || static_cast<std::size_t> (index) >= pointList.size())
        return kInvalidArgument;

    const auto& point = pointList[static_cast<std::size_t> (index)];
    sampleOffset = point.sampleOffset;
    value = point.value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
    // lower_bound finds the first point at or after the offset, which keeps the list sorted. With
    // points at 0, 32 and 64, adding at 32 replaces the value at index 1, while adding at 40
    // inserts at index 2 and moves 64 to index 3.
    const auto position =
        std::lower_bound (pointList.begin(), pointList.end(), sampleOffset,
                          [] (const Point& p, int32 offset) { return p.sampleOffset < offset; });
    // The index reported is the point's position after the insert; points behind it move up by
    // one.
    index = static_cast<int32> (std::distance (pointList.begin(), position));

    if (position != pointList.end() && position->sampleOffset == sampleOffset)
        position->value = value;
    else
        pointList.insert (position, Point{sampleOffset, value});

    return kResultOk;
}

void ParameterChanges::add (ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 queueIndex = 0;
    int32 pointIndex = 0;
    // add has no use for the two indexes it gets back.
    addParameterData (id, queueIndex)->addPoint (sampleOffset, value, pointIndex);
}

const ParamValueQueue* ParameterChanges::find (ParamID id) const
{
    // A linear search; it gives null when no queue holds this id.
    for (const auto& queue : queues)
        if (queue->parameterId() == id)
            return queue.get();

    return nullptr;
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return static_cast<int32> (queues.size());
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    // An out-of-range index gives null.
    if (index < 0 || static_cast<std::size_t> (index) >= queues.size())
        return nullptr;

    return queues[static_cast<std::size_t> (index)].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
    // Asking again for an id that has a queue returns that queue and its index instead of adding a
    // second one, so each id has one queue.
    for (std::size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->parameterId() == id)
        {
            index = static_cast<int32> (i);
            return queues[i].get();
        }
    }

    index = static_cast<int32> (queues.size());
    queues.push_back (std::make_unique<ParamValueQueue> (id));
    return queues.back().get();
}

} // namespace tambro::host
