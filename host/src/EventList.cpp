/*
 * Builds VST3 note events and keeps them in an in-memory IEventList that a processor reads by
 * index. noteOn and noteOff fill only the fields of their own kind on a zeroed Event and set
 * noteId to -1.
 */
#include "tambro/host/EventList.h"

namespace tambro::host
{

using namespace Steinberg;
using Steinberg::Vst::Event;

float velocityFromMidi (int midiVelocity)
{
    // Maps a MIDI velocity of 0..127 onto 0..1: 127 gives 1.0 and 64 gives about 0.504. There is
    // no clamping, so 200 gives about 1.57.
    return static_cast<float> (midiVelocity) / 127.0f;
}

Event noteOn (int32 sampleOffset, int16 pitch, float velocity, int16 channel)
{
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    return e;
}

Event noteOff (int32 sampleOffset, int16 pitch, float velocity, int16 channel)
{
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    return e;
}

int32 PLUGIN_API EventList::getEventCount()
{
    return static_cast<int32> (events.size());
}

tresult PLUGIN_API EventList::getEvent (int32 index, Event& e)
{
    // An out-of-range index returns kInvalidArgument and leaves `e` untouched.
    if (index < 0 || static_cast<std::size_t> (index) >= events.size())
        return kInvalidArgument;

    e = events[static_cast<std::size_t> (index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Event& e)
{
    // Events are kept in the order they were added, with no sorting by sampleOffset.
    events.push_back (e);
    return kResultOk;
}

} // namespace tambro::host
