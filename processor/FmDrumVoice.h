#pragma once

#include "processor/ParameterLayout.h"

#include <array>

// The five sound constants that make one voice what it is.
struct VoiceSound
{
    float baseFrequency; // Hz, at tune 0.5
    float modRatio;      // modulator frequency / carrier frequency
    float modIndex;      // peak phase deviation in radians at full modulation envelope
    float decayTime;     // seconds
    float modDecayRatio; // modulation decay time / amplitude decay time
};

// One two-operator FM drum voice: a sine modulator phase-modulating a sine carrier, exponential
// amplitude and modulation envelopes, and a fixed 25 Hz high-pass filter on the output.
// A plain record: the processor owns seven of them by value.
struct FmDrumVoice
{
    double sampleRate = 44100.0;
    double carrierPhase = 0.0; // cycles, in [0, 1) after every sample
    double modPhase = 0.0;     // cycles, in [0, 1) after every sample
    float baseFrequency = 200.0f;
    float modRatio = 1.4f;
    float modIndex = 4.0f;
    float decayTime = 1.0f;
    float modDecayRatio = 0.4f;
    float frequency = 200.0f;
    float ampEnv = 0.0f;
    float ampDecay = 0.0f;
    float modEnv = 0.0f;
    float modDecay = 0.0f;
    // High-pass biquad, coefficients normalised by a0, transposed direct form II state.
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    // The sample rates the voices play at. From the lowest on, every oscillator steps less than one
    // cycle per sample (the fastest modulator runs at 6622 Hz), so the phases stay in [0, 1). A voice
    // that rings on through a change of rate keeps its filter memory, which the new coefficients
    // answer with a transient that grows with the new rate over the old: between these two rates the
    // kit's mix stays within a few times its usual peak, far inside what the drive stage takes; from
    // 50 Hz to well above these rates it could grow until the drive stage overflowed.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;

    // Whether the voices can play at a sample rate: one from lowestSampleRate to highestSampleRate.
    static bool canPlayAt (double sampleRate);

    void prepare (double newSampleRate);
    void setParameters (float tune, float decay);
    void trigger (float velocity);
    float renderSample(); // advances the voice by one sample and returns it

    // Whether the phases, envelopes and filter memory all hold finite numbers.
    bool hasFiniteState() const;
    // Returns the phases, envelopes and filter memory to the values of a voice that has not played.
    void silence();

    // Per-sample phase steps of the carrier and of the modulator at the current frequency.
    double carrierIncrement() const;
    double modIncrement() const;
};

// The samples of up to eight voices over a stretch of up to 128 samples, interleaved by sample.
struct VoiceBlock
{
    static constexpr int maxVoices = 8;
    static constexpr int maxSamples = 128;

    alignas (16) float samples[maxSamples][maxVoices];
    std::array<bool, maxVoices> audible; // whether voice v has a nonzero sample in the stretch
};

// Advances each voice by numSamples samples and writes its output into block: the samples that
// rendering the voice one sample after another gives, bit for bit, except that a zero may carry the
// other sign (which no sum can tell apart). The voices are stepped side by side, and a voice whose
// amplitude envelope is zero skips its sines, since its carrier can only contribute zeros.
void renderVoices (FmDrumVoice* const* voices, int count, int numSamples, VoiceBlock& block);

// Sound constants of the seven voices, in VoiceIndex order.
extern const std::array<VoiceSound, numVoices> voiceSounds;

// Gives a voice the five sound constants of a row of voiceSounds.
void applySound (FmDrumVoice& voice, const VoiceSound& sound);
