// Writes the seed corpora of the fuzz targets, the state ones made from the built bundle:
//   <dir>/state:     a real state blob, a foreign parameter tree
//   <dir>/component: a real component chunk with the bypass off and on, the blob without trailer,
//                    a trailer-only chunk, the foreign tree with a trailer
//   <dir>/midi:      the well-formed and the malformed files of the MIDI reader's tests
//   <dir>/calls:     call sequences that a faulty host has been seen to make (CallSequence.h)
// and empty working folders <dir>/state-work, <dir>/component-work, <dir>/midi-work and
// <dir>/calls-work for the inputs that the fuzzers add.

#include "CallSequence.h"
#include "MidiFileCases.h"
#include "SavedState.h"
#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The last trailerSize bytes of a component chunk are taken as the trailer the client appends, and
// the rest as the value-tree blob; main splits both chunks at this point.
constexpr std::size_t trailerSize = 60;
// main sets this parameter to 1.0 before saving the second chunk, so that chunk is saved with the
// bypass on.
constexpr Steinberg::Vst::ParamID bypassId = 0x62797073;

// A small writer of JUCE's value-tree stream format.
struct TreeWriter
{
    // The stream written so far; each method appends to it and returns the writer, so chained
    // calls write in stream order.
    Bytes bytes;

    // Type names, property names and string values are all written as their characters followed by
    // a zero terminator.
    TreeWriter& text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        return *this;
    }

    // The leading 1 says that one byte of value follows, and n is that byte; count(3) appends 1,
    // 3.
    TreeWriter& count (std::uint8_t n) // a compressed int below 256
    {
        bytes.insert (bytes.end(), {1, n});
        return *this;
    }

    // A compressed int with no value bytes, which reads as zero; here it marks a tree with no
    // children.
    TreeWriter& none()
    {
        bytes.push_back (0);
        return *this;
    }

    // The value's size counts the type byte 5 and the terminator besides the characters, so "3" is
    // written as size 3, then 5, '3', 0.
    TreeWriter& stringValue (const std::string& s)
    {
        count ((std::uint8_t) (s.size() + 2));
        bytes.push_back (5);
        return text (s);
    }

    // Size 9 is the type byte 4 plus the double's eight bytes, written least significant first
    // whatever the machine's byte order.
    TreeWriter& doubleValue (double d)
    {
        count (9);
        bytes.push_back (4);
        std::uint64_t bits = 0;
        static_assert (sizeof bits == sizeof d);
        std::memcpy (&bits, &d, sizeof d);
        for (int i = 0; i < 8; ++i)
            bytes.push_back ((std::uint8_t) (bits >> (8 * i)));
        return *this;
    }

    // A "PARAM" child with exactly two properties, id and value, and no children of its own.
    TreeWriter& param (const std::string& id, double value)
    {
        text ("PARAM").count (2);
        text ("id").stringValue (id);
        text ("value").doubleValue (value);
        return none();
    }
};

// Another plug-in's parameter tree: its own root type and property, a child of its own, and
// children that name two of this plug-in's parameters.
Bytes foreignTree()
{
    TreeWriter w;
    // The root's child count of 3 covers the Setting child and the two PARAM children written
    // after it.
    w.text ("OtherSynthState").count (1).text ("version").stringValue ("3").count (3);
    // This child has an id but no "value" property.
    w.text ("Setting").count (1).text ("id").stringValue ("cutoff").none();
    w.param ("drive", 0.75).param ("volume", -18.0);
    return w.bytes;
}

// Writes the bytes unchanged in binary mode, replacing any file of that name.
void write (const fs::path& file, const Bytes& bytes)
{
    std::ofstream out (file, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize)bytes.size());
}

// a is taken by value, so the copy can be extended and returned without touching the caller's
// bytes.
Bytes concat (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

//==================================================================================================
// Call sequences

using namespace tambro::fuzz::calls;
using Steinberg::Vst::ParamID;

// The pitches that the first block of the rate-change sequence starts together.
constexpr std::array<std::int16_t, 7> voiceNotes{36, 38, 39, 42, 46, 45, 37};

// Packs a bus request into one byte: bit 0 picks the event bus over audio, bit 1 output over
// input, bit 2 activation over deactivation, and bit 3 is always set; (false, true, true) gives 2
// | 4 | 8 = 14.
std::uint8_t busBits (bool eventBus, bool output, bool activate)
{
    return static_cast<std::uint8_t> ((eventBus ? 1 : 0) | (output ? 2 : 0) | (activate ? 4 : 0) | (1 << 3));
}

// Activates the audio output bus, then the event input bus.
Writer& activateBuses (Writer& w)
{
    return w.call (Call::activateBus, BusArgs{busBits (false, true, true)})
        .call (Call::activateBus, BusArgs{busBits (true, false, true)});
}

// Follows the order a host keeps before process: buses, setupProcessing, setActive, then
// setProcessing.
Writer& startProcessing (Writer& w)
{
    return activateBuses (w)
        .call (Call::setupProcessing, SetupArgs{})
        .call (Call::setActive, Flag{1})
        .call (Call::setProcessing, Flag{1});
}

// A process call of numSamples samples, with the given output shape, no inputs and the given
// events; the last member is left empty.
ProcessArgs block (std::int32_t numSamples, BusList outputs = BusList::asPrepared,
                   std::vector<EventArgs> events = {})
{
    return {numSamples,
            OutputShape::make (outputs),
            static_cast<std::uint8_t> (InputList::none),
            std::move (events),
            {}};
}

EventArgs noteOn (std::int16_t pitch)
{
    return {static_cast<std::uint8_t> (EventKind::noteOn), 0, pitch, 1.0, 0, 0};
}

// The index, among the saved numbers that are doubles, of a parameter's value in a saved state.
std::uint8_t savedIndex (const Bytes& state, const std::string& id)
{
    // value() throws if the state does not start with a whole tree, so a chunk the reader cannot
    // parse stops the corpus writer.
    const auto saved = tambro::fuzz::readSavedNumbers (state).value();
    std::uint8_t index = 0;

    // Only numbers saved as doubles move the index, so an entry with a string or missing value
    // does not shift it; entries [a double, b string, kick_tune] give 1.
    for (const auto& number : saved)
    {
        if (number.id == id)
            return index;
        if (number.doubleOffset.has_value())
            ++index;
    }

    // A name that is not in the state stops the corpus writer instead of producing a sequence
    // aimed at the wrong value.
    throw std::runtime_error ("the saved state holds no " + id);
}

struct NamedSequence
{
    // Used as the file name under <dir>/calls.
    const char* name;
    Writer calls;
};

std::vector<NamedSequence> callSequences (tambro::host::PluginInstance& plugin, const Bytes& state)
{
    // Looks a parameter up by its displayed title and throws when none matches.
    const auto idOf = [&] (const std::string& title)
    {
        for (const auto& p : plugin.parameters())
            if (p.title == title)
                return p.raw.id;
        throw std::runtime_error ("no parameter " + title);
    };

    // Stays 0 if no parameter carries the program-change flag; if several do, the last one wins.
    ParamID programId = 0;
    for (const auto& p : plugin.parameters())
        if ((p.raw.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
            programId = p.raw.id;

    std::vector<EventArgs> kit;
    for (const auto note : voiceNotes)
        kit.push_back (noteOn (note));

    EventArgs sysexWithoutBytes{static_cast<std::uint8_t> (EventKind::sysexWithoutBytes), 0, 0, 0.0, 0, 2};

    std::vector<NamedSequence> sequences;
    // The returned reference is only good until the next add, which may reallocate the vector, so
    // each chain must be finished before the next add.
    const auto add = [&] (const char* name) -> Writer& {
        return sequences.push_back ({name, {}}), sequences.back().calls;
    };

    startProcessing (add ("sysex-without-bytes"))
        .call (Call::process, block (64, BusList::asPrepared, {sysexWithoutBytes}));
    startProcessing (add ("outputs-minus-one")).call (Call::process, block (64, BusList::minusOne));
    startProcessing (add ("outputs-without-array")).call (Call::process, block (0, BusList::nullArray));

    // Arrangements change from mono to stereo after setupProcessing, and process follows without
    // setActive or setProcessing ever being called.
    activateBuses (add ("stereo-after-mono-setup-inactive"))
        .call (Call::setBusArrangements, ArrangementArgs{{}, {Steinberg::Vst::SpeakerArr::kMono}})
        .call (Call::setupProcessing, SetupArgs{})
        .call (Call::setBusArrangements, ArrangementArgs{{}, {Steinberg::Vst::SpeakerArr::kStereo}})
        .call (Call::process, block (64));

    // The controller is terminated and then handed a component state.
    add ("terminated-controller-state")
        .call (Call::terminateController)
        .call (Call::setControllerComponentState, StateArgs{});
    add ("reinitialized-controller-state")
        .call (Call::terminateController)
        .call (Call::initializeController)
        .call (Call::setControllerComponentState, StateArgs{});

    // Notes start in the first block and ring through three more; the instance is then
    // deactivated, set up again at another rate and reactivated for eight blocks.
    auto& rateChange = startProcessing (add ("rate-change-while-ringing"))
                           .call (Call::process, block (512, BusList::asPrepared, kit));
    for (int i = 0; i < 3; ++i)
        rateChange.call (Call::process, block (512));
    rateChange.call (Call::setActive, Flag{0})
        .call (Call::setupProcessing, SetupArgs{50.000001, 512, 0, Steinberg::Vst::kSample32})
        .call (Call::setActive, Flag{1});
    for (int i = 0; i < 8; ++i)
        rateChange.call (Call::process, block (512));

    add ("program-parameter-five").call (Call::setParamNormalized, ValueArgs{{programId}, 5.0});

    // KICK Tune is set to 0 first, and kick_tune is then named by its index among the saved
    // doubles, with -5.0 as the value to write there.
    add ("saved-value-below-range")
        .call (Call::setParamNormalized, ValueArgs{{idOf ("KICK Tune")}, 0.0})
        .call (Call::setComponentState, StateArgs{0, savedIndex (state, "kick_tune"), -5.0});
    add ("saved-value-just-above-range")
        .call (Call::setComponentState, StateArgs{1, savedIndex (state, "rim_level"), 1.0000000335});

    // The output bus is deactivated after processing has started, yet the block still comes with
    // the buffers prepared for it.
    startProcessing (add ("inactive-output-bus-with-buffers"))
        .call (Call::activateBus, BusArgs{busBits (false, true, false)})
        .call (Call::process, block (64));

    add ("text-of-nan")
        .call (Call::paramStringByValue, ValueArgs{{idOf ("KICK Level")}, nan})
        .call (Call::paramStringByValue, ValueArgs{{idOf ("Volume")}, nan});

    return sequences;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    const fs::path root = argv[1];
    // Each folder is emptied and recreated, so a rerun leaves only fresh seeds and empty working
    // folders.
    for (const char* folder :
         {"state", "component", "midi", "calls", "state-work", "component-work", "midi-work", "calls-work"})
    {
        fs::remove_all (root / folder);
        fs::create_directories (root / folder);
    }

    tambro::host::Module module (TAMBRO_VST3_BUNDLE);
    tambro::host::PluginInstance plugin (module, module.findClass ("Audio Module Class"));
    // Taken before any parameter is changed, so it holds a new instance's state.
    const auto chunk = plugin.componentState().value;
    plugin.setParamNormalized (bypassId, 1.0);
    const auto bypassedChunk = plugin.componentState().value;

    // Requires the chunk to hold at least trailerSize bytes.
    const Bytes blob (chunk.begin(), chunk.end() - (std::ptrdiff_t)trailerSize);
    const Bytes trailer (chunk.end() - (std::ptrdiff_t)trailerSize, chunk.end());
    const Bytes bypassedTrailer (bypassedChunk.end() - (std::ptrdiff_t)trailerSize, bypassedChunk.end());

    write (root / "state" / "real-blob", blob);
    write (root / "state" / "foreign-blob", foreignTree());
    write (root / "component" / "real-chunk", chunk);
    write (root / "component" / "real-chunk-bypassed", bypassedChunk);
    write (root / "component" / "blob-without-trailer", blob);
    // The trailer-only seed takes the bypassed trailer, while the foreign tree is joined to the
    // unbypassed one.
    write (root / "component" / "trailer-only", bypassedTrailer);
    write (root / "component" / "foreign-with-trailer", concat (foreignTree(), trailer));

    // The saved indices come from the unbypassed chunk; the reader parses the tree at its start
    // and leaves the trailer alone.
    for (const auto& sequence : callSequences (plugin, chunk))
        write (root / "calls" / sequence.name, sequence.calls.bytes());

    for (const auto& file : tambro::render::cases::wellFormedFiles())
        write (root / "midi" / file.name, file.bytes);
    // The prefix keeps malformed files apart from well-formed ones in the same folder.
    for (const auto& file : tambro::render::cases::malformedFiles())
        write (root / "midi" / (std::string ("malformed-") + file.name), file.bytes);
    return 0;
}
