#include "AudioFiles.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tambro::render
{
namespace
{
namespace fs = std::filesystem;

// The signals that remove the temporary files before they end the process.
constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary names of the output files that exist, for the signal handler. It may only read
// them and call async-signal-safe functions.
std::atomic<const char*> temporaryNames[8];
static_assert (std::atomic<const char*>::is_always_lock_free);

// What the files are going through, for a signal that may come on any thread: nothing (idle), a
// change of names that must not be cut short (changing), such a change with a signal waiting for
// its end (the signal's number), or the end of the process (ending).
constexpr int idle = 0, changing = -1, ending = -2;
std::atomic<int> fileState{idle};
static_assert (std::atomic<int>::is_always_lock_free);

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

// Raised in its own handler, the signal comes when the handler returns; elsewhere at once.
void removeTemporaryFilesAndEnd (int signal)
{
    for (auto& slot : temporaryNames)
        if (const char* name = slot.load())
            ::unlink (name);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

extern "C" void onCleanupSignal (int signal)
{
    for (int state = fileState.load(); state == idle || state == changing;)
    {
        if (state == idle && fileState.compare_exchange_weak (state, ending))
        {
            removeTemporaryFilesAndEnd (signal);
            return;
        }
        if (state == changing && fileState.compare_exchange_weak (state, signal))
            return; // taken up when the change is complete
    }
    // Otherwise another signal is waiting already, or is ending the process.
}

// While it exists, the signals of cleanupSignals wait: names change and files come and go as one
// step. A signal that came meanwhile ends the process when it goes.
class SignalsWait
{
public:
    SignalsWait()
    {
        for (int state = idle; !fileState.compare_exchange_weak (state, changing); state = idle)
            if (state == ending) // another thread removes the files and ends the process
                for (;;)
                    ::pause();
    }

    ~SignalsWait()
    {
        if (int state = changing; !fileState.compare_exchange_strong (state, idle))
        {
            fileState.store (ending);
            removeTemporaryFilesAndEnd (state);
        }
    }

    SignalsWait (const SignalsWait&) = delete;
    SignalsWait& operator= (const SignalsWait&) = delete;
};

// Creates a new file beside `path` under a hidden name of random letters and digits, drawing
// another name while one exists; answers its name and an open descriptor, or -1 with errno set.
std::pair<std::string, int> createTemporaryFile (const std::string& path)
{
    static std::random_device random;
    constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick (0, sizeof (characters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string leaf = ".tambro-render-";
        for (int i = 0; i < 6; ++i)
            leaf += characters[pick (random)];
        auto temporary = (fs::path (path).parent_path() / leaf).string();
        const int descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return {std::move (temporary), descriptor};
    }
    return {std::string(), -1}; // errno is EEXIST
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

// libpng reports through these instead of printing: the first error's text, or the system's reason
// when the file could not take the bytes.
struct PngWriting
{
    std::FILE* stream;
    int systemError = 0;
    std::string problem;
};

extern "C" void onPngError (png_structp png, png_const_charp message)
{
    auto& writing = *static_cast<PngWriting*> (png_get_error_ptr (png));
    if (writing.problem.empty())
        writing.problem = message;
    png_longjmp (png, 1);
}

extern "C" void onPngWarning (png_structp, png_const_charp) {}

extern "C" void writePngBytes (png_structp png, png_bytep data, std::size_t size)
{
    auto& writing = *static_cast<PngWriting*> (png_get_io_ptr (png));
    if (std::fwrite (data, 1, size, writing.stream) != size)
    {
        writing.systemError = errno;
        png_error (png, "write error");
    }
}

// The file is flushed when it is closed.
extern "C" void flushPngBytes (png_structp) {}

// Answers false when libpng ends with an error (it jumps back here).
bool encodePng (png_structp png, png_infop info, PngWriting& writing, const Picture& picture, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;
    png_set_write_fn (png, &writing, writePngBytes, flushPngBytes);
    png_set_IHDR (png, info, (png_uint_32)picture.width, (png_uint_32)picture.height, 8, PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    png_write_image (png, rows);
    png_write_end (png, nullptr);
    return true;
}

void writePng (OutputFile& file, const Picture& picture)
{
    PngWriting writing{file.stream(), 0, {}};
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, &writing, onPngError, onPngWarning);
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

    const bool written = encodePng (png, info, writing, picture, rows.data());
    png_destroy_write_struct (&png, &info);
    if (!written)
        throw OutputFileError (
            "cannot write " + file.path() + ": " +
            (writing.systemError != 0 ? std::strerror (writing.systemError) : writing.problem));
}
} // namespace

OutputFile::OutputFile (std::string path)
    : name (std::move (path))
{
    const SignalsWait signalsWait;
    int descriptor = -1;
    std::tie (temporaryName, descriptor) = createTemporaryFile (name);
    if (descriptor < 0)
        fail();
    file = ::fdopen (descriptor, "wb");
    if (file == nullptr || !recordTemporaryName (temporaryName.c_str()))
    {
        const int error = file == nullptr ? errno : EMFILE;
        file == nullptr ? ::close (descriptor) : std::fclose (file);
        file = nullptr;
        ::unlink (temporaryName.c_str());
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
        const SignalsWait signalsWait;
        ::unlink (temporaryName.c_str());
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
    commitTogether ({this});
}

namespace
{
// One file's way to its name: the earlier file of that name put aside (keptAs, empty when there
// was none), then the new file moved from its temporary name to its own.
struct Move
{
    OutputFile* file;
    std::string keptAs;
    bool placed = false;
};

// Moves an earlier file of the name aside under a new temporary name; answers false with errno set
// when it cannot. Without an earlier file, keptAs stays empty.
bool putAside (Move& move, const std::string& name)
{
    auto [aside, descriptor] = createTemporaryFile (name);
    if (descriptor < 0)
        return false;
    ::close (descriptor);
    if (std::rename (name.c_str(), aside.c_str()) == 0)
    {
        move.keptAs = std::move (aside);
        return true;
    }
    const int error = errno;
    ::unlink (aside.c_str());
    errno = error;
    return error == ENOENT;
}
} // namespace

void commitTogether (const std::vector<OutputFile*>& files)
{
    const SignalsWait signalsWait;
    std::vector<Move> moves;
    const OutputFile* failed = nullptr;
    int error = 0;
    for (auto* file : files)
    {
        auto& move = moves.emplace_back (Move{file, {}});
        move.placed =
            putAside (move, file->name) && std::rename (file->temporaryName.c_str(), file->name.c_str()) == 0;
        if (!move.placed)
        {
            failed = file;
            error = errno;
            break;
        }
    }

    if (failed == nullptr)
    {
        for (auto& move : moves)
        {
            if (!move.keptAs.empty())
                ::unlink (move.keptAs.c_str());
            move.file->committed = true;
            forgetTemporaryName (move.file->temporaryName.c_str());
        }
        return;
    }

    // Back in reverse order: an earlier file to its name, over the new one; else a new file to its
    // temporary name, which goes with its object.
    std::string message = "cannot write " + failed->name + ": " + std::strerror (error);
    for (auto move = moves.rbegin(); move != moves.rend(); ++move)
    {
        const auto& name = move->file->name;
        if (!move->keptAs.empty() && std::rename (move->keptAs.c_str(), name.c_str()) != 0)
            message += "; the earlier " + name + " could not go back (" + std::strerror (errno) +
                       ") and is kept as " + move->keptAs + (move->placed ? ", " + name + " is new" : "");
        else if (move->keptAs.empty() && move->placed &&
                 std::rename (name.c_str(), move->file->temporaryName.c_str()) != 0)
            message += "; the new " + name + " could not be taken back (" + std::strerror (errno) + ")";
    }
    throw OutputFileError (message);
}

void removeTemporaryFilesOnInterrupt()
{
    for (int signal : cleanupSignals)
        if (std::signal (signal, onCleanupSignal) == SIG_IGN)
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
    commitTogether ({&wavFile, &pngFile});
}
} // namespace tambro::render
