// libFuzzer target: any bytes as a Standard MIDI File for the render tool's reader. The reader
// either refuses the bytes with its error or answers notes in time order with MIDI's ranges of
// channel, note and velocity; anything else stops the run.

#include "MidiFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
bool wellFormed (const tambro::render::MidiNote& note)
{
    return std::isfinite (note.seconds) && note.seconds >= 0.0 && note.channel >= 0 && note.channel < 16 &&
           note.note >= 0 && note.note < 128 && note.velocity >= 0 && note.velocity < 128;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::vector<tambro::render::MidiNote> notes;
    try
    {
        notes = tambro::render::readMidiFile (std::vector<std::uint8_t> (data, data + size));
    }
    catch (const tambro::render::MidiFileError&)
    {
        return 0;
    }

    for (std::size_t i = 0; i < notes.size(); ++i)
        if (!wellFormed (notes[i]) || (i > 0 && notes[i].seconds < notes[i - 1].seconds))
            std::abort();
    return 0;
}
