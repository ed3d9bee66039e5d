#include "processor/FmDrumVoice.h"

#include <algorithm>
#include <cmath>
#include <math.h>

const std::array<VoiceSound, 7> voiceSounds{{
    {55.0f, 0.5f, 5.0f, 1.4f, 0.15f},   // kick
    {220.0f, 1.63f, 6.0f, 0.7f, 0.5f},  // snare
    {900.0f, 1.21f, 8.0f, 0.5f, 0.9f},  // clap
    {700.0f, 4.73f, 9.0f, 0.35f, 1.0f}, // closed hi-hat
    {700.0f, 4.73f, 9.0f, 1.0f, 1.0f},  // open hi-hat
    {110.0f, 1.4f, 3.0f, 1.0f, 0.3f},   // tom
    {480.0f, 2.76f, 7.0f, 0.25f, 0.8f}, // rim
}};

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double highPassOmegaTimesRate = 157.07963267948966; // 2 pi x 25 Hz
constexpr double highPassQ = 1.4;                             // 2 x Q, Q = 0.7
constexpr double lnOneThousandth = -6.90775527898;            // ln (0.001): a 60 dB fall
constexpr double shortestDecaySeconds = 0.0001;

// Per-sample factor that takes an envelope down by 60 dB in the given time.
float decayFactor(float seconds, double sampleRate)
{
    return (float)std::exp(lnOneThousandth / (std::max((double)seconds, shortestDecaySeconds) * sampleRate));
}
} // namespace

void FmDrumVoice::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const double w = highPassOmegaTimesRate / sampleRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / highPassQ;
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + c) * 0.5 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = (1.0 + c) * 0.5 / a0;
    a1 = (-2.0 * c) / a0;
    a2 = (1.0 - alpha) / a0;
}

void FmDrumVoice::setParameters(float tune, float decay)
{
    frequency = ::powf(2.0f, (tune - 0.5f) * 2.0f) * baseFrequency;
    const float t = (decay * 0.6f + 0.05f) * decayTime;
    ampDecay = decayFactor(t, sampleRate);
    modDecay = decayFactor(t * modDecayRatio, sampleRate);
}

void FmDrumVoice::trigger(float velocity)
{
    ampEnv = velocity;
    carrierPhase = 0.0;
    modPhase = 0.0;
    modEnv = 1.0f;
}

float FmDrumVoice::renderSample()
{
    modPhase += (double)(frequency * modRatio) / sampleRate;
    if (modPhase >= 1.0)
        modPhase -= 1.0;

    const auto m = (float)std::sin(modPhase * twoPi);
    const float pm = (m * modIndex) * modEnv;

    carrierPhase += (double)frequency / sampleRate;
    if (carrierPhase >= 1.0)
        carrierPhase -= 1.0;

    const float a = ampEnv;
    ampEnv = ampEnv * ampDecay;
    modEnv = modEnv * modDecay;

    const float x = (float)std::sin(carrierPhase * twoPi + (double)pm) * a;

    const auto xd = (double)x;
    const double y = b0 * xd + z1;
    z1 = (b1 * xd - a1 * y) + z2;
    z2 = b2 * xd - a2 * y;
    return (float)y;
}
