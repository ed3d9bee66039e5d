/*
 * Tests of the host library's VST3 event and parameter-change helpers. Each test fills a container
 * through the library's own add helpers, then reads it back through the VST3 getters, checking
 * that a refused index gives kInvalidArgument or null and leaves the caller's output untouched.
 * ParamValueQueue is driven by a table of cases, each listing the points added, the index addPoint
 * must report for each, and the sorted queue expected afterwards.
 */
#include "tambro/host/EventList.h"
#include "tambro/host/ParameterChanges.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tambro::host;

// The plug-in side turns a VST3 velocity v back into MIDI as round(v * 127); every MIDI velocity
// must survive the trip.
TEST (Velocity, EveryMidiVelocitySurvivesTheRoundTrip)
{
    // All 128 MIDI velocities, so both ends, 0 and 127, are covered.
    for (int midi = 0; midi <= 127; ++midi)
    {
        const auto velocity = velocityFromMidi (midi);
        EXPECT_GE (velocity, 0.0f);
        EXPECT_LE (velocity, 1.0f);
        // The velocity must sit within half a step of midi/127; for midi 100, velocity * 127 must
        // land in [99.5, 100.5) to round back to 100.
        EXPECT_EQ (static_cast<int> (std::lround (velocity * 127.0f)), midi);
    }
}

TEST (NoteEvents, CarryTheirFieldsInTheMatchingUnionMember)
{
    // The arguments are sample offset, pitch, velocity and channel, as the checks below show;
    // noteId -1 and tuning 0 come from the helper.
    const auto on = noteOn (64, 38, 0.5f, 9);
    EXPECT_EQ (on.type, Event::kNoteOnEvent);
    EXPECT_EQ (on.busIndex, 0);
    EXPECT_EQ (on.sampleOffset, 64);
    EXPECT_EQ (on.noteOn.channel, 9);
    EXPECT_EQ (on.noteOn.pitch, 38);
    EXPECT_EQ (on.noteOn.velocity, 0.5f);
    EXPECT_EQ (on.noteOn.noteId, -1);
    EXPECT_EQ (on.noteOn.tuning, 0.0f);

    // With only offset and pitch given, channel and velocity come out as 0.
    const auto off = noteOff (100, 42);
    EXPECT_EQ (off.type, Event::kNoteOffEvent);
    EXPECT_EQ (off.sampleOffset, 100);
    EXPECT_EQ (off.noteOff.channel, 0);
    EXPECT_EQ (off.noteOff.pitch, 42);
    EXPECT_EQ (off.noteOff.velocity, 0.0f);
    EXPECT_EQ (off.noteOff.noteId, -1);
}

TEST (EventList, HandsOutEventsInOrderAndRefusesIndicesOutside)
{
    EventList list;
    // add and the VST3 addEvent both append, so the two events keep the order they were added in.
    list.add (noteOn (0, 36, 1.0f));
    auto extra = noteOff (10, 36);
    EXPECT_EQ (list.addEvent (extra), kResultOk);
    ASSERT_EQ (list.getEventCount(), 2);

    Event e{};
    ASSERT_EQ (list.getEvent (0, e), kResultOk);
    EXPECT_EQ (e.type, Event::kNoteOnEvent);
    ASSERT_EQ (list.getEvent (1, e), kResultOk);
    EXPECT_EQ (e.type, Event::kNoteOffEvent);
    EXPECT_EQ (e.sampleOffset, 10);

    // Before the start, one past the end and far past it.
    for (const int32 index : {-1, 2, 1000})
    {
        Event untouched{};
        // The sentinel shows that a refused call writes nothing into the caller's event.
        untouched.sampleOffset = 1234;
        EXPECT_EQ (list.getEvent (index, untouched), kInvalidArgument) << index;
        EXPECT_EQ (untouched.sampleOffset, 1234);
    }

    list.clear();
    EXPECT_EQ (list.getEventCount(), 0);
}

struct QueueCase
{
    std::vector<ParamValueQueue::Point> added;
    std::vector<int32> indices;                   // what addPoint reports for each
    std::vector<ParamValueQueue::Point> expected; // the queue afterwards
};

class ParamValueQueueAdd : public ::testing::TestWithParam<QueueCase>
{
};

TEST_P (ParamValueQueueAdd, KeepsPointsSortedAndReplacesEqualOffsets)
{
    const auto& c = GetParam();
    // The queue's id plays no part in these cases.
    ParamValueQueue queue (7);

    for (std::size_t i = 0; i < c.added.size(); ++i)
    {
        int32 index = -1;
        EXPECT_EQ (queue.addPoint (c.added[i].sampleOffset, c.added[i].value, index), kResultOk);
        EXPECT_EQ (index, c.indices[i]) << "point " << i;
    }

    ASSERT_EQ (queue.getPointCount(), static_cast<int32> (c.expected.size()));

    for (std::size_t i = 0; i < c.expected.size(); ++i)
    {
        int32 offset = -1;
        ParamValue value = -1.0;
        EXPECT_EQ (queue.getPoint (static_cast<int32> (i), offset, value), kResultOk);
        EXPECT_EQ (offset, c.expected[i].sampleOffset) << "point " << i;
        EXPECT_EQ (value, c.expected[i].value) << "point " << i;
    }
}

// In the second case each point lands at its sorted place: 10 at 0, then 0 before it at 0, then 5
// between them at 1. The third case shows that an equal offset replaces the value without adding a
// point. In the fourth, the second point at 8 replaces the first at index 1, and 4 is then
// inserted at index 1.
INSTANTIATE_TEST_SUITE_P (
    Cases, ParamValueQueueAdd,
    ::testing::Values (
        QueueCase{{{0, 0.1}, {10, 0.2}}, {0, 1}, {{0, 0.1}, {10, 0.2}}},
        QueueCase{{{10, 0.1}, {0, 0.2}, {5, 0.3}}, {0, 0, 1}, {{0, 0.2}, {5, 0.3}, {10, 0.1}}},
        QueueCase{{{3, 0.1}, {3, 0.9}}, {0, 0}, {{3, 0.9}}},
        QueueCase{{{0, 0.0}, {8, 0.5}, {8, 0.25}, {4, 1.0}}, {0, 1, 1, 1}, {{0, 0.0}, {4, 1.0}, {8, 0.25}}}));

TEST (ParamValueQueue, RefusesPointsOutsideAndReportsItsId)
{
    ParamValueQueue queue (0x5B50EC4B);
    int32 index = 0;
    queue.addPoint (0, 0.5, index);
    EXPECT_EQ (queue.getParameterId(), 0x5B50EC4Bu);

    // With one point in the queue, index 1 already lies outside.
    for (const int32 outside : {-1, 1, 50})
    {
        int32 offset = 111;
        ParamValue value = 0.75;
        EXPECT_EQ (queue.getPoint (outside, offset, value), kInvalidArgument);
        EXPECT_EQ (offset, 111);
        EXPECT_EQ (value, 0.75);
    }
}

TEST (ParameterChanges, KeepsOneQueuePerParameterInFirstAddedOrder)
{
    ParameterChanges changes;
    // Id 20 is added first, so it gets queue 0; its second point joins that queue instead of
    // opening a third one.
    changes.add (20, 0, 0.1);
    changes.add (10, 5, 0.2);
    changes.add (20, 7, 0.3);
    ASSERT_EQ (changes.getParameterCount(), 2);
    EXPECT_EQ (changes.getParameterData (0)->getParameterId(), 20u);
    EXPECT_EQ (changes.getParameterData (1)->getParameterId(), 10u);
    EXPECT_EQ (changes.getParameterData (0)->getPointCount(), 2);
    EXPECT_EQ (changes.getParameterData (-1), nullptr);
    EXPECT_EQ (changes.getParameterData (2), nullptr);

    int32 index = -1;
    // Asking for an id that already has a queue hands back that queue and its index instead of
    // adding one.
    EXPECT_EQ (changes.addParameterData (10, index), changes.getParameterData (1));
    EXPECT_EQ (index, 1);
    auto* added = changes.addParameterData (30, index);
    EXPECT_EQ (index, 2);
    EXPECT_EQ (added->getParameterId(), 30u);
    EXPECT_EQ (added->getPointCount(), 0);

    // The library's own accessors see the same three queues in the same order as the VST3 getters.
    ASSERT_EQ (changes.queueCount(), 3u);
    EXPECT_EQ (changes.queue (0).parameterId(), 20u);
    EXPECT_EQ (changes.queue (0).points().size(), 2u);
    EXPECT_EQ (changes.queue (2).parameterId(), 30u);

    ASSERT_NE (changes.find (10), nullptr);
    EXPECT_EQ (changes.find (10)->points().size(), 1u);
    EXPECT_EQ (changes.find (99), nullptr);

    changes.clear();
    EXPECT_EQ (changes.getParameterCount(), 0);
}

} // namespace
