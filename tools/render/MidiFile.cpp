/*
 * Turns the bytes of a Standard MIDI File into note events timed in seconds. ByteReader walks
 * bounds-checked over the bytes and hands out sub-readers for the header and each chunk. readTrack
 * turns one MTrk chunk into note events counted in ticks and collects its tempo changes.
 * readMidiFile then sorts both lists by tick, so TempoWalk can convert every tick to seconds in a
 * single pass. Any malformed byte throws MidiFileError at the point where it is read.
 */
#include "MidiFile.h"

#include <algorithm>
#include <string>

namespace tambro::render
{
namespace
{
constexpr double defaultMicrosecondsPerQuarter = 500000.0; // 120 beats per minute

// Reads the range [next, last) without owning it: the bytes must outlive the reader and every
// reader that take() hands out.
class ByteReader
{
public:
    ByteReader (const std::uint8_t* begin, const std::uint8_t* end)
        : next (begin)
        , last (end)
    {
    }

    bool atEnd() const { return next == last; }
    std::size_t remaining() const { return (std::size_t) (last - next); }

    std::uint8_t byte (const char* what)
    {
        // peek throws at the end, so next never moves past last.
        const auto b = peek (what);
        ++next;
        return b;
    }

    std::uint8_t peek (const char* what) const
    {
        if (atEnd())
            throw MidiFileError (std::string ("unexpected end of data in ") + what);
        return *next;
    }

    std::uint32_t bigEndian (int numBytes, const char* what)
    {
        // Example: bytes 00 00 01 E0 with numBytes 4 give 480.
        std::uint32_t value = 0;
        for (int i = 0; i < numBytes; ++i)
            value = (value << 8) | byte (what);
        return value;
    }

    // A variable-length quantity: at most four bytes of seven bits each.
    std::uint32_t variableLength (const char* what)
    {
        // Example: 0x81 0x00 gives (1 << 7) | 0 = 128. Four bytes that all have their high bit set
        // throw, so the largest value is 0x0fffffff.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto b = byte (what);
            value = (value << 7) | (b & 0x7fu);
            if ((b & 0x80u) == 0)
                return value;
        }
        throw MidiFileError (std::string ("variable-length number longer than four bytes in ") + what);
    }

    ByteReader take (std::size_t numBytes, const char* what)
    {
        // The size is checked before any pointer arithmetic. The parent skips the whole part
        // whether or not the part is read to its end.
        if (numBytes > remaining())
            throw MidiFileError (std::string (what) + " runs past the end of the file");
        ByteReader part (next, next + numBytes);
        next += numBytes;
        return part;
    }

private:
    const std::uint8_t* next;
    const std::uint8_t* last;
};

struct TempoChange
{
    std::uint64_t tick;
    double microsecondsPerQuarter;
};

// Sixteen bytes a note: a file may hold millions.
struct TimedNote
{
    std::uint64_t tick;
    std::uint16_t track; // a file has at most 65535 tracks
    bool isNoteOn;
    std::uint8_t channel, note, velocity;
};

// Payload size of a channel message by its status byte (the status byte not counted).
int channelMessageDataBytes (std::uint8_t status)
{
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte; the other kinds from
    // 0x80 to 0xE0 carry two.
    const auto kind = status & 0xf0u;
    return (kind == 0xc0u || kind == 0xd0u) ? 1 : 2;
}

void readTrack (ByteReader track, int trackIndex, std::vector<TimedNote>& notes,
                std::vector<TempoChange>& tempoChanges)
{
    // Ticks are absolute from the start of the track; deltas of at most 0x0fffffff add up in 64
    // bits.
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;

    while (!track.atEnd())
    {
        tick += track.variableLength ("an event's delta time");
        std::uint8_t status = track.peek ("an event");

        // Running status: a data byte here repeats the previous status. It was only peeked, so it
        // is read below as the message's first data byte.
        if (status < 0x80)
        {
            if (runningStatus == 0)
                throw MidiFileError ("data byte without a status byte in track " +
                                     std::to_string (trackIndex));
            status = runningStatus;
        }
        else
        {
            // The status byte is consumed only when it is actually present.
            track.byte ("an event");
        }

        if (status == 0xff)
        {
            const auto type = track.byte ("a meta event");
            const auto length = track.variableLength ("a meta event's length");
            // The whole payload is taken for every meta type, so reading resumes after it. A tempo
            // is read only when its length is exactly 3.
            auto payload = track.take (length, "a meta event");
            if (type == 0x51 && length == 3)
            {
                const auto microseconds = payload.bigEndian (3, "a tempo event");
                if (microseconds == 0)
                    throw MidiFileError ("tempo of zero microseconds per quarter note");
                tempoChanges.push_back ({tick, (double)microseconds});
            }
            // End of track: any bytes after it in the chunk are ignored.
            if (type == 0x2f)
                return;
            // Meta and system-exclusive events cancel running status, so a data byte right after
            // one of them throws.
            runningStatus = 0;
            continue;
        }

        if (status == 0xf0 || status == 0xf7)
        {
            track.take (track.variableLength ("a system-exclusive event's length"),
                        "a system-exclusive event");
            runningStatus = 0;
            continue;
        }

        // The other system statuses are refused, because their lengths are not handled.
        if (status >= 0xf0)
            throw MidiFileError ("unsupported status byte in track " + std::to_string (trackIndex));

        runningStatus = status;
        const int dataBytes = channelMessageDataBytes (status);
        const auto first = track.byte ("a channel message");
        const auto second = dataBytes == 2 ? track.byte ("a channel message") : std::uint8_t (0);
        // A byte with its high bit set where data should be means the message is malformed.
        if ((first | second) & 0x80u)
            throw MidiFileError ("status byte inside a channel message in track " +
                                 std::to_string (trackIndex));

        const auto kind = status & 0xf0u;
        // A note-on with velocity 0 becomes a note-off; other channel messages are consumed and
        // dropped.
        if (kind == 0x90u || kind == 0x80u)
            notes.push_back ({tick, (std::uint16_t)trackIndex, kind == 0x90u && second != 0,
                              (std::uint8_t) (status & 0x0fu), first, second});
    }
}

// The length of a tick of SMPTE time. Code 29 is 30 drop-frame, which runs at 30000/1001 frames a
// second; the other codes count whole frames a second.
double secondsPerSmpteTick (int framesPerSecondCode, int ticksPerFrame)
{
    // Example: code 25 with 40 ticks per frame gives 0.001 s; code 29 with 40 gives 1001 /
    // 1200000, about 0.000834 s.
    if (framesPerSecondCode == 29)
        return 1001.0 / (30000.0 * ticksPerFrame);
    return 1.0 / (framesPerSecondCode * ticksPerFrame);
}

// Seconds from the start of the file at ticks asked for in rising order: one walk along the tempo
// changes (sorted by tick; of several at one tick the last counts), whatever the number of ticks.
class TempoWalk
{
public:
    TempoWalk (const std::vector<TempoChange>& changes, double initialTempo, double secondsPerTickAtUnitTempo)
        : next (changes.begin())
        , end (changes.end())
        , tempo (initialTempo)
        , scale (secondsPerTickAtUnitTempo)
    {
    }

    double seconds (std::uint64_t tick)
    {
        // Applies the changes before this tick. A change at exactly this tick waits, since the old
        // tempo still covers the segment up to it. Several changes at one tick add zero time each,
        // leaving the last one's tempo. Ticks must not fall, or tick - segmentStart wraps.
        for (; next != end && next->tick < tick; ++next)
        {
            elapsed += (double)(next->tick - segmentStart) * tempo * scale;
            segmentStart = next->tick;
            tempo = next->microsecondsPerQuarter;
        }
        // Example: division 480 at 500000 µs gives scale 1e-6 / 480, so tick 960 is 1.0 s.
        return elapsed + (double)(tick - segmentStart) * tempo * scale;
    }

private:
    std::vector<TempoChange>::const_iterator next, end;
    double tempo, scale;
    double elapsed = 0.0;
    std::uint64_t segmentStart = 0;
};
} // namespace

std::vector<MidiNote> readMidiFile (const std::vector<std::uint8_t>& bytes)
{
    ByteReader file (bytes.data(), bytes.data() + bytes.size());
    // 14 bytes is the chunk head (8) plus the six header fields; shorter input gets the "not a
    // MIDI file" message.
    if (bytes.size() < 14 || file.bigEndian (4, "the header") != 0x4d546864) // "MThd"
        throw MidiFileError ("not a Standard MIDI File (no MThd header)");

    const auto headerLength = file.bigEndian (4, "the header");
    if (headerLength < 6)
        throw MidiFileError ("MIDI header too short");
    // A header longer than 6 bytes is taken whole, so its extra bytes are skipped.
    auto header = file.take (headerLength, "the MIDI header");
    const auto format = header.bigEndian (2, "the header");
    const auto numTracks = header.bigEndian (2, "the header");
    const auto division = header.bigEndian (2, "the header");

    if (format > 1)
        throw MidiFileError ("MIDI file format " + std::to_string (format) +
                             " is not supported (only 0 and 1)");
    if (numTracks == 0)
        throw MidiFileError ("MIDI file without tracks");
    if (division == 0)
        throw MidiFileError ("MIDI file with a time division of zero");

    std::vector<TimedNote> notes;
    std::vector<TempoChange> tempoChanges;
    for (int trackIndex = 0; trackIndex < (int)numTracks; ++trackIndex)
    {
        if (file.remaining() < 8)
            throw MidiFileError ("MIDI file ends before track " + std::to_string (trackIndex));
        const auto chunkType = file.bigEndian (4, "a chunk");
        const auto chunkLength = file.bigEndian (4, "a chunk");
        auto chunk = file.take (chunkLength, "a track chunk");
        if (chunkType != 0x4d54726b) // "MTrk"; other chunks are skipped
        {
            // Non-MTrk chunks do not count as tracks: the loop keeps reading until numTracks MTrk
            // chunks are done. Chunks after that are never read.
            --trackIndex;
            continue;
        }
        readTrack (chunk, trackIndex, notes, tempoChanges);
    }

    // The sort is stable, so events at one tick within one track keep their order in the file.
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const TimedNote& a, const TimedNote& b)
                      { return a.tick != b.tick ? a.tick < b.tick : a.track < b.track; });
    // Tracks were read in order, so of the changes at one tick the one that counts stays last.
    std::stable_sort (tempoChanges.begin(), tempoChanges.end(),
                      [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    const bool smpte = (division & 0x8000u) != 0;
    // The high byte holds minus the frame rate in two's complement. Example: division 0xE728 gives
    // high byte 231, 256 - 231 = 25 fps, and 0x28 = 40 ticks per frame.
    const int framesPerSecond = smpte ? 256 - (int)(division >> 8) : 0;
    const int ticksPerFrame = (int)(division & 0xffu);
    if (smpte && (framesPerSecond <= 0 || ticksPerFrame == 0))
        throw MidiFileError ("invalid SMPTE time division");

    if (smpte)
        tempoChanges.clear(); // SMPTE ticks have a fixed length: the tempo map does not apply
    // With SMPTE time, the tempo is 1.0 and there are no changes, so every tick has the fixed
    // SMPTE length. With metrical time, the tempo in µs times 1e-6 / division gives seconds per
    // tick.
    TempoWalk tempo (tempoChanges, smpte ? 1.0 : defaultMicrosecondsPerQuarter,
                     smpte ? secondsPerSmpteTick (framesPerSecond, ticksPerFrame)
                           : 1.0e-6 / (double)division);

    std::vector<MidiNote> result;
    result.reserve (notes.size());
    // The notes are sorted by tick, which meets TempoWalk's rule that ticks come in rising order.
    for (const auto& n : notes)
        result.push_back ({tempo.seconds (n.tick), n.isNoteOn, n.channel, n.note, n.velocity});
    return result;
}
} // namespace tambro::render
