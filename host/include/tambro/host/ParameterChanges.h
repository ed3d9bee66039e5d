#pragma once

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <memory>
#include <vector>

namespace tambro::host
{

// One parameter's value changes within a block: points of (sample offset, normalised value),
// kept sorted by offset. Adding a point at an offset that already has one replaces its value.
class ParamValueQueue
    : public Steinberg::U::ImplementsNonDestroyable<Steinberg::U::Directly<Steinberg::Vst::IParamValueQueue>>
{
public:
    struct Point
    {
        Steinberg::int32 sampleOffset;
        Steinberg::Vst::ParamValue value;
    };

    explicit ParamValueQueue (Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID parameterId() const { return id; }
    const std::vector<Point>& points() const { return pointList; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
    Steinberg::int32 PLUGIN_API getPointCount() override;
    // An index outside the queue answers kInvalidArgument and leaves the outputs alone.
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override;

private:
    Steinberg::Vst::ParamID id;
    std::vector<Point> pointList;
};

// The parameter changes of one block: one queue per parameter, in the order the parameters were
// first added. Serves as the input list the host fills and as the output list the plug-in fills
// (addParameterData returns the existing queue of a parameter id). Owned by the host.
class ParameterChanges
    : public Steinberg::U::ImplementsNonDestroyable<Steinberg::U::Directly<Steinberg::Vst::IParameterChanges>>
{
public:
    // Adds a point to the queue of `id`, creating the queue if needed.
    void add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);
    void clear() { queues.clear(); }

    // Read access for the host: the queues in order, and the queue of `id` (or null).
    std::size_t queueCount() const { return queues.size(); }
    const ParamValueQueue& queue (std::size_t index) const { return *queues.at (index); }
    const ParamValueQueue* find (Steinberg::Vst::ParamID id) const;

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    // Null for an index outside the list.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

} // namespace tambro::host
