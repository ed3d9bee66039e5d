#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tambro::render
{
struct OutputFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Channels of equal length, one vector of samples per channel.
using Channels = std::vector<std::vector<float>>;

// Writes a RIFF/WAVE file of 32-bit float samples. The file appears under its name only when it
// is complete: it is written to a temporary file beside it first and renamed. Throws
// OutputFileError when the file cannot be written.
void writeWavFile (const std::string& path, const Channels& channels, int sampleRate);

// Writes a PNG picture of the waveform: one lane per channel, the minimum and maximum of the
// samples under each column. Written like the WAV file, complete or not at all.
void writeWaveformPng (const std::string& path, const Channels& channels, int width = 1200,
                       int laneHeight = 160);
} // namespace tambro::render
