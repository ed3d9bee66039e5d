/*
 * Checks that readMidiFile turns MIDI file bytes, built with the helpers of MidiFileCases, into
 * note events with their times in seconds. The tests cover running status, tempo changes, SMPTE
 * time, the chunks and messages that are skipped, malformed files and delta times of one to four
 * bytes. A malformed file must throw MidiFileError, and its message must hold the expected text.
 */
#include "MidiFile.h"
#include "MidiFileCases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using tambro::render::MidiFileError;
using tambro::render::readMidiFile;
using namespace tambro::render::cases;

TEST (MidiFile, ReadsNotesWithRunningStatusAtTheDefaultTempo)
{
    const auto notes = readMidiFile (runningStatusFile());
    ASSERT_EQ (notes.size(), 4u);
    EXPECT_DOUBLE_EQ (notes[0].seconds, 0.0);
    EXPECT_TRUE (notes[0].isNoteOn);
    EXPECT_EQ (notes[0].channel, 9);
    EXPECT_EQ (notes[0].note, 36);
    EXPECT_EQ (notes[0].velocity, 100);
    // With no tempo event the tempo is 120 bpm, so a quarter note lasts 0.5 s.
    EXPECT_DOUBLE_EQ (notes[1].seconds, 0.5);
    EXPECT_EQ (notes[1].note, 38);
    EXPECT_DOUBLE_EQ (notes[2].seconds, 1.0);
    EXPECT_FALSE (notes[2].isNoteOn);
    EXPECT_FALSE (notes[3].isNoteOn);
}

TEST (MidiFile, FollowsTempoChangesOfTheFirstTrackInEveryTrack)
{
    const auto notes = readMidiFile (tempoChangesFile());
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_DOUBLE_EQ (notes[0].seconds, 0.5);
    EXPECT_DOUBLE_EQ (notes[1].seconds, 1.0 + 0.25);
}

TEST (MidiFile, ReadsSmpteTimeAndSkipsSysexMetaAndOtherMessages)
{
    const auto notes = readMidiFile (smpteFile());
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_DOUBLE_EQ (notes[0].seconds, 0.5);
    EXPECT_EQ (notes[0].note, 45);
}

TEST (MidiFile, SkipsUnknownChunksExtraHeaderBytesOtherMessagesAndWhatFollowsTheEndOfATrack)
{
    const auto notes = readMidiFile (extrasToSkipFile());
    ASSERT_EQ (notes.size(), 3u);
    const int expectedNotes[] = {40, 41, 42}; // of one tick, track 0's note comes first
    const double expectedSeconds[] = {0.0, 0.0, 0.5};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (notes[i].note, expectedNotes[i]) << i;
        EXPECT_DOUBLE_EQ (notes[i].seconds, expectedSeconds[i]) << i;
    }
}

TEST (MidiFile, RefusesMalformedFilesWithAMessage)
{
    // A case that reads without throwing is recorded as a failure, and the loop goes on to the
    // next case.
    for (const auto& c : malformedFiles())
    {
        try
        {
            readMidiFile (c.bytes);
            ADD_FAILURE() << c.name << ": read without an error";
        }
        catch (const MidiFileError& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }

    // The smallest well-formed files must still read: an empty track gives no notes rather than an
    // error.
    EXPECT_EQ (readMidiFile (oneNoteFile()).size(), 1u);
    EXPECT_EQ (readMidiFile (emptyTrackFile()).size(), 0u);
}

// A delta time of one to four bytes of seven bits each, read at its tick: 1000 ticks a second
// (25 frames of 40 ticks).
TEST (MidiFile, ReadsDeltaTimesOfOneToFourBytes)
{
    // Each byte with its top bit set carries on to the next one, seven bits at a time: 0x81 0x00
    // is 1 * 128 + 0 = 128.
    const std::pair<Bytes, std::uint32_t> deltas[] = {
        {{0x00}, 0},
        {{0x7f}, 127},
        {{0x81, 0x00}, 128},
        {{0xff, 0x7f}, 16383},
        {{0x81, 0x80, 0x00}, 16384},
        {{0xff, 0xff, 0x7f}, 2097151},
        {{0x81, 0x80, 0x80, 0x00}, 2097152},
        {{0xff, 0xff, 0xff, 0x7f}, 268435455},
    };
    for (const auto& [delta, ticks] : deltas)
    {
        // In the division 0xe728, 0xe7 is -25 as a signed byte and 0x28 is 40. 0x99 is a note-on
        // on channel index 9.
        const auto notes = readMidiFile (
            join ({header (0, 1, 0xe728), track (join ({delta, {0x99, 36, 100}, endOfTrack}))}));
        ASSERT_EQ (notes.size(), 1u) << ticks;
        // The tolerance grows with the tick count, so large times are compared relatively.
        EXPECT_NEAR (notes[0].seconds, ticks / 1000.0, 1.0e-9 * ticks) << ticks;
    }
}

// SMPTE time at each frame rate: frame 300 of 100 ticks is 300 frames in. Code 29 is 30 drop-frame,
// which runs at 30000/1001 frames a second.
TEST (MidiFile, TimesSmpteTicksAtTheirFrameRates)
{
    const std::pair<int, double> rates[] = {{24, 24.0}, {25, 25.0}, {29, 30000.0 / 1001.0}, {30, 30.0}};
    for (const auto& [code, framesPerSecond] : rates)
    {
        // Code 25 gives 231 << 8, so the high byte reads as -25 and the low byte as 100 ticks a
        // frame.
        const int division = ((256 - code) << 8) | 100;
        // 30000 ticks: 0x81 0xea 0x30.
        const auto notes = readMidiFile (
            join ({header (0, 1, division), track (join ({{0x81, 0xea, 0x30, 0x99, 36, 100}, endOfTrack}))}));
        ASSERT_EQ (notes.size(), 1u) << code;
        // For code 29 the expected time is 300 / (30000 / 1001) = 10.01 s.
        EXPECT_NEAR (notes[0].seconds, 300.0 / framesPerSecond, 1.0e-9) << code;
    }
}
