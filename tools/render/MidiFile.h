#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tambro::render
{
// A note event of a Standard MIDI File, at its time in seconds from the start.
struct MidiNote
{
    double seconds;
    bool isNoteOn; // a note-on with velocity 0 counts as a note-off
    int channel;   // 0 to 15
    int note;
    int velocity;
};

struct MidiFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Reads the note events of a Standard MIDI File (format 0 or 1, metrical or SMPTE time division),
// following the tempo map of all tracks, in time order (events at the same time keep the order of
// their tracks). Everything else in the file is skipped. Throws MidiFileError with a one-line
// description for anything that is not a well-formed file.
std::vector<MidiNote> readMidiFile (const std::vector<std::uint8_t>& bytes);
} // namespace tambro::render
