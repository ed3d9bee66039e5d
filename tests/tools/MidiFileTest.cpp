#include "MidiFile.h"
#include "MidiFileCases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

    EXPECT_EQ (readMidiFile (oneNoteFile()).size(), 1u);
    EXPECT_EQ (readMidiFile (emptyTrackFile()).size(), 0u);
}
