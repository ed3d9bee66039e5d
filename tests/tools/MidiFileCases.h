#pragma once

// Standard MIDI Files built byte by byte for the reader's tests and for its fuzz target's seeds:
// well-formed files whose notes the tests check, and malformed files with a part of the error
// line each must get.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tambro::render::cases
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes header (int format, int tracks, int division)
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

inline Bytes track (const Bytes& events)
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

inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

inline const Bytes endOfTrack{0x00, 0xff, 0x2f, 0x00};

// 96 ticks per quarter at the default 120 bpm (one tick is 1/192 s): a note-on on channel 10 at
// 0 s, a running-status note-on at 0.5 s, a note-off by velocity 0 at 1 s and an explicit note-off.
inline Bytes runningStatusFile()
{
    return join ({header (0, 1, 96), track ({0x00, 0x99, 36, 100, 0x60, 38, 90, 0x60, 38, 0, 0x00, 0x89, 36,
                                             64, 0x00, 0xff, 0x2f, 0x00})});
}

// Track 0: tempo 1 s per quarter from tick 0, 0.25 s per quarter from tick 100 (100 ticks per
// quarter). Track 1: notes at ticks 50 and 200 (variable-length delta 150 = 0x81 0x16), that is
// at 0.5 s and 1.25 s.
inline Bytes tempoChangesFile()
{
    const auto tempoTrack = track ({0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x64, 0xff, 0x51, 0x03, 0x03,
                                    0xd0, 0x90, 0x00, 0xff, 0x2f, 0x00});
    const auto noteTrack = track ({0x32, 0x90, 42, 80, 0x81, 0x16, 0x90, 46, 81, 0x00, 0xff, 0x2f, 0x00});
    return join ({header (1, 2, 100), tempoTrack, noteTrack});
}

// 25 frames per second, 200 ticks per frame (0.2 ms per tick): a system-exclusive event, a
// controller, a program change, a track name, a tempo event (which SMPTE time ignores), then note 45
// at 0.5 s.
inline Bytes smpteFile()
{
    return join ({header (0, 1, 0xe7c8), track ({0x00, 0xf0, 0x03, 0x7e, 0x01, 0xf7,       // system exclusive
                                                 0x00, 0xb0, 0x07, 0x64,                   // controller
                                                 0x00, 0xc0, 0x05,                         // program change
                                                 0x00, 0xff, 0x03, 0x02, 'h',  'i',        // track name
                                                 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, // 1 s a quarter
                                                 0x93, 0x44, 0x90, 45,   99,               // 2500 ticks later
                                                 0x00, 0xff, 0x2f, 0x00})});
}

// A header six bytes longer than it must be, a chunk of an unknown kind before the tracks, channel
// pressure and pitch bend before note 40 in track 0, a note after track 0's end-of-track event (not
// read), and notes 41 (at the same tick as note 40) and 42 (at 0.5 s) in track 1.
inline Bytes extrasToSkipFile()
{
    const Bytes longHeader{'M', 'T', 'h', 'd', 0,    0,    0,    12,   0,    1,
                           0,   2,   0,   96,  0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const Bytes unknownChunk{'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0xff, 0xff};
    const auto first = track ({0x00, 0xd0, 0x40,       // channel pressure
                               0x00, 0xe0, 0x00, 0x40, // pitch bend
                               0x00, 0x90, 40, 100, 0x00, 0xff, 0x2f, 0x00, 0x00, 0x90, 43, 100});
    const auto second = track ({0x00, 0x90, 41, 100, 0x60, 0x90, 42, 100, 0x00, 0xff, 0x2f, 0x00});
    return join ({longHeader, unknownChunk, first, second});
}

inline Bytes oneNoteTrack()
{
    return track ({0x00, 0x90, 36, 100, 0x00, 0xff, 0x2f, 0x00});
}

inline Bytes oneNoteFile()
{
    return join ({header (0, 1, 96), oneNoteTrack()});
}

inline Bytes emptyTrackFile()
{
    return join ({header (0, 1, 96), track (endOfTrack)});
}

struct NamedFile
{
    const char* name;
    Bytes bytes;
};

inline std::vector<NamedFile> wellFormedFiles()
{
    return {{"running-status", runningStatusFile()},
            {"tempo-changes", tempoChangesFile()},
            {"smpte", smpteFile()},
            {"extras-to-skip", extrasToSkipFile()},
            {"one-note", oneNoteFile()},
            {"empty-track", emptyTrackFile()}};
}

struct MalformedFile
{
    const char* name;
    Bytes bytes;
    const char* message; // a part of the error's one line
};

inline std::vector<MalformedFile> malformedFiles()
{
    auto truncated = oneNoteFile();
    truncated.resize (truncated.size() - 3);
    auto hugeTrackLength = oneNoteFile();
    hugeTrackLength[18] = 0x7f;

    return {
        {"empty", {}, "not a Standard MIDI File"},
        {"not-midi", Bytes (64, 'x'), "not a Standard MIDI File"},
        {"header-only", header (0, 1, 96), "ends before track 0"},
        {"format-2", join ({header (2, 1, 96), oneNoteTrack()}), "format 2 is not supported"},
        {"no-tracks", header (0, 0, 96), "without tracks"},
        {"division-zero", join ({header (0, 1, 0), oneNoteTrack()}), "time division of zero"},
        {"truncated-track", truncated, "runs past the end"},
        {"track-length-past-the-end", hugeTrackLength, "runs past the end"},
        {"data-byte-without-status", join ({header (0, 1, 96), track ({0x00, 36, 100})}),
         "without a status byte"},
        {"five-byte-delta", join ({header (0, 1, 96), track ({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 36, 1})}),
         "longer than four bytes"},
        {"meta-length-past-the-end", join ({header (0, 1, 96), track ({0x00, 0xff, 0x01, 0x7f, 'a'})}),
         "runs past the end"},
        {"zero-tempo", join ({header (0, 1, 96), track ({0x00, 0xff, 0x51, 0x03, 0, 0, 0})}),
         "tempo of zero"},
        {"status-inside-a-message", join ({header (0, 1, 96), track ({0x00, 0x90, 36, 0x90})}),
         "status byte inside"},
        {"note-cut-short", join ({header (0, 1, 96), track ({0x00, 0x90, 36})}), "end of data in a channel"},
        {"track-ends-after-a-delta-time", join ({header (0, 1, 0x01e0), track ({0x00})}),
         "end of data in an event"},
        {"running-status-after-a-meta-event",
         join ({header (0, 1, 96), track ({0x00, 0x90, 36, 100, 0x00, 0xff, 0x01, 0x00, 0x00, 38, 100})}),
         "without a status byte"},
        {"running-status-after-a-system-exclusive-event",
         join ({header (0, 1, 96), track ({0x00, 0x90, 36, 100, 0x00, 0xf0, 0x01, 0xf7, 0x00, 38, 100})}),
         "without a status byte"},
        {"system-common-message", join ({header (0, 1, 96), track ({0x00, 0xf2, 0x01, 0x02})}),
         "unsupported status byte"},
        {"status-as-a-note-number", join ({header (0, 1, 96), track ({0x00, 0x90, 0x99, 36})}),
         "status byte inside"},
        {"header-length-five",
         join ({Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 0, 96}, oneNoteTrack()}),
         "header too short"},
        {"second-track-cut-short",
         join ({header (0, 2, 96), oneNoteTrack(), Bytes{'M', 'T', 'r', 'k', 0, 0}}), "ends before track 1"},
    };
}
} // namespace tambro::render::cases
