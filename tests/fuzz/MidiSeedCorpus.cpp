// Writes the seed corpus of the MIDI reader's fuzz target: the well-formed and the malformed files
// of the reader's tests, into <dir>/midi, and an empty working folder <dir>/midi-work for the
// inputs that the fuzzer adds.

#include "MidiFileCases.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

void write (const fs::path& file, const tambro::render::cases::Bytes& bytes)
{
    std::ofstream out (file, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize)bytes.size());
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
    for (const char* folder : {"midi", "midi-work"})
    {
        fs::remove_all (root / folder);
        fs::create_directories (root / folder);
    }

    for (const auto& file : tambro::render::cases::wellFormedFiles())
        write (root / "midi" / file.name, file.bytes);
    for (const auto& file : tambro::render::cases::malformedFiles())
        write (root / "midi" / (std::string ("malformed-") + file.name), file.bytes);
    return 0;
}
