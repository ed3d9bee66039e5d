#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tambro::render
{
struct OutputFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A file that is written under a temporary name in its own folder and takes its own name only when
// committed. The temporary name is ".tambro-render-" and six random letters and digits, created
// exclusively (an existing file of that name is never opened, another name is drawn), so that no
// file left by an earlier run is in the way and the name is no longer than it has to be. Until the
// commit the temporary file is removed when the object goes, or when a signal of
// removeTemporaryFilesOnInterrupt ends the process; no other file is ever removed. Failures throw
// OutputFileError with a line that names the file.
class OutputFile
{
public:
    explicit OutputFile (std::string path);
    ~OutputFile();
    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    const std::string& path() const { return name; }
    std::FILE* stream() const { return file; }
    void write (const void* data, std::size_t size);
    void close();  // flushes and closes the temporary file
    void commit(); // after close(): the file takes its own name (see commitTogether)

private:
    friend void commitTogether (const std::vector<OutputFile*>& files);

    [[noreturn]] void fail() const;

    std::string name, temporaryName;
    std::FILE* file = nullptr;
    bool committed = false;
};

// After close(): gives every file its own name, or none of them. An earlier file of such a name is
// first put aside under a temporary name, and removed once all files have their names. When a step
// fails, the files that moved go back (the earlier files to their names, new files to their
// temporary names) and the error's line names the file that failed and why; if even a move back
// fails, the line also says which name holds what, and an earlier file that could not go back
// stays under the temporary name that the line gives. The signals of
// removeTemporaryFilesOnInterrupt wait until the files are all in place or all back.
void commitTogether (const std::vector<OutputFile*>& files);

// From this call on, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary files of the
// OutputFile objects that exist and then end the process as the signal would have, on whichever
// thread they come. A signal that was ignored stays ignored.
void removeTemporaryFilesOnInterrupt();

// A RIFF/WAVE file of 32-bit float samples whose length is known before the samples come: the
// header goes first, then the samples as they are rendered, block by block.
class WavWriter
{
public:
    // Throws OutputFileError when the length does not fit a WAV file.
    WavWriter (OutputFile& file, int numChannels, int sampleRate, std::uint64_t numFrames);

    // numSamples frames of numChannels channels.
    void write (const float* const* channels, int numSamples);

    // Checks that the announced number of frames was written.
    void finish();

private:
    OutputFile& file;
    int numChannels;
    std::uint64_t framesLeft;
    std::vector<std::uint8_t> interleaved;
};

// The lowest and highest sample under each column of a waveform picture, collected as the samples
// come, for a length known beforehand. Column x covers the samples from numFrames * x / width up
// to numFrames * (x + 1) / width, and at least one.
class WaveformPeaks
{
public:
    WaveformPeaks (int numChannels, std::uint64_t numFrames, int width = 1200);

    void add (const float* const* channels, int numSamples);

    int channelCount() const { return (int)low.size(); }
    int width() const { return (int)numColumns; }
    bool hasSamples() const { return numFrames > 0; }
    float lowest (int channel, int column) const { return low[(std::size_t)channel][(std::size_t)column]; }
    float highest (int channel, int column) const { return high[(std::size_t)channel][(std::size_t)column]; }

private:
    std::uint64_t columnBegin (std::size_t column) const;
    std::uint64_t columnEnd (std::size_t column) const;

    std::uint64_t numFrames, position = 0;
    std::size_t numColumns, firstOpenColumn = 0;
    std::vector<std::vector<float>> low, high;
};

// Writes a PNG picture of the peaks into the file: one lane per channel, a vertical line from the
// lowest to the highest sample in each column.
void writeWaveformPng (OutputFile& file, const WaveformPeaks& peaks, int laneHeight = 160);

// A render's two files, PREFIX.wav and PREFIX.png (its waveform picture), written as the samples
// come for a length known beforehand. Both take their names together when both are complete, in
// finish() (see commitTogether); until then, and if finish() fails, files under those names stay as
// they were.
class RenderFiles
{
public:
    RenderFiles (const std::string& prefix, int numChannels, int sampleRate, std::uint64_t numFrames,
                 int pictureWidth = 1200);

    void add (const float* const* channels, int numSamples);
    void finish();

private:
    OutputFile wavFile, pngFile;
    WavWriter wav;
    WaveformPeaks peaks;
};
} // namespace tambro::render
