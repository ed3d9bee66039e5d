#pragma once

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/vst/ivstevents.h>

#include <vector>

namespace tambro::host
{

// A VST3 note velocity (0 to 1) for a MIDI velocity of 0 to 127: velocity / 127, which the
// plug-in side turns back into the same MIDI value.
float velocityFromMidi (int midiVelocity);

// Note events for event bus 0. `velocity` is VST3's float velocity (see velocityFromMidi);
// the note id is -1 (none), tuning 0.
Steinberg::Vst::Event noteOn (Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity,
                              Steinberg::int16 channel = 0);
Steinberg::Vst::Event noteOff (Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity = 0.0f,
                               Steinberg::int16 channel = 0);

// The event list of one block, in the order the events were added (a host adds them in time
// order). getEvent with an index outside the list answers kInvalidArgument; addEvent appends,
// so the plug-in can also use it as an output list. Owned by the host.
class EventList
    : public Steinberg::U::ImplementsNonDestroyable<Steinberg::U::Directly<Steinberg::Vst::IEventList>>
{
public:
    void add (const Steinberg::Vst::Event& event) { events.push_back (event); }
    void clear() { events.clear(); }
    const std::vector<Steinberg::Vst::Event>& all() const { return events; }

    Steinberg::int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

private:
    std::vector<Steinberg::Vst::Event> events;
};

} // namespace tambro::host
