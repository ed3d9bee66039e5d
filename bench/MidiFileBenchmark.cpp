// Measures the render tool's MIDI reader on files that grow in two ways: n tempo changes followed
// by n notes in another track, and n notes at one tick. Google Benchmark fits the time to n
// (BigO): the reader's cost should grow in proportion to the file's size.
#include "MidiFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

void appendTrack (Bytes& file, const Bytes& events)
{
    const auto n = events.size() + 4;
    file.insert (file.end(), {'M', 'T', 'r', 'k', (std::uint8_t) (n >> 24), (std::uint8_t) (n >> 16),
                              (std::uint8_t) (n >> 8), (std::uint8_t)n});
    file.insert (file.end(), events.begin(), events.end());
    file.insert (file.end(), {0x00, 0xff, 0x2f, 0x00});
}

// Format 1, 30000 ticks per quarter: in track 0 a tempo change on each of the first `tempoChanges`
// ticks, in track 1 a note-on on each of the first `notes` ticks (or all at tick 0).
Bytes midiFile (int tempoChanges, int notes, bool notesAtOneTick)
{
    Bytes tempo, noteEvents{0x00, 0x99, 36, 100};
    for (int i = 0; i < tempoChanges; ++i)
        tempo.insert (tempo.end(), {0x01, 0xff, 0x51, 0x03, 0x07, (std::uint8_t) (0xa1 + (i & 1)), 0x20});
    for (int i = 1; i < notes; ++i)
        noteEvents.insert (noteEvents.end(), {(std::uint8_t) (notesAtOneTick ? 0 : 1), 36, 100});

    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x75, 0x30};
    appendTrack (file, tempo);
    appendTrack (file, noteEvents);
    return file;
}

void readFile (benchmark::State& state, const Bytes& file)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (tambro::render::readMidiFile (file));
    state.SetComplexityN (state.range (0));
    state.SetBytesProcessed ((std::int64_t)state.iterations() * (std::int64_t)file.size());
}

void tempoChangesAndNotes (benchmark::State& state)
{
    const auto n = (int)state.range (0);
    readFile (state, midiFile (n, n, false));
}

void notesAtOneTick (benchmark::State& state)
{
    readFile (state, midiFile (0, (int)state.range (0), true));
}
} // namespace

BENCHMARK (tempoChangesAndNotes)->RangeMultiplier (8)->Range (1 << 10, 1 << 20)->Complexity();
BENCHMARK (notesAtOneTick)->RangeMultiplier (8)->Range (1 << 10, 1 << 20)->Complexity();
BENCHMARK_MAIN();
