#include "MidiFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using tambro::render::MidiFileError;
using tambro::render::readMidiFile;
using Bytes = std::vector<std::uint8_t>;

namespace
{
Bytes header (int format, int tracks, int division)
{
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            (std::uint8_t)format,
            0,
            (std::uint8_t)tracks,
            (std::uint8_t) (division >> 8),
            (std::uint8_t)division};
}

Bytes track (const Bytes& events)
{
    const auto n = events.size();
    Bytes chunk{'M',
                'T',
                'r',
                'k',
                (std::uint8_t) (n >> 24),
                (std::uint8_t) (n >> 16),
                (std::uint8_t) (n >> 8),
                (std::uint8_t)n};
    chunk.insert (chunk.end(), events.begin(), events.end());
    return chunk;
}

Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

const Bytes endOfTrack{0x00, 0xff, 0x2f, 0x00};
} // namespace

TEST (MidiFile, ReadsNotesWithRunningStatusAtTheDefaultTempo)
{
    // 96 ticks per quarter at 120 bpm: one tick is 1/192 s.
    const auto file = join ({header (0, 1, 96), track ({0x00, 0x99, 36, 100, // note-on, channel 10
                                                        0x60, 38, 90, // running status, one quarter later
                                                        0x60, 38, 0,  // velocity 0: a note-off
                                                        0x00, 0x89, 36, 64, // explicit note-off
                                                        0x00, 0xff, 0x2f, 0x00})});
    const auto notes = readMidiFile (file);
    ASSERT_EQ (notes.size(), 4u);
    EXPECT_DOUBLE_EQ (notes[0].seconds, 0.0);
    EXPECT_TRUE (notes[0].isNoteOn);
    EXPECT_EQ (notes[0].channel, 9);
    EXPECT_EQ (notes[0].note, 36);
    EXPECT_EQ (notes[0].velocity, 100);
    EXPECT_DOUBLE_EQ (notes[1].seconds, 0.5);
    EXPECT_EQ (notes[1].note, 38);
    EXPECT_DOUBLE_EQ (notes[2].seconds, 1.0);
    EXPECT_FALSE (notes[2].isNoteOn);
    EXPECT_FALSE (notes[3].isNoteOn);
}

TEST (MidiFile, FollowsTempoChangesOfTheFirstTrackInEveryTrack)
{
    // Track 0: tempo 1 s per quarter from tick 0, 0.25 s per quarter from tick 100.
    const auto tempoTrack = track ({0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x64, 0xff, 0x51, 0x03, 0x03,
                                    0xd0, 0x90, 0x00, 0xff, 0x2f, 0x00});
    // Track 1: notes at ticks 50 and 200 (variable-length delta 150 = 0x81 0x16).
    const auto noteTrack = track ({0x32, 0x90, 42, 80, 0x81, 0x16, 0x90, 46, 81, 0x00, 0xff, 0x2f, 0x00});
    const auto notes = readMidiFile (join ({header (1, 2, 100), tempoTrack, noteTrack}));
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_DOUBLE_EQ (notes[0].seconds, 0.5);
    EXPECT_DOUBLE_EQ (notes[1].seconds, 1.0 + 0.25);
}

TEST (MidiFile, ReadsSmpteTimeAndSkipsSysexMetaAndOtherMessages)
{
    // 25 frames per second, 40 ticks per frame: 1 ms per tick.
    const auto file =
        join ({header (0, 1, 0xe728), track ({0x00, 0xf0, 0x03, 0x7e, 0x01, 0xf7, // system exclusive
                                              0x00, 0xb0, 0x07, 0x64,             // controller
                                              0x00, 0xc0, 0x05, // program change (one data byte)
                                              0x00, 0xff, 0x03, 0x02, 'h',  'i', // track name
                                              0x83, 0x74, 0x90, 45,   99,        // 500 ticks later
                                              0x00, 0xff, 0x2f, 0x00})});
    const auto notes = readMidiFile (file);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_DOUBLE_EQ (notes[0].seconds, 0.5);
    EXPECT_EQ (notes[0].note, 45);
}

TEST (MidiFile, RefusesMalformedFilesWithAMessage)
{
    const auto goodTrack = track ({0x00, 0x90, 36, 100, 0x00, 0xff, 0x2f, 0x00});
    auto truncated = join ({header (0, 1, 96), goodTrack});
    truncated.resize (truncated.size() - 3);
    auto hugeTrackLength = join ({header (0, 1, 96), goodTrack});
    hugeTrackLength[18] = 0x7f;

    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"not MIDI", Bytes (64, 'x')},
        {"header only", header (0, 1, 96)},
        {"format 2", join ({header (2, 1, 96), goodTrack})},
        {"no tracks", header (0, 0, 96)},
        {"division zero", join ({header (0, 1, 0), goodTrack})},
        {"truncated track", truncated},
        {"track length past the end", hugeTrackLength},
        {"data byte without status", join ({header (0, 1, 96), track ({0x00, 36, 100})})},
        {"five-byte delta", join ({header (0, 1, 96), track ({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 36, 1})})},
        {"meta length past the end", join ({header (0, 1, 96), track ({0x00, 0xff, 0x01, 0x7f, 'a'})})},
        {"zero tempo", join ({header (0, 1, 96), track ({0x00, 0xff, 0x51, 0x03, 0, 0, 0})})},
        {"status inside a message", join ({header (0, 1, 96), track ({0x00, 0x90, 36, 0x90})})},
        {"note cut short", join ({header (0, 1, 96), track ({0x00, 0x90, 36})})},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_THROW (readMidiFile (bytes), MidiFileError) << what;

    EXPECT_NO_THROW (readMidiFile (join ({header (0, 1, 96), goodTrack})));
    EXPECT_EQ (readMidiFile (join ({header (0, 1, 96), track (endOfTrack)})).size(), 0u);
}
