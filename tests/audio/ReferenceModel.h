#pragma once

#include "processor/ParameterLayout.h"

#include <array>
#include <cstdint>
#include <vector>

// A plain, sample-by-sample model of the plug-in's audio path (voices, mix, drive stage, output gain
// and peak) that computes every step directly, one sample at a time, with none of the plug-in's
// rendering code (it shares only the voice count and order). Tests compare the plug-in's output with
// it bit for bit.
namespace reference
{
struct Voice
{
    double rate = 44100.0, carrierPhase = 0.0, modPhase = 0.0;
    float base = 200.0f, ratio = 1.4f, index = 4.0f, decayTime = 1.0f, modDecayRatio = 0.4f;
    float frequency = 200.0f, amp = 0.0f, ampFactor = 0.0f, mod = 0.0f, modFactor = 0.0f;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;

    void prepare (double sampleRate);
    void setParameters (float tune, float decay);
    void trigger (float velocity);
    float render();
};

// JUCE's linear smoother: a ramp of a fixed number of equal float steps, the last one landing on
// the target; a new target that is approximately the old one is ignored.
struct Ramp
{
    float current = 1.0f, target = 1.0f, step = 0.0f;
    int countdown = 0, length = 0;

    void reset (double sampleRate);
    void setTarget (float value);
    // Stands still at value: no ramp in progress.
    void stand (float value);
    float next();
};

struct Event
{
    int position;
    std::vector<std::uint8_t> bytes;
};

using Channels = std::vector<std::vector<float>>;

struct Model
{
    std::array<Voice, numVoices> voices;
    std::array<float, numVoices> levels{}, tunes{}, decays{};
    float drive = 0.0f, volume = 0.0f;
    std::array<int, numVoices> posted{};
    Ramp driveRamp, gainRamp;
    std::array<double, 2> previousInput{}, previousAntiderivative{};
    float peak = 0.0f;

    // Sets the voices' rate and sounds; the ramps stand still at the drive and volume held now, and
    // the drive memories hold what silence leaves in them.
    void prepare (double sampleRate);
    // Renders one block into `out` (its channel count is the buffer's; `outputs` is the processor's
    // output channel count), with the events sorted by position.
    void process (Channels& out, int numSamples, int outputs, const std::vector<Event>& events);

private:
    float driveAmount() const;
    float outputGain() const;
    void triggerVoice (int voice, float velocity);
    void applyDrive (Channels& out, int numSamples);
};
} // namespace reference
