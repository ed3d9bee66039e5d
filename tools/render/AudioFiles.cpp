#include "AudioFiles.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <utility>

#include <unistd.h>

namespace tambro::render
{
namespace
{
// The temporary names of the output files that exist, for the signal handler. It may only read
// them and call async-signal-safe functions.
std::atomic<const char*> temporaryNames[8];
static_assert (std::atomic<const char*>::is_always_lock_free);

bool recordTemporaryName (const char* name)
{
    for (auto& slot : temporaryNames)
        if (const char* expected = nullptr; slot.compare_exchange_strong (expected, name))
            return true;
    return false;
}

void forgetTemporaryName (const char* name)
{
    for (auto& slot : temporaryNames)
        if (const char* expected = name; slot.compare_exchange_strong (expected, nullptr))
            return;
}

extern "C" void removeTemporaryFilesAndEnd (int signal)
{
    for (auto& slot : temporaryNames)
        if (const char* name = slot.load())
            ::unlink (name);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void appendLittleEndian (std::vector<std::uint8_t>& bytes, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
}

void appendText (std::vector<std::uint8_t>& bytes, const char* fourCharacters)
{
    bytes.insert (bytes.end(), fourCharacters, fourCharacters + 4);
}

constexpr std::uint32_t wavFloatFormat = 3; // WAVE_FORMAT_IEEE_FLOAT

struct Rgb
{
    std::uint8_t r, g, b;
};

constexpr Rgb pictureBackground{0x0c, 0x0c, 0x0e};
constexpr Rgb pictureCentreLine{0x34, 0x34, 0x3b};
constexpr Rgb pictureWave{0xe8, 0xb2, 0x4c};

// One picture of width x height pixels, RGB rows.
struct Picture
{
    int width, height;
    std::vector<std::uint8_t> pixels;

    Picture (int w, int h)
        : width (w)
        , height (h)
        , pixels ((std::size_t)w * (std::size_t)h * 3)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set (x, y, pictureBackground);
    }

    void set (int x, int y, Rgb c)
    {
        auto* p = &pixels[((std::size_t)y * (std::size_t)width + (std::size_t)x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};

int rowOf (float sample, int top, int laneHeight)
{
    const float clamped = std::isfinite (sample) ? std::clamp (sample, -1.0f, 1.0f) : 0.0f;
    const int half = laneHeight / 2;
    return top + half - (int)std::lround (clamped * (float)(half - 2));
}

void drawLane (Picture& picture, const WaveformPeaks& peaks, int channel, int laneHeight)
{
    const int top = channel * laneHeight;
    for (int x = 0; x < picture.width; ++x)
        picture.set (x, top + laneHeight / 2, pictureCentreLine);

    if (!peaks.hasSamples())
        return;

    for (int x = 0; x < picture.width; ++x)
        for (int y = rowOf (peaks.highest (channel, x), top, laneHeight);
             y <= rowOf (peaks.lowest (channel, x), top, laneHeight); ++y)
            picture.set (x, y, pictureWave);
}

void writePng (OutputFile& file, const Picture& picture)
{
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        throw OutputFileError ("cannot write " + file.path() + ": cannot set up the PNG writer");
    }

    std::vector<png_bytep> rows ((std::size_t)picture.height);
    for (int y = 0; y < picture.height; ++y)
        rows[(std::size_t)y] =
            const_cast<png_bytep> (picture.pixels.data() + (std::size_t)y * (std::size_t)picture.width * 3);

    bool failed = false;
    if (setjmp (png_jmpbuf (png)) != 0)
        failed = true;
    else
    {
        png_init_io (png, file.stream());
        png_set_IHDR (png, info, (png_uint_32)picture.width, (png_uint_32)picture.height, 8,
                      PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                      PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);
        png_write_image (png, rows.data());
        png_write_end (png, nullptr);
    }
    png_destroy_write_struct (&png, &info);
    if (failed)
        throw OutputFileError ("cannot write " + file.path() + ": PNG encoding failed");
}
} // namespace

// The temporary name is recorded before the file is created, so that no interrupt can come between
// the file's creation and its record and leave the file behind.
OutputFile::OutputFile (std::string path)
    : name (std::move (path))
    , temporaryName (name + ".partial-" + std::to_string (::getpid()))
{
    if (!recordTemporaryName (temporaryName.c_str()))
        throw OutputFileError ("cannot write " + name + ": too many output files at once");
    file = std::fopen (temporaryName.c_str(), "wbx");
    if (file == nullptr)
    {
        const int error = errno;
        forgetTemporaryName (temporaryName.c_str());
        errno = error;
        fail();
    }
}

OutputFile::~OutputFile()
{
    if (file != nullptr)
        std::fclose (file);
    if (!committed)
    {
        std::remove (temporaryName.c_str());
        forgetTemporaryName (temporaryName.c_str());
    }
}

void OutputFile::fail() const
{
    throw OutputFileError ("cannot write " + name + ": " + std::strerror (errno));
}

void OutputFile::write (const void* data, std::size_t size)
{
    if (std::fwrite (data, 1, size, file) != size)
        fail();
}

void OutputFile::close()
{
    const bool written = std::fflush (file) == 0 && std::ferror (file) == 0;
    const bool closed = std::fclose (std::exchange (file, nullptr)) == 0;
    if (!written || !closed)
        fail();
}

void OutputFile::commit()
{
    if (std::rename (temporaryName.c_str(), name.c_str()) != 0)
        fail();
    committed = true;
    forgetTemporaryName (temporaryName.c_str());
}

void removeTemporaryFilesOnInterrupt()
{
    for (int signal : {SIGINT, SIGTERM})
        if (std::signal (signal, removeTemporaryFilesAndEnd) == SIG_IGN)
            std::signal (signal, SIG_IGN);
}

WavWriter::WavWriter (OutputFile& output, int channels, int sampleRate, std::uint64_t numFrames)
    : file (output)
    , numChannels (channels)
    , framesLeft (numFrames)
{
    const auto frameBytes = (std::uint32_t)numChannels * 4;
    const auto dataBytes = numFrames * frameBytes;
    if (dataBytes > 0xffffffffull - 64)
        throw OutputFileError ("cannot write " + file.path() + ": the audio is too long for a WAV file");

    std::vector<std::uint8_t> header;
    appendText (header, "RIFF");
    appendLittleEndian (header, (std::uint32_t) (4 + 26 + 12 + 8 + dataBytes), 4);
    appendText (header, "WAVE");
    appendText (header, "fmt ");
    appendLittleEndian (header, 18, 4);
    appendLittleEndian (header, wavFloatFormat, 2);
    appendLittleEndian (header, (std::uint32_t)numChannels, 2);
    appendLittleEndian (header, (std::uint32_t)sampleRate, 4);
    appendLittleEndian (header, (std::uint32_t)sampleRate * frameBytes, 4);
    appendLittleEndian (header, frameBytes, 2);
    appendLittleEndian (header, 32, 2);
    appendLittleEndian (header, 0, 2); // no extension
    appendText (header, "fact");
    appendLittleEndian (header, 4, 4);
    appendLittleEndian (header, (std::uint32_t)numFrames, 4);
    appendText (header, "data");
    appendLittleEndian (header, (std::uint32_t)dataBytes, 4);
    file.write (header.data(), header.size());
}

void WavWriter::write (const float* const* channels, int numSamples)
{
    if ((std::uint64_t)numSamples > framesLeft)
        throw std::logic_error ("more samples than announced for " + file.path());
    framesLeft -= (std::uint64_t)numSamples;

    interleaved.clear();
    for (int frame = 0; frame < numSamples; ++frame)
        for (int channel = 0; channel < numChannels; ++channel)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &channels[channel][frame], sizeof (bits));
            appendLittleEndian (interleaved, bits, 4);
        }
    file.write (interleaved.data(), interleaved.size());
}

void WavWriter::finish()
{
    if (framesLeft != 0)
        throw std::logic_error ("fewer samples than announced for " + file.path());
}

WaveformPeaks::WaveformPeaks (int numChannels, std::uint64_t frames, int width)
    : numFrames (frames)
    , numColumns ((std::size_t)width)
    , low ((std::size_t)numChannels,
           std::vector<float> ((std::size_t)width, std::numeric_limits<float>::infinity()))
    , high ((std::size_t)numChannels,
            std::vector<float> ((std::size_t)width, -std::numeric_limits<float>::infinity()))
{
}

std::uint64_t WaveformPeaks::columnBegin (std::size_t column) const
{
    return numFrames * column / numColumns;
}

std::uint64_t WaveformPeaks::columnEnd (std::size_t column) const
{
    return std::min (numFrames, std::max (columnBegin (column) + 1, columnBegin (column + 1)));
}

void WaveformPeaks::add (const float* const* channels, int numSamples)
{
    const auto start = position;
    position += (std::uint64_t)numSamples;
    for (auto x = firstOpenColumn; x < numColumns && columnBegin (x) < position; ++x)
    {
        const auto from = std::max (columnBegin (x), start) - start;
        const auto to = std::min (columnEnd (x), position) - start;
        for (std::size_t channel = 0; channel < low.size(); ++channel)
            for (auto i = from; i < to; ++i)
            {
                low[channel][x] = std::min (low[channel][x], channels[channel][i]);
                high[channel][x] = std::max (high[channel][x], channels[channel][i]);
            }
    }
    while (firstOpenColumn < numColumns && columnEnd (firstOpenColumn) <= position)
        ++firstOpenColumn;
}

void writeWaveformPng (OutputFile& file, const WaveformPeaks& peaks, int laneHeight)
{
    Picture picture (peaks.width(), laneHeight * std::max (1, peaks.channelCount()));
    for (int channel = 0; channel < peaks.channelCount(); ++channel)
        drawLane (picture, peaks, channel, laneHeight);
    writePng (file, picture);
}

RenderFiles::RenderFiles (const std::string& prefix, int numChannels, int sampleRate, std::uint64_t numFrames,
                          int pictureWidth)
    : wavFile (prefix + ".wav")
    , pngFile (prefix + ".png")
    , wav (wavFile, numChannels, sampleRate, numFrames)
    , peaks (numChannels, numFrames, pictureWidth)
{
}

void RenderFiles::add (const float* const* channels, int numSamples)
{
    wav.write (channels, numSamples);
    peaks.add (channels, numSamples);
}

void RenderFiles::finish()
{
    wav.finish();
    wavFile.close();
    writeWaveformPng (pngFile, peaks);
    pngFile.close();
    wavFile.commit();
    pngFile.commit();
}
} // namespace tambro::render
