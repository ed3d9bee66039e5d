#include "AudioFiles.h"
#include "DemoPattern.h"
#include "MidiFileCases.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
std::vector<std::uint8_t> readAll (const fs::path& path)
{
    std::ifstream file (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>()};
}

std::uint32_t littleEndian (const std::vector<std::uint8_t>& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + (std::size_t)i];
    return v;
}

struct Run
{
    int exitCode; // -1 when a signal ended the tool
    int signal;   // the signal that ended it, or 0
    std::string output;
};

Run runResult (int status, std::string output)
{
    return {WIFEXITED (status) ? WEXITSTATUS (status) : -1, WIFSIGNALED (status) ? WTERMSIG (status) : 0,
            std::move (output)};
}

// Runs the tool in the working folder, after the shell commands of `setup` (which end in "&&").
Run runTool (const fs::path& workingFolder, const std::string& arguments, const std::string& setup = "",
             const char* tool = TAMBRO_RENDER_TOOL)
{
    const std::string command =
        "cd \"" + workingFolder.string() + "\" && " + setup + " exec \"" + tool + "\" " + arguments + " 2>&1";
    std::string output;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
            output += buffer;
        return runResult (pclose (pipe), output);
    }
    return {-1, 0, ""};
}

// The tool's own error lines in its output. The plug-in may write lines of its own (JUCE's debug
// builds announce their version), so the tool's lines are picked out by their prefix.
std::vector<std::string> errorLines (const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size())
    {
        const auto end = std::min (output.find ('\n', start), output.size());
        const auto line = output.substr (start, end - start);
        if (line.rfind ("tambro-render: ", 0) == 0)
            lines.push_back (line);
        start = end + 1;
    }
    return lines;
}

std::string readText (const fs::path& path)
{
    const auto bytes = readAll (path);
    return {bytes.begin(), bytes.end()};
}

// Whether the file holds the text; a file of another size is not read (a render may be large).
bool holds (const fs::path& path, const std::string& text)
{
    std::error_code error;
    return fs::file_size (path, error) == text.size() && readText (path) == text;
}

std::set<std::string> filesIn (const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.insert (entry.path().filename().string());
    return names;
}

// The files of a folder with their contents.
std::map<std::string, std::string> contentsOf (const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& name : filesIn (folder))
        contents[name] = readText (folder / name);
    return contents;
}

bool isTemporaryName (const std::string& name)
{
    return name.rfind (".tambro-render-", 0) == 0;
}

// Waits up to a minute for a file of the folder whose name says it is a temporary file.
bool waitForTemporaryFile (const fs::path& folder)
{
    for (int attempt = 0; attempt < 6000; ++attempt)
    {
        for (const auto& name : filesIn (folder))
            if (isTemporaryName (name))
                return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

// The signals after which the tool removes its temporary files.
constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Starts a program with the default handling of the cleanup signals, whatever this process does with
// them, and with `standardOutput` (unless -1) and standard error as its own; answers its process
// id, or -1.
pid_t spawnWithDefaultSignals (const char* const* arguments, int standardOutput = -1, int standardError = -1)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t signals;
    sigemptyset (&signals);
    for (int signal : cleanupSignals)
        sigaddset (&signals, signal);
    posix_spawnattr_setsigdefault (&attributes, &signals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    if (standardOutput >= 0)
        posix_spawn_file_actions_adddup2 (&files, standardOutput, STDOUT_FILENO);
    if (standardError >= 0)
        posix_spawn_file_actions_adddup2 (&files, standardError, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn (&pid, arguments[0], &files, &attributes, const_cast<char* const*> (arguments),
                     environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&files);
    posix_spawnattr_destroy (&attributes);
    return pid;
}

// Starts the program as spawnWithDefaultSignals does, with its standard error into a pipe; answers
// its process id (or -1) and the pipe's reading end.
std::pair<pid_t, int> spawnReadingErrors (const char* const* arguments, int standardOutput = -1)
{
    int errors[2];
    if (::pipe (errors) != 0)
        return {-1, -1};
    const pid_t pid = spawnWithDefaultSignals (arguments, standardOutput, errors[1]);
    ::close (errors[1]);
    return {pid, errors[0]};
}

// Reads what comes through the descriptor until its other end is closed, and closes it.
std::string readToEnd (int descriptor)
{
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read (descriptor, buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (std::size_t)n);
    ::close (descriptor);
    return text;
}

// Waits up to two minutes for the program to end and answers its wait status; a program that is
// still running then is killed, and the answer is -1.
int waitForEnd (pid_t pid)
{
    int status = 0;
    for (int attempt = 0; attempt < 12000; ++attempt)
    {
        if (::waitpid (pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    ::kill (pid, SIGKILL);
    ::waitpid (pid, &status, 0);
    return -1;
}

struct Rgb
{
    int r, g, b;
    bool operator!= (const Rgb& o) const { return r != o.r || g != o.g || b != o.b; }
};

struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // RGB rows
    Rgb at (int x, int y) const
    {
        const auto* p = &pixels[((std::size_t)y * (std::size_t)width + (std::size_t)x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Picture readPng (const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file (&image, path.c_str()) == 0)
        return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels (PNG_IMAGE_SIZE (image));
    if (png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr) == 0)
        return picture;
    return {(int)image.width, (int)image.height, std::move (pixels)};
}

// The waveform picture of the channels' samples in `width` columns and lanes of 20 rows, written
// by the tool's PNG writer and read back.
Picture pictureOf (const std::string& path, const std::vector<std::vector<float>>& channels, int width)
{
    std::vector<const float*> samples;
    for (const auto& channel : channels)
        samples.push_back (channel.data());
    {
        const auto numFrames = channels[0].size();
        tambro::render::WaveformPeaks peaks ((int)channels.size(), numFrames, width);
        peaks.add (samples.data(), (int)numFrames);
        tambro::render::OutputFile file (path);
        tambro::render::writeWaveformPng (file, peaks, 20);
        file.close();
        file.commit();
    }
    return readPng (path);
}

using tambro::render::cases::Bytes;

Bytes variableLength (std::uint32_t value)
{
    Bytes bytes{(std::uint8_t) (value & 0x7f)};
    while ((value >>= 7) != 0)
        bytes.insert (bytes.begin(), (std::uint8_t) (0x80 | (value & 0x7f)));
    return bytes;
}

// At 96 ticks per quarter and the default 120 bpm, a second is 192 ticks.
Bytes ticksAt (double seconds)
{
    return variableLength ((std::uint32_t)std::lround (seconds * 192));
}

// A note at the start and another at `seconds`.
Bytes noteAtSecondsFile (double seconds)
{
    using namespace tambro::render::cases;
    return join ({header (0, 1, 96),
                  track (join ({{0x00, 0x99, 36, 100}, ticksAt (seconds), {0x99, 38, 100}, endOfTrack}))});
}

// `count` note-ons at each of the times (in rising order, in seconds).
Bytes chordsFile (std::initializer_list<double> times, int count)
{
    using namespace tambro::render::cases;
    Bytes events;
    double previous = 0.0;
    for (const double seconds : times)
    {
        events = join ({events, ticksAt (seconds - previous), {0x99, 36, 100}});
        for (int i = 1; i < count; ++i)
            events.insert (events.end(), {0x00, 36, 100});
        previous = seconds;
    }
    return join ({header (0, 1, 96), track (join ({events, endOfTrack}))});
}

void writeFile (const fs::path& path, const Bytes& bytes)
{
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize)bytes.size());
}

// The samples of a WAV file the tool wrote, channel by channel.
std::vector<std::vector<float>> wavChannels (const std::vector<std::uint8_t>& wav)
{
    const auto numChannels = littleEndian (wav, 22, 2);
    std::vector<std::vector<float>> channels (numChannels);
    for (std::size_t i = 58; i + 4 <= wav.size(); i += 4)
    {
        float sample;
        std::memcpy (&sample, &wav[i], 4);
        channels[(i - 58) / 4 % numChannels].push_back (sample);
    }
    return channels;
}

struct RenderToolTest : ::testing::Test
{
    fs::path folder = fs::temp_directory_path() / ("tambro-render-test-" + std::to_string (::getpid()));
    void SetUp() override { fs::create_directories (folder); }
    void TearDown() override { fs::remove_all (folder); }
    std::string prefix (const char* name) const { return (folder / name).string(); }
    bool nothingWritten() const { return fs::is_empty (folder); }
};
} // namespace

TEST_F (RenderToolTest, WavFileHoldsTheSamplesAsInterleavedFloats)
{
    const float left[] = {0.5f, -0.25f, 1.0f}, right[] = {-1.0f, 0.0f, 0.125f};
    const auto path = prefix ("x.wav");
    {
        tambro::render::OutputFile file (path);
        tambro::render::WavWriter wav (file, 2, 44100, 3);
        const float* const firstBlock[] = {left, right};
        const float* const secondBlock[] = {left + 2, right + 2};
        wav.write (firstBlock, 2);
        wav.write (secondBlock, 1);
        wav.finish();
        file.close();
        EXPECT_FALSE (fs::exists (path)) << "the file took its name before it was complete";
        file.commit();
    }
    const auto bytes = readAll (path);
    ASSERT_EQ (bytes.size(), 12u + 26u + 12u + 8u + 24u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ (littleEndian (bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ (std::string (bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ (littleEndian (bytes, 16, 4), 18u);         // size of the format chunk
    EXPECT_EQ (littleEndian (bytes, 20, 2), 3u);          // IEEE float
    EXPECT_EQ (littleEndian (bytes, 22, 2), 2u);          // channels
    EXPECT_EQ (littleEndian (bytes, 24, 4), 44100u);      // sample rate
    EXPECT_EQ (littleEndian (bytes, 28, 4), 44100u * 8u); // bytes a second
    EXPECT_EQ (littleEndian (bytes, 32, 2), 8u);          // bytes a frame
    EXPECT_EQ (littleEndian (bytes, 34, 2), 32u);         // bits per sample
    EXPECT_EQ (std::string (bytes.begin() + 38, bytes.begin() + 42), "fact");
    EXPECT_EQ (littleEndian (bytes, 46, 4), 3u); // frames in the fact chunk
    EXPECT_EQ (std::string (bytes.begin() + 50, bytes.begin() + 54), "data");
    EXPECT_EQ (littleEndian (bytes, 54, 4), 24u); // bytes of samples
    const float expected[] = {0.5f, -1.0f, -0.25f, 0.0f, 1.0f, 0.125f};
    for (std::size_t i = 0; i < 6; ++i)
    {
        float sample;
        std::memcpy (&sample, &bytes[58 + 4 * i], 4);
        EXPECT_EQ (sample, expected[i]) << i;
    }
}

TEST_F (RenderToolTest, RefusesAWavFileLongerThanItsSizeFieldsCanSay)
{
    tambro::render::OutputFile file (prefix ("long.wav"));
    EXPECT_THROW (tambro::render::WavWriter (file, 2, 48000, std::uint64_t (1) << 29),
                  tambro::render::OutputFileError);
}

namespace
{
// The descriptors that this process has open.
std::set<std::string> openDescriptors()
{
    return filesIn ("/proc/self/fd");
}

// Writes the text into a new OutputFile of that name and gives the file its name.
void writeAndCommit (const std::string& path, const std::string& text)
{
    tambro::render::OutputFile file (path);
    file.write (text.data(), text.size());
    file.close();
    file.commit();
}
} // namespace

// One process writes file after file: each commit, with an earlier file of the name to put aside or
// none, leaves no descriptor open and keeps nothing that a later file needs.
TEST_F (RenderToolTest, FileAfterFileInOneProcessLeavesNothingBehind)
{
    const auto path = prefix ("take.wav");
    for (int i = 0; i < 20; ++i)
    {
        const auto before = openDescriptors();
        const auto text = "render " + std::to_string (i);
        ASSERT_NO_THROW (writeAndCommit (path, text)) << "commit " << i + 1;
        EXPECT_EQ (openDescriptors(), before) << "commit " << i + 1;
        EXPECT_EQ (contentsOf (folder), (std::map<std::string, std::string>{{"take.wav", text}})) << i;
    }
}

// The temporary names that a signal removes are kept in a table of fixed size, so only so many
// files can be in the making at once: the one that does not fit is refused and leaves no file, and
// once the others have gone their room is free again.
TEST_F (RenderToolTest, AFileRefusedInTheMakingLeavesNoFile)
{
    std::vector<std::unique_ptr<tambro::render::OutputFile>> inTheMaking;
    bool refused = false;
    while (!refused && inTheMaking.size() < 64)
    {
        try
        {
            inTheMaking.push_back (std::make_unique<tambro::render::OutputFile> (
                prefix ("take") + std::to_string (inTheMaking.size()) + ".wav"));
        }
        catch (const tambro::render::OutputFileError&)
        {
            refused = true;
        }
    }
    ASSERT_TRUE (refused) << inTheMaking.size() << " files in the making at once";
    EXPECT_EQ (filesIn (folder).size(), inTheMaking.size());
    inTheMaking.clear();
    EXPECT_TRUE (nothingWritten());
    ASSERT_NO_THROW (writeAndCommit (prefix ("take.wav"), "a render"));
    EXPECT_EQ (contentsOf (folder), (std::map<std::string, std::string>{{"take.wav", "a render"}}));
}

// A run killed where it could not clean up (SIGKILL) leaves its temporary files; a later run with
// the same process id (each run as the first process of a new process-id namespace where that can be
// made, as a container starts it) renders all the same and leaves them alone.
TEST_F (RenderToolTest, TheLeftoversOfAKilledRunBlockNoLaterRun)
{
    writeFile (folder / "long.mid", noteAtSecondsFile (500.0));
    const bool ownNamespace = std::system ("unshare --pid --fork true >/dev/null 2>&1") == 0;
    const std::string midiPath = (folder / "long.mid").string(), output = prefix ("take");
    std::vector<const char*> arguments{"/usr/bin/unshare", "--pid", "--fork", "--kill-child"};
    if (!ownNamespace)
        arguments.clear();
    for (const char* argument : {TAMBRO_RENDER_TOOL, "--midi", midiPath.c_str(), "--sample-rate", "384000",
                                 "--output", output.c_str()})
        arguments.push_back (argument);
    arguments.push_back (nullptr);

    const pid_t started = spawnWithDefaultSignals (arguments.data());
    ASSERT_GT (started, 0);
    EXPECT_TRUE (waitForTemporaryFile (folder)) << "the render wrote no temporary file";
    // In its own namespace the tool is unshare's child; unshare ends when it has ended.
    pid_t tool = started;
    if (ownNamespace)
        std::ifstream ("/proc/" + std::to_string (started) + "/task/" + std::to_string (started) +
                       "/children") >>
            tool;
    ::kill (tool, SIGKILL);
    ASSERT_NE (waitForEnd (started), -1);
    std::map<std::string, std::vector<std::uint8_t>> leftovers;
    for (const auto& name : filesIn (folder))
        if (isTemporaryName (name))
            leftovers[name] = readAll (folder / name);
    ASSERT_FALSE (leftovers.empty());

    writeFile (folder / "short.mid", noteAtSecondsFile (0.5));
    const std::string again = "--midi short.mid --sample-rate 8000 --output take";
    const auto second =
        ownNamespace ? runTool (folder, "--pid --fork \"" + std::string (TAMBRO_RENDER_TOOL) + "\" " + again,
                                "", "/usr/bin/unshare")
                     : runTool (folder, again);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (fs::exists (folder / "take.wav") && fs::exists (folder / "take.png"));
    for (const auto& [name, bytes] : leftovers)
        EXPECT_EQ (readAll (folder / name), bytes) << name << " changed";
}

TEST (WaveformPeaks, EachColumnHoldsTheLowestAndHighestSampleOfItsStretch)
{
    struct Case
    {
        int numFrames, width, blockSize;
    };
    const Case cases[] = {{10, 5, 3}, {7, 10, 2}, {1000, 7, 64}, {5, 5, 1}, {33, 4, 33}};
    for (const auto& c : cases)
    {
        std::vector<float> left, right;
        for (int i = 0; i < c.numFrames; ++i)
        {
            left.push_back (std::sin ((float)i * 0.7f));
            right.push_back (std::cos ((float)i * 1.3f) * 0.5f);
        }
        tambro::render::WaveformPeaks peaks (2, (std::uint64_t)c.numFrames, c.width);
        for (int start = 0; start < c.numFrames; start += c.blockSize)
        {
            const float* const block[] = {left.data() + start, right.data() + start};
            peaks.add (block, std::min (c.blockSize, c.numFrames - start));
        }

        ASSERT_EQ (peaks.width(), c.width);
        for (int x = 0; x < c.width; ++x)
        {
            const int begin = c.numFrames * x / c.width;
            const int end = std::min (c.numFrames, std::max (begin + 1, c.numFrames * (x + 1) / c.width));
            const auto [leftLow, leftHigh] = std::minmax_element (left.begin() + begin, left.begin() + end);
            const auto [rightLow, rightHigh] =
                std::minmax_element (right.begin() + begin, right.begin() + end);
            EXPECT_EQ (peaks.lowest (0, x), *leftLow) << c.numFrames << " frames, column " << x;
            EXPECT_EQ (peaks.highest (0, x), *leftHigh) << c.numFrames << " frames, column " << x;
            EXPECT_EQ (peaks.lowest (1, x), *rightLow) << c.numFrames << " frames, column " << x;
            EXPECT_EQ (peaks.highest (1, x), *rightHigh) << c.numFrames << " frames, column " << x;
        }
    }
}

TEST_F (RenderToolTest, PictureHasALanePerChannelWithPositiveSamplesUpward)
{
    // Channel 0: a full-scale positive sample and silence in column 0, silence in column 1; channel 1
    // silent.
    const auto picture =
        pictureOf (prefix ("p.png"), {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}, 2);
    ASSERT_EQ (picture.width, 2);
    ASSERT_EQ (picture.height, 40);
    const auto background = picture.at (1, 0);
    const auto drawn = [&] (int x, int y) { return picture.at (x, y) != background; };

    EXPECT_TRUE (drawn (0, 2)) << "a full-scale sample reaches the top of its lane";
    EXPECT_TRUE (drawn (0, 10));
    EXPECT_FALSE (drawn (0, 15)) << "a positive sample draws below the centre";
    for (int x = 0; x < 2; ++x)
        for (int y = 20; y < 40; ++y)
            EXPECT_EQ (drawn (x, y), y == 30) << "the silent second lane at " << x << ", " << y;
}

TEST_F (RenderToolTest, RendersTheDemoThroughTheBuiltBundle)
{
    const auto run = runTool (folder, "--output \"" + prefix ("demo") +
                                          "\" --program \"Deep Sub\" --sample-rate 44100 --block-size 100");
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = readAll (prefix ("demo") + ".wav");
    ASSERT_GT (wav.size(), 58u);
    EXPECT_EQ (littleEndian (wav, 24, 4), 44100u);
    const auto frames = littleEndian (wav, 46, 4);
    EXPECT_EQ (wav.size(), 58u + frames * 8u);

    float peak = 0.0f;
    for (std::size_t i = 58; i + 4 <= wav.size(); i += 4)
    {
        float sample;
        std::memcpy (&sample, &wav[i], 4);
        ASSERT_TRUE (std::isfinite (sample));
        peak = std::max (peak, std::abs (sample));
    }
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 2.0f);

    const auto png = readAll (prefix ("demo") + ".png");
    ASSERT_GT (png.size(), 8u);
    EXPECT_EQ (std::memcmp (png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // The levels printed are those of the samples written.
    const auto channels = wavChannels (wav);
    ASSERT_EQ (channels.size(), 2u);
    const char* const names[] = {"left", "right"};
    for (std::size_t c = 0; c < 2; ++c)
    {
        double wavPeak = 0.0, sumOfSquares = 0.0;
        for (const float sample : channels[c])
        {
            wavPeak = std::max (wavPeak, (double)std::abs (sample));
            sumOfSquares += (double)sample * sample;
        }
        const double wavRms = std::sqrt (sumOfSquares / (double)channels[c].size());

        const auto at = run.output.find (std::string ("\n") + names[c] + ": peak ");
        ASSERT_NE (at, std::string::npos) << run.output;
        double printedPeak = 0.0, peakDecibels = 0.0, printedRms = 0.0, rmsDecibels = 0.0;
        ASSERT_EQ (std::sscanf (run.output.c_str() + at + 1, "%*s peak %lf (%lf dBFS), RMS %lf (%lf dBFS)",
                                &printedPeak, &peakDecibels, &printedRms, &rmsDecibels),
                   4)
            << run.output;
        EXPECT_NEAR (printedPeak, wavPeak, 1.0e-6) << names[c];
        EXPECT_NEAR (printedRms, wavRms, 1.0e-6) << names[c];
        EXPECT_NEAR (peakDecibels, 20.0 * std::log10 (wavPeak), 0.051) << names[c];
        EXPECT_NEAR (rmsDecibels, 20.0 * std::log10 (wavRms), 0.051) << names[c];
    }
}

TEST_F (RenderToolTest, PlaysANoteAtItsSampleAndEndsTwoSecondsAfterTheLastNote)
{
    // Notes a tick (1/192 s) apart: the second starts 229.6875 samples later at 44100 Hz.
    for (const double seconds : {96.0 / 192, 97.0 / 192})
    {
        writeFile (folder / "note.mid", chordsFile ({seconds}, 1));
        const auto run =
            runTool (folder, "--midi note.mid --sample-rate 44100 --block-size 64 --output note");
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto channels = wavChannels (readAll (folder / "note.wav"));
        ASSERT_EQ (channels.size(), 2u);
        EXPECT_EQ ((double)channels[0].size(), std::ceil ((seconds + 2.0) * 44100)) << seconds;
        const auto firstSound =
            std::find_if (channels[0].begin(), channels[0].end(), [] (float x) { return x != 0.0f; });
        EXPECT_EQ (firstSound - channels[0].begin(), std::lround (seconds * 44100)) << seconds;
    }
}

TEST_F (RenderToolTest, RendersAtTheBoundsOfItsOptionsAndOfTheEventsInABlock)
{
    // 1024 note-ons in one block and as many in the next.
    writeFile (folder / "chords.mid", chordsFile ({1.0, 1.0 + 512.0 / 48000}, 1024));
    const std::pair<std::string, int> cases[] = {
        {"--sample-rate 8000 --block-size 1", 8000},
        {"--sample-rate 384000 --block-size 8192", 384000},
        {"--midi chords.mid", 48000},
    };
    for (const auto& [arguments, sampleRate] : cases)
    {
        const auto run = runTool (folder, arguments + " --output out");
        ASSERT_EQ (run.exitCode, 0) << arguments << ": " << run.output;
        EXPECT_EQ (littleEndian (readAll (folder / "out.wav"), 24, 4), (std::uint32_t)sampleRate)
            << arguments;
    }
}

TEST_F (RenderToolTest, HelpShowsTheUsageAndWritesNothing)
{
    const auto run = runTool (folder, "--help --output out");
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.output.rfind ("usage: tambro-render", 0), 0u) << run.output;
    EXPECT_TRUE (nothingWritten());
}

// Every program, the first one included, sounds its own, and none sounds like the plug-in's
// defaults (which no program holds).
TEST_F (RenderToolTest, EachProgramSoundsItsOwnAndNoneSoundsLikeTheDefaults)
{
    const char* const programs[] = {"808 Kit", "909 Punch", "Deep Sub", "Tight & Dry"};
    ASSERT_EQ (runTool (folder, "--sample-rate 8000 --output out").exitCode, 0);
    std::vector<std::vector<std::uint8_t>> renders{readAll (folder / "out.wav")};
    for (const char* program : programs)
    {
        const auto run =
            runTool (folder, std::string ("--sample-rate 8000 --output out --program \"") + program + "\"");
        ASSERT_EQ (run.exitCode, 0) << program << ": " << run.output;
        renders.push_back (readAll (folder / "out.wav"));
    }
    const auto nameOf = [&] (std::size_t render)
    { return render == 0 ? "no program" : programs[render - 1]; };
    for (std::size_t a = 0; a < renders.size(); ++a)
        for (std::size_t b = a + 1; b < renders.size(); ++b)
            EXPECT_NE (renders[a], renders[b]) << nameOf (a) << " and " << nameOf (b);
}

TEST_F (RenderToolTest, AFailedPictureKeepsTheEarlierFilesAndLeavesNoTemporaryFile)
{
    const std::string earlierWav = "an earlier render", earlierPng = "its picture";
    std::ofstream (prefix ("take.wav"), std::ios::binary) << earlierWav;
    std::ofstream (prefix ("take.png"), std::ios::binary) << earlierPng;
    {
        // A picture without columns cannot be encoded.
        tambro::render::RenderFiles files (prefix ("take"), 1, 48000, 2, 0);
        const float samples[] = {0.5f, -0.5f};
        const float* const channels[] = {samples};
        files.add (channels, 2);
        EXPECT_THROW (files.finish(), tambro::render::OutputFileError);
    }
    EXPECT_EQ (readText (prefix ("take.wav")), earlierWav);
    EXPECT_EQ (readText (prefix ("take.png")), earlierPng);
    EXPECT_EQ (filesIn (folder), (std::set<std::string>{"take.png", "take.wav"}));
}

TEST_F (RenderToolTest, BadInputGetsAOneLineErrorAndLeavesFilesAsTheyWere)
{
    using namespace tambro::render::cases;
    const std::map<std::string, Bytes> inputs = {
        {"bad.mid", Bytes{'M', 'T', 'h', 'd', ' ', 'b', 'u', 't'}},
        {"overrun.mid", join ({header (0, 1, 0x01e0), track ({0x00})})},
        {"long.mid", noteAtSecondsFile (599.0)},
        {"chord.mid", chordsFile ({1.0}, 1025)},
        {"big.mid", join ({oneNoteFile(), Bytes (16 * 1024 * 1024 + 1 - oneNoteFile().size())})},
        {"o.wav", oneNoteFile()},
    };
    for (const auto& [name, bytes] : inputs)
        writeFile (folder / name, bytes);
    fs::create_directory (folder / "taken.png");

    // Each runs in the folder with --output out unless it names an output of its own. A mistake in
    // the command line ends with exit code 2 and the usage, anything else with exit code 1.
    struct Case
    {
        const char* what;
        std::string arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"missing MIDI file", "--midi absent.mid", 1},
        {"malformed MIDI file", "--midi bad.mid", 1},
        {"MIDI file that ends after a delta time", "--midi overrun.mid", 1},
        {"unknown program", "--program \"No Such Kit\"", 2},
        {"sample rate not a number", "--sample-rate fast", 2},
        {"sample rate with more after the number", "--sample-rate 44100x", 2},
        {"sample rate too low", "--sample-rate 100", 2},
        {"sample rate just too low", "--sample-rate 7999", 2},
        {"sample rate just too high", "--sample-rate 384001", 2},
        {"block size zero", "--block-size 0", 2},
        {"block size too large", "--block-size 100000", 2},
        {"block size just too large", "--block-size 8193", 2},
        {"unknown option", "--colour red", 2},
        {"option without its value", "--sample-rate", 2},
        {"empty output name", "--output \"\"", 2},
        {"output name of a folder", "--output \"" + folder.string() + "/\"", 2},
        {"output name of a parent folder", "--output \"" + folder.string() + "/..\"", 2},
        {"output that is the MIDI file", "--midi o.wav --output o", 2},
        {"output that is a folder", "--output taken", 1},
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (folder, "--output out " + c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.output;
        EXPECT_EQ (errorLines (run.output).size(), 1u) << c.what << ": " << run.output;
        EXPECT_EQ (run.output.find ("usage: tambro-render") != std::string::npos, c.exitCode == 2)
            << c.what << ": " << run.output;
    }

    // The bounds of a render name what they refuse.
    const std::pair<const char*, const char*> bounds[] = {
        {"long.mid", "longer than 10 minutes"},
        {"chord.mid", "has more than 1024 note events in one block of 512 samples at 1.000 s"},
        {"big.mid", "big.mid is larger than 16 MB"},
        {"bad.mid", "bad.mid: not a Standard MIDI File"},
    };
    for (const auto& [file, message] : bounds)
    {
        const auto run = runTool (folder, std::string ("--output out --midi ") + file);
        EXPECT_EQ (run.exitCode, 1) << file;
        const auto lines = errorLines (run.output);
        ASSERT_EQ (lines.size(), 1u) << file << ": " << run.output;
        EXPECT_NE (lines[0].find (message), std::string::npos) << lines[0];
    }

    const auto unwritable = runTool (folder, "--output \"" + (folder / "no" / "such" / "x").string() + "\"");
    EXPECT_EQ (unwritable.exitCode, 1);
    const auto lines = errorLines (unwritable.output);
    ASSERT_EQ (lines.size(), 1u) << unwritable.output;
    EXPECT_EQ (lines[0].rfind ("tambro-render: cannot write", 0), 0u) << unwritable.output;

    EXPECT_EQ (readAll (folder / "o.wav"), inputs.at ("o.wav"));
    EXPECT_TRUE (fs::is_empty (folder / "taken.png"));
    std::set<std::string> expected{"taken.png"};
    for (const auto& input : inputs)
        expected.insert (input.first);
    EXPECT_EQ (filesIn (folder), expected);
}

TEST_F (RenderToolTest, AnInterruptedRenderLeavesNoTemporaryFile)
{
    const auto midi = noteAtSecondsFile (500.0);
    writeFile (folder / "long.mid", midi);
    const std::string earlierWav = "an earlier render";
    std::ofstream (prefix ("take.wav"), std::ios::binary) << earlierWav;
    const rlimit noCoreFiles{0, 0}; // SIGQUIT's default action would write one
    ASSERT_EQ (::setrlimit (RLIMIT_CORE, &noCoreFiles), 0);

    for (int signal : cleanupSignals)
    {
        const std::string midiPath = (folder / "long.mid").string(), output = prefix ("take");
        const char* const arguments[] = {TAMBRO_RENDER_TOOL, "--midi",   midiPath.c_str(), "--sample-rate",
                                         "384000",           "--output", output.c_str(),   nullptr};
        const pid_t tool = spawnWithDefaultSignals (arguments);
        ASSERT_GT (tool, 0);
        EXPECT_TRUE (waitForTemporaryFile (folder)) << "the render wrote no temporary file";
        ::kill (tool, signal);
        const int status = waitForEnd (tool);
        ASSERT_NE (status, -1) << "signal " << signal << " did not end the render";
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << signal << ": status " << status;
        EXPECT_EQ (filesIn (folder), (std::set<std::string>{"long.mid", "take.wav"})) << signal;
        EXPECT_TRUE (holds (prefix ("take.wav"), earlierWav)) << signal;
    }
}

// An ignored SIGINT that comes while the tool renders changes nothing: the render runs to its end
// and succeeds.
TEST_F (RenderToolTest, AnInterruptThatWasIgnoredStaysIgnored)
{
    // A render that takes a fraction of a second in an optimised build: 302 s of audio at 8000 Hz.
    writeFile (folder / "long.mid", noteAtSecondsFile (300.0));
    const std::string midiPath = (folder / "long.mid").string(), output = prefix ("take");
    // The shell ignores SIGINT and starts the tool in its place, as a shell does for a background job.
    const char* const arguments[] = {"/bin/sh",          "-c",     "trap '' INT && exec \"$0\" \"$@\"",
                                     TAMBRO_RENDER_TOOL, "--midi", midiPath.c_str(),
                                     "--sample-rate",    "8000",   "--output",
                                     output.c_str(),     nullptr};
    const pid_t tool = spawnWithDefaultSignals (arguments);
    ASSERT_GT (tool, 0);
    EXPECT_TRUE (waitForTemporaryFile (folder)) << "the render wrote no temporary file";
    ::kill (tool, SIGINT);
    const auto renderingWhenSignalled = filesIn (folder);
    const int status = waitForEnd (tool);
    ASSERT_TRUE (std::any_of (renderingWhenSignalled.begin(), renderingWhenSignalled.end(), isTemporaryName))
        << "the render was complete before the signal came";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status;
    EXPECT_EQ (filesIn (folder), (std::set<std::string>{"long.mid", "take.png", "take.wav"}));
}

TEST (DemoPattern, PlaysTheSevenVoicesInTimeOrderAfterTheLevelRampsAndChokesTheOpenHiHat)
{
    const auto notes = tambro::render::demoPattern();
    ASSERT_FALSE (notes.empty());
    EXPECT_GE (notes.front().seconds, 0.02) << "the output's 20 ms level ramps have not settled";
    std::set<int> voices;
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_TRUE (notes[i].isNoteOn) << i;
        EXPECT_GT (notes[i].velocity, 0) << i;
        EXPECT_LE (notes[i].velocity, 127) << i;
        if (i > 0)
        {
            EXPECT_LE (notes[i - 1].seconds, notes[i].seconds) << i;
        }
        voices.insert (notes[i].note);
    }
    EXPECT_EQ (voices, (std::set<int>{36, 37, 38, 39, 42, 45, 46}));

    const auto openHat =
        std::find_if (notes.begin(), notes.end(), [] (const auto& n) { return n.note == 46; });
    ASSERT_NE (openHat, notes.end());
    EXPECT_TRUE (std::any_of (openHat, notes.end(),
                              [&] (const auto& n) { return n.note == 42 && n.seconds > openHat->seconds; }))
        << "no closed hi-hat after the open one";
}

namespace
{

// How many calls of the function the tool built with FaultyFileCalls.cpp made, from its output.
int callsMade (const std::string& output, const std::string& function)
{
    int calls = 0;
    for (auto at = output.find ("faulty-files: " + function + " "); at != std::string::npos;
         at = output.find ("faulty-files: " + function + " ", at + 1))
        ++calls;
    return calls;
}

using Contents = std::map<std::string, std::string>;

// What a render may find under the names of its files: an earlier pair, a WAV file alone, nothing.
const Contents earlierStates[] = {
    {{"take.wav", "an earlier render"}, {"take.png", "its picture"}},
    {{"take.wav", "an earlier render"}},
    {},
};

// Renders a note into "take" in a folder that holds just the `earlier` files, with the tool built
// with FaultyFileCalls.cpp after the shell commands of `setup`.
Run renderWithFaultyFiles (const fs::path& folder, const Contents& earlier, const std::string& setup)
{
    fs::remove_all (folder);
    fs::create_directories (folder);
    for (const auto& [name, text] : earlier)
        std::ofstream (folder / name, std::ios::binary) << text;
    writeFile (folder / "note.mid", tambro::render::cases::oneNoteFile());
    const auto run =
        runTool (folder, "--midi note.mid --sample-rate 8000 --output take", setup, TAMBRO_FAULTY_FILES_TOOL);
    fs::remove (folder / "note.mid");
    return run;
}

bool isNewPair (const std::map<std::string, std::string>& contents)
{
    return contents.size() == 2 && contents.count ("take.wav") == 1 && contents.count ("take.png") == 1 &&
           contents.at ("take.wav").rfind ("RIFF", 0) == 0 &&
           contents.at ("take.png").rfind ("\x89PNG", 0) == 0;
}
} // namespace

// The render tool (writing into its working folder) with its calls of rename() failing or interrupted, one
// after another: whatever step of giving the two files their names fails or meets a signal, both names hold
// the new files or both hold what they held before, and no temporary file stays. When a move back fails as
// well, every earlier file is still there, under its name or under the name that the error line gives.
TEST_F (RenderToolTest, ThePairTakesItsNamesTogetherOrNotAtAll)
{
    const auto render = [&] (const Contents& earlier, const std::string& setup)
    { return renderWithFaultyFiles (folder, earlier, setup); };
    const auto faults = [] (const std::string& calls)
    { return "export TAMBRO_RENAME_FAULTS=" + calls + " &&"; };

    for (const auto& earlier : earlierStates)
    {
        const auto situation = std::to_string (earlier.size()) + " earlier files, ";
        // Each rename fails on its own until one beyond the last: then the render succeeds.
        int renames = 0;
        for (;; ++renames)
        {
            ASSERT_LT (renames, 20) << situation << "the tool keeps failing";
            const auto run = render (earlier, faults (std::to_string (renames + 1)));
            if (run.exitCode == 0)
                break;
            const auto what = situation + "rename " + std::to_string (renames + 1) + " fails: " + run.output;
            EXPECT_EQ (run.exitCode, 1) << what;
            const auto lines = errorLines (run.output);
            ASSERT_EQ (lines.size(), 1u) << what;
            EXPECT_EQ (lines[0].rfind ("tambro-render: cannot write take.", 0), 0u) << what;
            EXPECT_NE (lines[0].find (std::strerror (EIO)), std::string::npos) << what;
            EXPECT_EQ (contentsOf (folder), earlier) << what;
        }
        EXPECT_TRUE (isNewPair (contentsOf (folder))) << situation;
        EXPECT_GE (renames, 2) << situation;

        // A step fails, and then a move back as well: no earlier file is lost, and the line tells
        // where each file is that is not where it was.
        for (int first = 1; first <= renames; ++first)
            for (int second = first + 1; second <= first + renames; ++second)
            {
                const auto calls = std::to_string (first) + "," + std::to_string (second);
                const auto run = render (earlier, faults (calls));
                const auto what = situation + "renames " + calls + " fail: " + run.output;
                EXPECT_EQ (run.exitCode, 1) << what;
                const auto lines = errorLines (run.output);
                ASSERT_EQ (lines.size(), 1u) << what;
                const auto contents = contentsOf (folder);
                for (const auto& earlierFile : earlier)
                {
                    const auto& name = earlierFile.first;
                    const auto at =
                        std::find_if (contents.begin(), contents.end(),
                                      [&] (const auto& file) { return file.second == earlierFile.second; });
                    ASSERT_NE (at, contents.end()) << what << name << " is lost";
                    if (at->first != name)
                    {
                        EXPECT_NE (lines[0].find ("is kept as " + at->first), std::string::npos) << what;
                    }
                }
                for (const auto& file : contents)
                {
                    const auto& name = file.first;
                    const bool isEarlier = std::any_of (earlier.begin(), earlier.end(),
                                                        [&] (const auto& earlierFile)
                                                        { return earlierFile.second == file.second; });
                    if (!isEarlier)
                    {
                        EXPECT_TRUE (lines[0].find (name + " is new") != std::string::npos ||
                                     lines[0].find ("the new " + name) != std::string::npos)
                            << what << " (" << name << ")";
                    }
                }
            }

        // A signal at any step (after a failed one, or none) waits until the files are all in place
        // or all back, then ends the tool: every rename that the run makes (moves back included)
        // can meet one.
        for (int failing = 0; failing <= renames; ++failing)
        {
            const auto failure = failing > 0 ? faults (std::to_string (failing)) : std::string();
            const auto made = callsMade (render (earlier, failure).output, "rename");
            ASSERT_GE (made, std::max (failing, 1)) << situation << failure;
            for (int signalled = failing + 1; signalled <= made; ++signalled)
            {
                const auto setup = failure + " export TAMBRO_RENAME_SIGNAL=" + std::to_string (signalled) +
                                   ":" + std::to_string (SIGTERM) + " &&";
                const auto run = render (earlier, setup);
                const auto what = situation + setup + ": " + run.output;
                EXPECT_EQ (run.signal, SIGTERM) << what;
                const auto contents = contentsOf (folder);
                EXPECT_TRUE (contents == earlier || (failing == 0 && isNewPair (contents))) << what;
            }
        }
    }
}

namespace
{
// Calls check (earlier, call, situation) for each state of earlierStates and each call of open()
// that a render into it makes, counted from 1; `situation` describes the two for a failure.
template <typename Check>
void forEachOpenOfARender (const fs::path& folder, Check check)
{
    for (const auto& earlier : earlierStates)
    {
        const auto made = callsMade (renderWithFaultyFiles (folder, earlier, "").output, "open");
        ASSERT_GE (made, 2) << earlier.size() << " earlier files";
        for (int call = 1; call <= made; ++call)
            check (earlier, call,
                   std::to_string (earlier.size()) + " earlier files, open " + std::to_string (call) + ", ");
    }
}
} // namespace

// The temporary files are created only under names that nobody uses: a file planted under the name
// that the tool is about to create (each of its temporary files in turn, those that put the earlier
// files aside included) stays as it is, and the tool draws another name of the same form.
TEST_F (RenderToolTest, ATemporaryNameInUseIsLeftAloneAndAnotherDrawn)
{
    forEachOpenOfARender (
        folder,
        [&] (const Contents& earlier, int call, const std::string& situation)
        {
            const auto run = renderWithFaultyFiles (
                folder, earlier, "export TAMBRO_OPEN_CLASH=" + std::to_string (call) + " &&");
            const auto what = situation + "a file in its way: " + run.output;
            EXPECT_EQ (run.exitCode, 0) << what;
            auto contents = contentsOf (folder);
            const auto planted =
                std::find_if (contents.begin(), contents.end(),
                              [] (const auto& file) { return isTemporaryName (file.first); });
            ASSERT_NE (planted, contents.end()) << what << "the planted file is gone";
            EXPECT_EQ (planted->second, "planted") << what;
            const auto randomPart = planted->first.substr (std::strlen (".tambro-render-"));
            EXPECT_EQ (randomPart.size(), 6u) << what << planted->first;
            EXPECT_TRUE (std::all_of (randomPart.begin(), randomPart.end(),
                                      [] (char c) { return std::isalnum ((unsigned char)c) != 0; }))
                << what << planted->first;
            contents.erase (planted);
            EXPECT_TRUE (isNewPair (contents)) << what;
        });
}

// A signal just after a temporary file is created (each in turn) ends the tool, which leaves no
// temporary file: the files hold what they held before, or the new pair when the signal came
// while the files took their names.
TEST_F (RenderToolTest, ASignalJustAfterATemporaryFileIsCreatedLeavesNoTemporaryFile)
{
    forEachOpenOfARender (folder,
                          [&] (const Contents& earlier, int call, const std::string& situation)
                          {
                              const auto run = renderWithFaultyFiles (
                                  folder, earlier,
                                  "export TAMBRO_OPEN_SIGNAL=" + std::to_string (call) + ":" +
                                      std::to_string (SIGTERM) + " &&");
                              const auto what = situation + "SIGTERM just after it: " + run.output;
                              EXPECT_EQ (run.signal, SIGTERM) << what;
                              const auto contents = contentsOf (folder);
                              EXPECT_TRUE (contents == earlier || isNewPair (contents)) << what;
                          });
}

// The earlier pair stays when the picture cannot take its name: here the name became a folder with
// a file in it while the tool rendered.
TEST_F (RenderToolTest, APictureThatCannotTakeItsNameLeavesTheEarlierPair)
{
    writeFile (folder / "long.mid", noteAtSecondsFile (300.0));
    const std::string earlierWav = "an earlier render";
    std::ofstream (prefix ("take.wav"), std::ios::binary) << earlierWav;
    const std::string midiPath = (folder / "long.mid").string(), output = prefix ("take");
    const char* const arguments[] = {TAMBRO_RENDER_TOOL, "--midi", midiPath.c_str(),
                                     "--sample-rate",    "48000",  "--output",
                                     output.c_str(),     nullptr};
    const auto [tool, errors] = spawnReadingErrors (arguments);
    ASSERT_GT (tool, 0);
    EXPECT_TRUE (waitForTemporaryFile (folder)) << "the render wrote no temporary file";
    fs::create_directory (folder / "take.png");
    std::ofstream (folder / "take.png" / "inside", std::ios::binary) << "a file of the folder";
    const auto errorOutput = readToEnd (errors);
    const int status = waitForEnd (tool);
    ASSERT_TRUE (WIFEXITED (status)) << status;
    EXPECT_EQ (WEXITSTATUS (status), 1);
    const auto lines = errorLines (errorOutput);
    ASSERT_EQ (lines.size(), 1u) << errorOutput;
    EXPECT_EQ (lines[0].rfind ("tambro-render: cannot write " + output + ".png: ", 0), 0u) << errorOutput;
    EXPECT_TRUE (holds (prefix ("take.wav"), earlierWav));
    EXPECT_EQ (filesIn (folder / "take.png"), std::set<std::string>{"inside"});
    EXPECT_EQ (filesIn (folder), (std::set<std::string>{"long.mid", "take.png", "take.wav"}));
}

namespace
{
// Gives the file or folder tree `from` the name `to`: hard links where they can be made, copies
// elsewhere.
void linkOrCopy (const fs::path& from, const fs::path& to)
{
    if (fs::is_directory (from))
    {
        fs::create_directory (to);
        for (const auto& entry : fs::directory_iterator (from))
            linkOrCopy (entry.path(), to / entry.path().filename());
        return;
    }
    std::error_code error;
    fs::create_hard_link (from, to, error);
    if (error)
        fs::copy_file (from, to);
}
} // namespace

// A shared folder with the sticky bit, where the tool runs as one user (nobody) and the earlier
// picture belongs to another: the picture's name cannot be taken, and the earlier pair stays.
// Only root can set up the two users. The tool and the bundle are linked into the test's folder,
// since the build folder may lie where other users cannot reach it (a private home folder).
TEST_F (RenderToolTest, ASharedFolderWhereThePictureIsAnothersKeepsTheEarlierPair)
{
    if (::geteuid() != 0 || !fs::exists ("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root and setpriv to run the tool as another user";
    const auto tool = folder / "tool", bundle = folder / fs::path (TAMBRO_VST3_BUNDLE).filename();
    linkOrCopy (TAMBRO_RENDER_TOOL, tool);
    linkOrCopy (TAMBRO_VST3_BUNDLE, bundle);
    const auto shared = folder / "shared";
    fs::create_directory (shared);
    fs::permissions (shared, fs::perms::all | fs::perms::sticky_bit);
    const std::pair<const char*, uid_t> earlier[] = {{"take.wav", 65534}, {"take.png", 65533}};
    for (const auto& [name, owner] : earlier)
    {
        std::ofstream (shared / name, std::ios::binary) << "earlier " << name;
        ASSERT_EQ (::chown ((shared / name).c_str(), owner, owner), 0);
    }
    const auto run = runTool (shared,
                              "--reuid=65534 --regid=65534 --clear-groups \"" + tool.string() +
                                  "\" --sample-rate 8000 --output take --bundle \"" + bundle.string() + "\"",
                              "", "/usr/bin/setpriv");
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_EQ (errorLines (run.output), std::vector<std::string>{"tambro-render: cannot write take.png: " +
                                                                 std::string (std::strerror (EPERM))});
    EXPECT_EQ (contentsOf (shared), (std::map<std::string, std::string>{{"take.png", "earlier take.png"},
                                                                        {"take.wav", "earlier take.wav"}}));
}

namespace
{
// A small file system mounted for a test, unmounted when it goes; mounted() is false where this
// process may not mount one.
class SmallFileSystem
{
public:
    SmallFileSystem (const fs::path& where, std::uintmax_t bytes)
        : folder (where)
    {
        fs::create_directories (folder);
        isMounted =
            ::mount ("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string (bytes)).c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (isMounted)
            ::umount2 (folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem (const SmallFileSystem&) = delete;
    SmallFileSystem& operator= (const SmallFileSystem&) = delete;

    bool mounted() const { return isMounted; }

private:
    fs::path folder;
    bool isMounted = false;
};

constexpr std::uintmax_t pageSize = 4096;

std::uintmax_t pagesFor (std::uintmax_t bytes)
{
    return (bytes + pageSize - 1) / pageSize * pageSize;
}
} // namespace

// A file that does not fit gets one line that names it and the system's reason, whichever of the
// two it is, and nothing is left on the full disk. Without the right to mount a small file system,
// only the limit of a file's size (RLIMIT_FSIZE) can be tried.
TEST_F (RenderToolTest, AFullDiskGetsOneLineWithTheSystemsReason)
{
    const std::string arguments = "--sample-rate 8000 --output full/take";
    fs::create_directory (folder / "full");
    ASSERT_EQ (runTool (folder, arguments).exitCode, 0);
    const auto wavBytes = fs::file_size (folder / "full" / "take.wav");
    const auto pngBytes = fs::file_size (folder / "full" / "take.png");
    fs::remove_all (folder / "full");
    ASSERT_GT (pngBytes, pageSize);

    // The WAV file beyond a size limit, with SIGXFSZ ignored as a shell may leave it.
    fs::create_directory (folder / "full");
    const auto limited = runTool (
        folder, arguments, "trap '' XFSZ && ulimit -f " + std::to_string (wavBytes / 2 / 1024) + " &&");
    EXPECT_EQ (limited.exitCode, 1) << limited.output;
    EXPECT_EQ (errorLines (limited.output),
               std::vector<std::string>{"tambro-render: cannot write full/take.wav: " +
                                        std::string (std::strerror (EFBIG))})
        << limited.output;
    EXPECT_TRUE (fs::is_empty (folder / "full"));
    fs::remove_all (folder / "full");

    struct Case
    {
        const char* file;
        std::uintmax_t size;
    };
    // The picture fails where the PNG writer writes its bytes (no room left), or where the file is
    // flushed (room for a page).
    const Case cases[] = {{"full/take.wav", pagesFor (wavBytes) / 2},
                          {"full/take.png", pagesFor (wavBytes)},
                          {"full/take.png", pagesFor (wavBytes) + pageSize}};
    for (const auto& c : cases)
    {
        const SmallFileSystem full (folder / "full", c.size);
        if (!full.mounted())
            GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror (errno);
        const auto run = runTool (folder, arguments);
        EXPECT_EQ (run.exitCode, 1) << c.file << ": " << run.output;
        EXPECT_EQ (errorLines (run.output),
                   std::vector<std::string>{"tambro-render: cannot write " + std::string (c.file) + ": " +
                                            std::strerror (ENOSPC)})
            << c.file;
        EXPECT_EQ (run.output.find ("libpng"), std::string::npos) << c.file << ": " << run.output;
        EXPECT_TRUE (fs::is_empty (folder / "full")) << c.file;
    }
}

namespace
{
// While it exists, files of this process can grow to `bytes` and no further (RLIMIT_FSIZE), and a
// write beyond that fails with EFBIG instead of ending the process with SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
        : previousAction (std::signal (SIGXFSZ, SIG_IGN))
    {
        ::getrlimit (RLIMIT_FSIZE, &previousLimit);
        const rlimit limit{bytes, previousLimit.rlim_max};
        isSet = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousAction);
    }
    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    bool set() const { return isSet; }

private:
    void (*previousAction) (int);
    rlimit previousLimit{};
    bool isSet = false;
};

// Writes the picture of the peaks into a file of that name, and answers the error that the writing
// throws, or an empty text.
std::string pictureError (const std::string& path, const tambro::render::WaveformPeaks& peaks)
{
    try
    {
        tambro::render::OutputFile file (path);
        tambro::render::writeWaveformPng (file, peaks);
        file.close();
        file.commit();
    }
    catch (const tambro::render::OutputFileError& e)
    {
        return e.what();
    }
    return {};
}
} // namespace

// A picture that the file system does not take in full, seen without a small file system to mount:
// beyond a file-size limit, the picture fails where the PNG writer writes its bytes (room for half
// of them) or where the file is flushed (room for all but the last byte). The error names the
// picture and the system's reason, and no file is left.
TEST_F (RenderToolTest, APictureBeyondTheFileSizeLimitGetsTheSystemsReason)
{
    // Columns of random heights, which the picture's compression cannot shorten much.
    std::vector<float> samples (8192);
    std::minstd_rand random (1);
    for (auto& sample : samples)
        sample = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
    tambro::render::WaveformPeaks peaks (1, samples.size(), (int)samples.size());
    const float* const channels[] = {samples.data()};
    peaks.add (channels, (int)samples.size());

    const auto path = prefix ("take.png");
    ASSERT_EQ (pictureError (path, peaks), "");
    const auto pngBytes = fs::file_size (path);
    fs::remove (path);
    ASSERT_GT (pngBytes, 4 * pageSize) << "the picture fits a buffer or two";

    for (const auto limit : {pngBytes / 2, pngBytes - 1})
    {
        std::string error;
        {
            const FileSizeLimit fileSizeLimit (limit);
            ASSERT_TRUE (fileSizeLimit.set()) << std::strerror (errno);
            error = pictureError (path, peaks);
        }
        EXPECT_EQ (error, "cannot write " + path + ": " + std::strerror (EFBIG)) << limit;
        EXPECT_TRUE (nothingWritten()) << limit;
    }
}

// Any name that the file system takes works, however long; one that it does not take is refused
// in a line that names it, with nothing written.
TEST_F (RenderToolTest, AnyOutputNameTheFileSystemTakesWorks)
{
    const auto longestName = (std::size_t)::pathconf (folder.c_str(), _PC_NAME_MAX);
    for (const std::size_t length : {std::size_t (240), longestName - 4})
    {
        const std::string name (length, 'a');
        const auto run = runTool (folder, "--sample-rate 8000 --output " + name);
        EXPECT_EQ (run.exitCode, 0) << length << ": " << run.output;
        EXPECT_EQ (filesIn (folder), (std::set<std::string>{name + ".png", name + ".wav"})) << length;
        fs::remove_all (folder);
        fs::create_directories (folder);
    }
    const std::string tooLong (longestName - 3, 'a');
    const auto run = runTool (folder, "--sample-rate 8000 --output " + tooLong);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (errorLines (run.output), std::vector<std::string>{"tambro-render: cannot write " + tooLong +
                                                                 ".wav: " + std::strerror (ENAMETOOLONG)});
    EXPECT_TRUE (nothingWritten());
}

// The bundle's folder as shell completion writes it, with a slash at the end.
TEST_F (RenderToolTest, ABundleFolderEndingInASlashLoads)
{
    for (const char* ending : {"", "/", "//"})
    {
        const auto run = runTool (folder, "--sample-rate 8000 --output take --bundle \"" +
                                              std::string (TAMBRO_VST3_BUNDLE) + ending + "\"");
        EXPECT_EQ (run.exitCode, 0) << "'" << ending << "': " << run.output;
        EXPECT_TRUE (fs::exists (folder / "take.wav")) << "'" << ending << "'";
        fs::remove (folder / "take.wav");
    }
}

// A mistake in the command line is named for what it is, in one line before the usage.
TEST_F (RenderToolTest, EachCommandLineMistakeIsNamed)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--verbose", "unknown option --verbose"},
        {"-v", "unknown option -v"},
        {"--help=yes", "unknown option --help=yes"},
        {"--colour=red", "unknown option --colour=red"},
        {"groove.mid", "unexpected argument groove.mid"},
        {"--output take extra", "unexpected argument extra"},
        {"--midi", "missing value after --midi"},
        {"--midi --output take", "missing value after --midi"},
        {"--output --sample-rate 8000", "missing value after --output"},
        {"--block-size --x", "missing value after --block-size"},
        {"--sample-rate -8000", "--sample-rate must be a whole number from 8000 to 384000, not '-8000'"},
        {"--sample-rate=fast", "--sample-rate must be a whole number from 8000 to 384000, not 'fast'"},
        {"--block-size=0", "--block-size must be a whole number from 1 to 8192, not '0'"},
        {"--output=", "--output needs a file name, not ''"},
    };
    for (const auto& [arguments, message] : cases)
    {
        const auto run = runTool (folder, arguments);
        EXPECT_EQ (run.exitCode, 2) << arguments << ": " << run.output;
        EXPECT_EQ (errorLines (run.output),
                   std::vector<std::string>{std::string ("tambro-render: ") + message})
            << arguments;
        EXPECT_NE (run.output.find ("\nusage: tambro-render"), std::string::npos) << arguments;
    }
    EXPECT_TRUE (nothingWritten());

    // The same options with their values after '='.
    writeFile (folder / "note.mid", tambro::render::cases::oneNoteFile());
    const auto run =
        runTool (folder, "--midi=note.mid --sample-rate=44100 --block-size=64 --program=\"Deep Sub\" "
                         "--output=take --bundle=\"" TAMBRO_VST3_BUNDLE "\"");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto wav = readAll (folder / "take.wav");
    ASSERT_GT (wav.size(), 58u);
    EXPECT_EQ (littleEndian (wav, 24, 4), 44100u);
    EXPECT_EQ (littleEndian (wav, 46, 4), 2u * 44100u) << "the note's 2-second tail";
    EXPECT_NE (run.output.find ("in blocks of 64 samples with program 'Deep Sub'"), std::string::npos)
        << run.output;
}

// A value that begins with one '-' is a value, not an option.
TEST_F (RenderToolTest, AValueMayBeginWithOneDash)
{
    const auto run = runTool (folder, "--sample-rate 8000 --output -take");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (filesIn (folder), (std::set<std::string>{"-take.png", "-take.wav"}));
}

// When the report cannot be written, the files stay and the tool fails with one line on standard
// error: standard output on a full device, or a pipe that nobody reads with SIGPIPE ignored.
TEST_F (RenderToolTest, ALostReportIsAFailure)
{
    int unread[2];
    ASSERT_EQ (::pipe (unread), 0);
    ::close (unread[0]);
    const int fullDevice = ::open ("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE (fullDevice, 0);
    const std::pair<int, int> cases[] = {{fullDevice, ENOSPC}, {unread[1], EPIPE}};
    const std::string output = prefix ("take");
    for (const auto& [standardOutput, error] : cases)
    {
        const char* const arguments[] = {"/bin/sh",
                                         "-c",
                                         "trap '' PIPE && exec \"$0\" \"$@\"",
                                         TAMBRO_RENDER_TOOL,
                                         "--sample-rate",
                                         "8000",
                                         "--output",
                                         output.c_str(),
                                         nullptr};
        const auto [tool, errors] = spawnReadingErrors (arguments, standardOutput);
        ASSERT_GT (tool, 0);
        const auto errorOutput = readToEnd (errors);
        const int status = waitForEnd (tool);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << error << ": status " << status;
        EXPECT_EQ (errorLines (errorOutput),
                   std::vector<std::string>{
                       std::string (
                           "tambro-render: the files are written, but not this report on standard output: ") +
                       std::strerror (error)})
            << errorOutput;
        EXPECT_EQ (filesIn (folder), (std::set<std::string>{"take.png", "take.wav"})) << error;
        fs::remove_all (folder);
        fs::create_directories (folder);
    }
    ::close (fullDevice);
    ::close (unread[1]);
}

// The 10 minutes count the 2-second tail after the last note: a note at 598 s renders 600 s, one a
// millisecond later is refused, and the refusal says why. (1000 ticks a second: 25 frames of 40
// ticks, which make 598 s exactly.)
TEST_F (RenderToolTest, TheTenMinutesCountTheTailAfterTheLastNote)
{
    using namespace tambro::render::cases;
    const auto noteAtTick = [] (std::uint32_t tick)
    {
        return join (
            {header (0, 1, 0xe728), track (join ({variableLength (tick), {0x99, 36, 100}, endOfTrack}))});
    };
    writeFile (folder / "longest.mid", noteAtTick (598000));
    const auto run =
        runTool (folder, "--midi longest.mid --sample-rate 8000 --block-size 8192 --output take");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (littleEndian (readAll (folder / "take.wav"), 46, 4), 600u * 8000u);

    writeFile (folder / "longer.mid", noteAtTick (598001));
    const auto refused = runTool (folder, "--midi longer.mid --sample-rate 8000 --output refused");
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (errorLines (refused.output),
               std::vector<std::string>{"tambro-render: the MIDI file's last note at 598.001000 s and the "
                                        "2-second tail after it make the render longer than 10 minutes"});
    EXPECT_FALSE (fs::exists (folder / "refused.wav"));
}

// Full-scale samples reach the second row from each edge of their lane, and samples beyond full
// scale are drawn as full scale.
TEST_F (RenderToolTest, FullScaleReachesTheSecondRowFromTheLanesEdge)
{
    for (const float scale : {1.0f, 4.0f})
    {
        const auto picture = pictureOf (prefix ("full.png"), {{scale, -scale}}, 1);
        ASSERT_EQ (picture.height, 20);
        const auto background = picture.at (0, 0);
        for (int y = 0; y < 20; ++y)
            EXPECT_EQ (picture.at (0, y) != background, y >= 2 && y <= 18) << scale << ", row " << y;
    }
}

// The WAV header's sizes are 32-bit: the longest audio whose RIFF size still fits is written with
// exact sizes, anything longer is refused.
TEST_F (RenderToolTest, WavSizesFitTheirFieldsOrTheFileIsRefused)
{
    struct Case
    {
        int channels;
        std::uint64_t frames;
        bool fits;
    };
    const Case cases[] = {
        {2, 500000000, true}, {1, 1000000000, true}, {2, 536870911, false}, {1, 1073741823, false}};
    for (const auto& c : cases)
    {
        const auto path = prefix ("long.wav");
        tambro::render::OutputFile file (path);
        if (!c.fits)
        {
            EXPECT_THROW (tambro::render::WavWriter (file, c.channels, 48000, c.frames),
                          tambro::render::OutputFileError)
                << c.channels << " channels, " << c.frames << " frames";
            continue;
        }
        tambro::render::WavWriter wav (file, c.channels, 48000, c.frames);
        file.close();
        file.commit();
        const auto header = readAll (path);
        const std::uint64_t dataBytes = c.frames * (std::uint64_t)c.channels * 4;
        ASSERT_EQ (header.size(), 58u);
        EXPECT_EQ (littleEndian (header, 4, 4), 50 + dataBytes) << c.frames;
        EXPECT_EQ (littleEndian (header, 54, 4), dataBytes) << c.frames;
        fs::remove (path);
    }
}
