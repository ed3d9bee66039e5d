#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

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
    int exitCode;
    std::string output;
};

Run runTool (const std::string& arguments)
{
    const std::string command = std::string ("\"") + TAMBRO_RENDER_TOOL + "\" " + arguments + " 2>&1";
    std::string output;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
            output += buffer;
        const int status = pclose (pipe);
        return {WIFEXITED (status) ? WEXITSTATUS (status) : -1, output};
    }
    return {-1, ""};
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
    const tambro::render::Channels channels{{0.5f, -0.25f, 1.0f}, {-1.0f, 0.0f, 0.125f}};
    const auto path = prefix ("x.wav");
    tambro::render::writeWavFile (path, channels, 44100);
    const auto bytes = readAll (path);
    ASSERT_EQ (bytes.size(), 12u + 26u + 12u + 8u + 24u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ (littleEndian (bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ (littleEndian (bytes, 20, 2), 3u);     // IEEE float
    EXPECT_EQ (littleEndian (bytes, 22, 2), 2u);     // channels
    EXPECT_EQ (littleEndian (bytes, 24, 4), 44100u); // sample rate
    EXPECT_EQ (littleEndian (bytes, 34, 2), 32u);    // bits per sample
    EXPECT_EQ (littleEndian (bytes, 46, 4), 3u);     // frames in the fact chunk
    EXPECT_EQ (std::string (bytes.begin() + 50, bytes.begin() + 54), "data");
    const float expected[] = {0.5f, -1.0f, -0.25f, 0.0f, 1.0f, 0.125f};
    for (std::size_t i = 0; i < 6; ++i)
    {
        float sample;
        std::memcpy (&sample, &bytes[58 + 4 * i], 4);
        EXPECT_EQ (sample, expected[i]) << i;
    }
}

TEST_F (RenderToolTest, RendersTheDemoThroughTheBuiltBundle)
{
    const auto run = runTool ("--output \"" + prefix ("demo") +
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
    EXPECT_NE (run.output.find ("left: peak"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("right: peak"), std::string::npos) << run.output;
}

TEST_F (RenderToolTest, BadInputGetsAOneLineErrorAndNoOutputFiles)
{
    const fs::path badMidi = folder / "bad.mid";
    std::ofstream (badMidi) << "MThd but not really";
    const std::pair<const char*, std::string> cases[] = {
        {"missing MIDI file", "--midi \"" + (folder / "absent.mid").string() + "\""},
        {"malformed MIDI file", "--midi \"" + badMidi.string() + "\""},
        {"unknown program", "--program \"No Such Kit\""},
        {"sample rate not a number", "--sample-rate fast"},
        {"sample rate too low", "--sample-rate 100"},
        {"block size zero", "--block-size 0"},
        {"block size too large", "--block-size 100000"},
        {"unknown option", "--colour red"},
    };
    for (const auto& [what, arguments] : cases)
    {
        const auto run = runTool (arguments + " --output \"" + prefix ("out") + "\"");
        EXPECT_NE (run.exitCode, 0) << what;
        EXPECT_EQ (errorLines (run.output).size(), 1u) << what << ": " << run.output;
        EXPECT_FALSE (fs::exists (prefix ("out") + ".wav")) << what;
        EXPECT_FALSE (fs::exists (prefix ("out") + ".png")) << what;
    }

    const auto unwritable = runTool ("--output \"" + (folder / "no" / "such" / "x").string() + "\"");
    EXPECT_EQ (unwritable.exitCode, 1);
    const auto lines = errorLines (unwritable.output);
    ASSERT_EQ (lines.size(), 1u) << unwritable.output;
    EXPECT_EQ (lines[0].rfind ("tambro-render: cannot write", 0), 0u) << unwritable.output;
    fs::remove (badMidi);
    EXPECT_TRUE (nothingWritten());
}
