// Writes the seed corpora of the fuzz targets, the state ones made from the built bundle:
//   <dir>/state:     a real state blob, a foreign parameter tree
//   <dir>/component: a real component chunk with the bypass off and on, the blob without trailer,
//                    a trailer-only chunk, the foreign tree with a trailer
//   <dir>/midi:      the well-formed and the malformed files of the MIDI reader's tests
// and empty working folders <dir>/state-work, <dir>/component-work and <dir>/midi-work for the
// inputs that the fuzzers add.

#include "MidiFileCases.h"
#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::size_t trailerSize = 60;
constexpr Steinberg::Vst::ParamID bypassId = 0x62797073;

// A small writer of JUCE's value-tree stream format.
struct TreeWriter
{
    Bytes bytes;

    TreeWriter& text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
        return *this;
    }

    TreeWriter& count (std::uint8_t n) // a compressed int below 256
    {
        bytes.insert (bytes.end(), {1, n});
        return *this;
    }

    TreeWriter& none()
    {
        bytes.push_back (0);
        return *this;
    }

    TreeWriter& stringValue (const std::string& s)
    {
        count ((std::uint8_t) (s.size() + 2));
        bytes.push_back (5);
        return text (s);
    }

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
    w.text ("OtherSynthState").count (1).text ("version").stringValue ("3").count (3);
    w.text ("Setting").count (1).text ("id").stringValue ("cutoff").none();
    w.param ("drive", 0.75).param ("volume", -18.0);
    return w.bytes;
}

void write (const fs::path& file, const Bytes& bytes)
{
    std::ofstream out (file, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize)bytes.size());
}

Bytes concat (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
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
    for (const char* folder : {"state", "component", "midi", "state-work", "component-work", "midi-work"})
    {
        fs::remove_all (root / folder);
        fs::create_directories (root / folder);
    }

    tambro::host::Module module (TAMBRO_VST3_BUNDLE);
    tambro::host::PluginInstance plugin (module, module.findClass ("Audio Module Class"));
    const auto chunk = plugin.componentState().value;
    plugin.setParamNormalized (bypassId, 1.0);
    const auto bypassedChunk = plugin.componentState().value;

    const Bytes blob (chunk.begin(), chunk.end() - (std::ptrdiff_t)trailerSize);
    const Bytes trailer (chunk.end() - (std::ptrdiff_t)trailerSize, chunk.end());
    const Bytes bypassedTrailer (bypassedChunk.end() - (std::ptrdiff_t)trailerSize, bypassedChunk.end());

    write (root / "state" / "real-blob", blob);
    write (root / "state" / "foreign-blob", foreignTree());
    write (root / "component" / "real-chunk", chunk);
    write (root / "component" / "real-chunk-bypassed", bypassedChunk);
    write (root / "component" / "blob-without-trailer", blob);
    write (root / "component" / "trailer-only", bypassedTrailer);
    write (root / "component" / "foreign-with-trailer", concat (foreignTree(), trailer));

    for (const auto& file : tambro::render::cases::wellFormedFiles())
        write (root / "midi" / file.name, file.bytes);
    for (const auto& file : tambro::render::cases::malformedFiles())
        write (root / "midi" / (std::string ("malformed-") + file.name), file.bytes);
    return 0;
}
