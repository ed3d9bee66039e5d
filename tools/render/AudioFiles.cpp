#include "AudioFiles.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

namespace tambro::render
{
namespace
{
using FileHandle = std::unique_ptr<std::FILE, int (*) (std::FILE*)>;

// Runs write on a temporary file beside path and renames it to path once it is complete; on any
// failure the temporary file is removed and nothing appears under path.
void writeAtomically (const std::string& path, const std::function<void (std::FILE*)>& write)
{
    const std::string temporary = path + ".partial-" + std::to_string (::getpid());
    try
    {
        FileHandle file (std::fopen (temporary.c_str(), "wb"), &std::fclose);
        if (file == nullptr)
            throw OutputFileError ("cannot write " + path + ": " + std::strerror (errno));
        write (file.get());
        if (std::fflush (file.get()) != 0 || std::ferror (file.get()) != 0)
            throw OutputFileError ("cannot write " + path + ": " + std::strerror (errno));
        if (std::fclose (file.release()) != 0)
            throw OutputFileError ("cannot write " + path + ": " + std::strerror (errno));
        if (std::rename (temporary.c_str(), path.c_str()) != 0)
            throw OutputFileError ("cannot write " + path + ": " + std::strerror (errno));
    }
    catch (...)
    {
        std::remove (temporary.c_str());
        throw;
    }
}

void putBytes (std::FILE* file, const void* data, std::size_t size)
{
    if (std::fwrite (data, 1, size, file) != size)
        throw OutputFileError (std::string ("write failed: ") + std::strerror (errno));
}

void putLittleEndian (std::FILE* file, std::uint32_t value, int numBytes)
{
    std::uint8_t bytes[4];
    for (int i = 0; i < numBytes; ++i)
        bytes[i] = (std::uint8_t) (value >> (8 * i));
    putBytes (file, bytes, (std::size_t)numBytes);
}

void putFloat (std::FILE* file, float sample)
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    putLittleEndian (file, bits, 4);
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

void drawLane (Picture& picture, const std::vector<float>& samples, int top, int laneHeight)
{
    for (int x = 0; x < picture.width; ++x)
        picture.set (x, top + laneHeight / 2, pictureCentreLine);

    if (samples.empty())
        return;

    for (int x = 0; x < picture.width; ++x)
    {
        const std::size_t begin = samples.size() * (std::size_t)x / (std::size_t)picture.width;
        const std::size_t end =
            std::max (begin + 1, samples.size() * (std::size_t) (x + 1) / (std::size_t)picture.width);
        const auto [low, high] =
            std::minmax_element (samples.begin() + (std::ptrdiff_t)begin,
                                 samples.begin() + (std::ptrdiff_t)std::min (end, samples.size()));
        for (int y = rowOf (*high, top, laneHeight); y <= rowOf (*low, top, laneHeight); ++y)
            picture.set (x, y, pictureWave);
    }
}

void writePng (std::FILE* file, const Picture& picture)
{
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        throw OutputFileError ("cannot set up the PNG writer");
    }

    std::vector<png_bytep> rows ((std::size_t)picture.height);
    for (int y = 0; y < picture.height; ++y)
        rows[(std::size_t)y] =
            const_cast<png_bytep> (&picture.pixels[(std::size_t)y * (std::size_t)picture.width * 3]);

    bool failed = false;
    if (setjmp (png_jmpbuf (png)) != 0)
        failed = true;
    else
    {
        png_init_io (png, file);
        png_set_IHDR (png, info, (png_uint_32)picture.width, (png_uint_32)picture.height, 8,
                      PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                      PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);
        png_write_image (png, rows.data());
        png_write_end (png, nullptr);
    }
    png_destroy_write_struct (&png, &info);
    if (failed)
        throw OutputFileError ("PNG encoding failed");
}
} // namespace

void writeWavFile (const std::string& path, const Channels& channels, int sampleRate)
{
    const auto numChannels = (std::uint32_t)channels.size();
    const auto numFrames = channels.empty() ? std::size_t (0) : channels.front().size();
    const auto dataBytes = (std::uint64_t)numFrames * numChannels * 4;
    if (dataBytes > 0xffffffffull - 64)
        throw OutputFileError ("cannot write " + path + ": the audio is too long for a WAV file");

    writeAtomically (path,
                     [&] (std::FILE* file)
                     {
                         putBytes (file, "RIFF", 4);
                         putLittleEndian (file, (std::uint32_t) (4 + 26 + 12 + 8 + dataBytes), 4);
                         putBytes (file, "WAVE", 4);
                         putBytes (file, "fmt ", 4);
                         putLittleEndian (file, 18, 4);
                         putLittleEndian (file, wavFloatFormat, 2);
                         putLittleEndian (file, numChannels, 2);
                         putLittleEndian (file, (std::uint32_t)sampleRate, 4);
                         putLittleEndian (file, (std::uint32_t)sampleRate * numChannels * 4, 4);
                         putLittleEndian (file, numChannels * 4, 2);
                         putLittleEndian (file, 32, 2);
                         putLittleEndian (file, 0, 2); // no extension
                         putBytes (file, "fact", 4);
                         putLittleEndian (file, 4, 4);
                         putLittleEndian (file, (std::uint32_t)numFrames, 4);
                         putBytes (file, "data", 4);
                         putLittleEndian (file, (std::uint32_t)dataBytes, 4);
                         for (std::size_t frame = 0; frame < numFrames; ++frame)
                             for (const auto& channel : channels)
                                 putFloat (file, channel[frame]);
                     });
}

void writeWaveformPng (const std::string& path, const Channels& channels, int width, int laneHeight)
{
    Picture picture (width, laneHeight * std::max (1, (int)channels.size()));
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
        drawLane (picture, channels[channel], (int)channel * laneHeight, laneHeight);

    writeAtomically (path, [&] (std::FILE* file) { writePng (file, picture); });
}
} // namespace tambro::render
