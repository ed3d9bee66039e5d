// tambro-render: plays the built plug-in through our VST3 host, from a built-in demo pattern or a
// Standard MIDI File, and writes the result as a 32-bit float WAV file and a PNG waveform picture.

#include "AudioFiles.h"
#include "DemoPattern.h"
#include "MidiFile.h"

#include "tambro/host/EventList.h"
#include "tambro/host/HostError.h"
#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace
{
using namespace tambro;
namespace fs = std::filesystem;

constexpr double tailSeconds = 2.0;
constexpr double longestRenderSeconds = 600.0;
constexpr std::uintmax_t largestMidiFileBytes = 16 * 1024 * 1024;
// JUCE's VST3 client takes time in proportion to the square of the number of events in one block.
constexpr std::size_t mostEventsPerBlock = 1024;
constexpr Steinberg::Vst::ParamID programParameterId = 0x70727374; // "prst"

struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct Options
{
    std::string bundle = TAMBRO_DEFAULT_BUNDLE;
    std::string output = "tambro-demo";
    std::optional<std::string> midiFile;
    std::optional<std::string> program;
    int sampleRate = 48000;
    int blockSize = 512;
};

const char* const usage =
    "usage: tambro-render [--bundle PATH] [--program NAME] [--midi FILE] [--sample-rate HZ] [--block-size "
    "N]\n"
    "                     [--output PREFIX]\n"
    "Renders the built-in demo pattern (or FILE) into PREFIX.wav (32-bit float) and PREFIX.png.\n"
    "An option's value may also follow it after '=' (--output=PREFIX).\n";

int parseInteger (const std::string& text, const std::string& option, int lowest, int highest)
{
    std::size_t used = 0;
    long value = 0;
    try
    {
        value = std::stol (text, &used);
    }
    catch (const std::exception&)
    {
        used = 0;
    }
    if (used != text.size() || value < lowest || value > highest)
        throw UsageError (option + " must be a whole number from " + std::to_string (lowest) + " to " +
                          std::to_string (highest) + ", not '" + text + "'");
    return (int)value;
}

// The value of an option: after '=' in the same argument (--midi=FILE), or the next argument, which
// must not be an option itself.
std::string optionValue (const std::string& option, std::optional<std::string> attached, int& i, int argc,
                         char** argv)
{
    if (attached)
        return *attached;
    if (i + 1 >= argc || std::string (argv[i + 1]).rfind ("--", 0) == 0)
        throw UsageError ("missing value after " + option);
    return argv[++i];
}

Options parseOptions (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            std::cout << usage;
            std::exit (0);
        }
        if (argument.rfind ("-", 0) != 0)
            throw UsageError ("unexpected argument " + argument);

        const auto equals = argument.find ('=');
        const auto option = argument.substr (0, equals);
        const auto attached = equals == std::string::npos
                                  ? std::nullopt
                                  : std::optional<std::string> (argument.substr (equals + 1));
        const auto value = [&] { return optionValue (option, attached, i, argc, argv); };

        if (option == "--bundle")
            options.bundle = value();
        else if (option == "--output")
            options.output = value();
        else if (option == "--midi")
            options.midiFile = value();
        else if (option == "--program")
            options.program = value();
        else if (option == "--sample-rate")
            options.sampleRate = parseInteger (value(), option, 8000, 384000);
        else if (option == "--block-size")
            options.blockSize = parseInteger (value(), option, 1, 8192);
        else
            throw UsageError ("unknown option " + argument);
    }
    return options;
}

// Refuses an output prefix without a file name, outputs that are folders, and outputs that are the
// MIDI file itself (the same file under any name).
void checkOutputs (const Options& options)
{
    const auto name = fs::path (options.output).filename();
    if (name.empty() || name == "." || name == "..")
        throw UsageError ("--output needs a file name, not '" + options.output + "'");

    for (const auto& path : {options.output + ".wav", options.output + ".png"})
    {
        std::error_code ignored;
        if (fs::is_directory (path, ignored))
            throw render::OutputFileError ("cannot write " + path + ": it is a folder");
        if (options.midiFile && fs::equivalent (*options.midiFile, path, ignored))
            throw UsageError ("--output would overwrite the MIDI file " + *options.midiFile + " with " +
                              path);
    }
}

std::vector<render::MidiNote> loadMidiFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (!file)
        throw render::MidiFileError ("cannot read MIDI file " + path);
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    while (file.read (buffer, sizeof (buffer)) || file.gcount() > 0)
    {
        bytes.insert (bytes.end(), buffer, buffer + file.gcount());
        if (bytes.size() > largestMidiFileBytes)
            throw render::MidiFileError ("MIDI file " + path + " is larger than 16 MB");
    }
    if (file.bad())
        throw render::MidiFileError ("cannot read MIDI file " + path);
    try
    {
        return render::readMidiFile (bytes);
    }
    catch (const render::MidiFileError& e)
    {
        throw render::MidiFileError (path + ": " + e.what());
    }
}

// Selects a factory program by its name through the host's program-change parameter.
void selectProgram (host::PluginInstance& plugin, const std::string& name)
{
    std::vector<std::string> names;
    for (Steinberg::int32 list = 0; list < plugin.programListCount(); ++list)
    {
        const auto info = plugin.programListInfo (list).value;
        for (Steinberg::int32 program = 0; program < info.raw.programCount; ++program)
        {
            const auto programName = plugin.programName (info.raw.id, program).value;
            if (programName == name)
            {
                // The plug-in applies a program when its program-change parameter moves to it, and a
                // new instance's parameter stands on the first program while the parameters hold
                // their defaults. A program that the parameter already shows is reached by way of
                // another; every program sets the same parameters, so nothing of that one stays.
                const double steps = std::max (1, info.raw.programCount - 1), value = program / steps;
                if (plugin.paramNormalized (programParameterId) == value)
                    plugin.setParamNormalized (programParameterId, value == 0.0 ? 1.0 : 0.0);
                plugin.setParamNormalized (programParameterId, value);
                return;
            }
            names.push_back ("'" + programName + "'");
        }
    }
    std::string known;
    for (const auto& n : names)
        known += (known.empty() ? "" : ", ") + n;
    throw UsageError ("unknown program '" + name + "' (programs: " + known + ")");
}

std::vector<Steinberg::Vst::Event> toEvents (const std::vector<render::MidiNote>& notes, int sampleRate)
{
    std::vector<Steinberg::Vst::Event> events;
    events.reserve (notes.size());
    for (const auto& n : notes)
    {
        const auto position = (Steinberg::int32)std::llround (n.seconds * sampleRate);
        const float velocity = host::velocityFromMidi (n.velocity);
        events.push_back (
            n.isNoteOn
                ? host::noteOn (position, (Steinberg::int16)n.note, velocity, (Steinberg::int16)n.channel)
                : host::noteOff (position, (Steinberg::int16)n.note, velocity, (Steinberg::int16)n.channel));
    }
    return events;
}

// Refuses more than mostEventsPerBlock events in one block, naming the time of the first event too
// many. The events are in time order.
void checkEventsPerBlock (const std::vector<Steinberg::Vst::Event>& events, int blockSize, int sampleRate)
{
    std::size_t blockBegin = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        if (events[i].sampleOffset / blockSize != events[blockBegin].sampleOffset / blockSize)
            blockBegin = i;
        if (i - blockBegin == mostEventsPerBlock)
        {
            std::ostringstream message;
            message.setf (std::ios::fixed);
            message.precision (3);
            message << "the MIDI file has more than " << mostEventsPerBlock << " note events in one block of "
                    << blockSize << " samples at " << (double)events[i].sampleOffset / sampleRate << " s";
            throw render::MidiFileError (message.str());
        }
    }
}

// What the plug-in is to play: the events at their sample positions, and the render's length.
struct Score
{
    std::vector<Steinberg::Vst::Event> events;
    std::int64_t totalSamples;
};

// The notes of the MIDI file or of the demo as a score, within the bounds of a render: its length
// is checked first, then the events of each block.
Score prepareScore (const Options& options)
{
    const auto notes = options.midiFile ? loadMidiFile (*options.midiFile) : render::demoPattern();
    const double lastEvent = notes.empty() ? 0.0 : notes.back().seconds;
    if (lastEvent + tailSeconds > longestRenderSeconds)
    {
        std::ostringstream message;
        message.setf (std::ios::fixed);
        message.precision (6);
        message << "the MIDI file's last note at " << lastEvent
                << " s and the 2-second tail after it make the render longer than 10 minutes";
        throw render::MidiFileError (message.str());
    }

    Score score{toEvents (notes, options.sampleRate),
                (std::int64_t)std::ceil ((lastEvent + tailSeconds) * options.sampleRate)};
    checkEventsPerBlock (score.events, options.blockSize, options.sampleRate);
    return score;
}

// The peak and RMS level of each channel of a render, collected block by block.
class Levels
{
public:
    void add (const float* const* channels, std::size_t numChannels, int numSamples)
    {
        peaks.resize (numChannels);
        sumsOfSquares.resize (numChannels);
        for (std::size_t c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                peaks[c] = std::max (peaks[c], (double)std::abs (channels[c][i]));
                sumsOfSquares[c] += (double)channels[c][i] * channels[c][i];
            }
        numFrames += (std::uint64_t)numSamples;
    }

    void print() const;

private:
    std::vector<double> peaks, sumsOfSquares;
    std::uint64_t numFrames = 0;
};

void Levels::print() const
{
    const char* const names[] = {"left", "right"};
    for (std::size_t c = 0; c < peaks.size(); ++c)
    {
        const double peak = peaks[c];
        const double rms = numFrames == 0 ? 0.0 : std::sqrt (sumsOfSquares[c] / (double)numFrames);
        const auto decibels = [] (double x) { return x > 0.0 ? 20.0 * std::log10 (x) : -INFINITY; };
        std::ostringstream line;
        line.setf (std::ios::fixed);
        line.precision (6);
        line << (c < 2 ? names[c] : ("channel " + std::to_string (c)).c_str()) << ": peak " << peak;
        line.precision (1);
        line << " (" << decibels (peak) << " dBFS), RMS ";
        line.precision (6);
        line << rms;
        line.precision (1);
        line << " (" << decibels (rms) << " dBFS)";
        std::cout << line.str() << "\n";
    }
}

// Plays the events through the plug-in into the render's files, block by block, and answers the
// levels of its channels. The files take their names only when the whole render is written.
Levels renderToFiles (host::PluginInstance& plugin, const Options& options, const Score& score)
{
    std::optional<render::RenderFiles> files;
    Levels levels;
    const auto code =
        plugin.renderBlocks (score.totalSamples, options.blockSize, score.events, {},
                             [&] (Steinberg::int32 numSamples)
                             {
                                 const auto channels = plugin.outputChannels();
                                 if (!files) // the channel count is known once the first block is processed
                                     files.emplace (options.output, (int)channels.size(), options.sampleRate,
                                                    (std::uint64_t)score.totalSamples);
                                 files->add (channels.data(), numSamples);
                                 levels.add (channels.data(), channels.size(), numSamples);
                             });
    if (code != Steinberg::kResultOk)
        throw host::HostError ("the plug-in failed to process a block");
    files->finish();
    return levels;
}

int run (const Options& options)
{
    checkOutputs (options);
    render::removeTemporaryFilesOnInterrupt();

    const auto score = prepareScore (options);

    host::Module module (options.bundle);
    host::PluginInstance plugin (module, module.findClass ("Audio Module Class"));
    if (options.program)
        selectProgram (plugin, *options.program);

    if (plugin.startProcessing (options.sampleRate, options.blockSize) != Steinberg::kResultOk)
        throw host::HostError ("the plug-in refused to start processing at " +
                               std::to_string (options.sampleRate) + " Hz");

    const auto levels = renderToFiles (plugin, options, score);

    std::cout << "Rendered " << (double)score.totalSamples / options.sampleRate << " s at "
              << options.sampleRate << " Hz in blocks of " << options.blockSize << " samples"
              << (options.program ? " with program '" + *options.program + "'" : std::string()) << "\n";
    levels.print();
    std::cout << "Wrote " << options.output << ".wav\nWrote " << options.output << ".png\n";
    if (std::fflush (stdout) != 0 || std::ferror (stdout) != 0)
        throw std::runtime_error (
            std::string ("the files are written, but not this report on standard output: ") +
            std::strerror (errno));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (parseOptions (argc, argv));
    }
    catch (const UsageError& e)
    {
        std::cerr << "tambro-render: " << e.what() << "\n" << usage;
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tambro-render: " << e.what() << "\n";
        return 1;
    }
}
