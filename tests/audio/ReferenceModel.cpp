/*
 * A plain per-sample rendering of the kit. Each voice is a sine carrier phase-modulated by a
 * second sine; its amplitude and modulation depth shrink by a constant factor every sample, and
 * its output runs through a double-precision high-pass biquad. Model::process sums the voices with
 * their pans, passes the mix through an antiderivative-smoothed tanh drive, then applies a ramped
 * output gain and records the block's peak. Model::prepare must run before process: it sets the
 * filter coefficients, the ramp lengths and the drive memories at rest.
 */
#include "ReferenceModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace reference
{
namespace
{
struct Sound
{
    float base, ratio, index, decayTime, modDecayRatio;
};

const Sound sounds[numVoices] = {{55.0f, 0.5f, 5.0f, 1.4f, 0.15f},  {220.0f, 1.63f, 6.0f, 0.7f, 0.5f},
                                 {900.0f, 1.21f, 8.0f, 0.5f, 0.9f}, {700.0f, 4.73f, 9.0f, 0.35f, 1.0f},
                                 {700.0f, 4.73f, 9.0f, 1.0f, 1.0f}, {110.0f, 1.4f, 3.0f, 1.0f, 0.3f},
                                 {480.0f, 2.76f, 7.0f, 0.25f, 0.8f}};
const int notes[numVoices] = {36, 38, 39, 42, 46, 45, 37};
const float pans[numVoices] = {0.0f, 0.0f, 0.0f, 0.25f, 0.25f, 0.0f, -0.2f};
const float decayScales[numVoices] = {1.0f, 1.0f, 1.0f, 0.6f, 1.6f, 1.0f, 1.0f};

float envelopeFactor (float seconds, double rate)
{
    // Per-sample decay factor: after seconds * rate samples, the product of factors reaches
    // exp(-6.90775527898). The 0.0001 s floor keeps a zero decay from dividing by zero.
    return (float)std::exp (-6.90775527898 / (std::max ((double)seconds, 0.0001) * rate));
}

double wrap (double phase)
{
    // A single subtraction keeps the phase below 1 only while each increment stays below 1.
    return phase >= 1.0 ? phase - 1.0 : phase;
}

// The C library's values, never compile-time ones.
double runtimeTanh (double x)
{
    // The volatile argument stops the compiler from folding the call into a constant.
    volatile double argument = x;
    return std::tanh (argument);
}

double runtimeLogCosh (double x)
{
    volatile double argument = x;
    return std::log (std::cosh (argument));
}

// The float 0.3f widened to double, so this bias equals a float constant.
const double bias = (double)0.3f;
} // namespace

void Voice::prepare (double sampleRate)
{
    rate = sampleRate;
    // These are the standard high-pass biquad coefficients with alpha = sin(w) / 1.4, normalised
    // by a0.
    const double w = 157.07963267948966 / rate;
    const double c = std::cos (w), alpha = std::sin (w) / 1.4, a0 = 1.0 + alpha;
    b0 = (1.0 + c) * 0.5 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = (1.0 + c) * 0.5 / a0;
    a1 = (-2.0 * c) / a0;
    a2 = (1.0 - alpha) / a0;
}

void Voice::setParameters (float tune, float decay)
{
    // Tune 0.5 keeps the base frequency, while 0 halves it and 1 doubles it; for example, a base
    // of 55 at tune 1 gives 110.
    frequency = powf (2.0f, (tune - 0.5f) * 2.0f) * base;
    // For example, decay 1 with decayTime 1.4 gives 0.65 * 1.4 = 0.91 s.
    const float t = (decay * 0.6f + 0.05f) * decayTime;
    ampFactor = envelopeFactor (t, rate);
    modFactor = envelopeFactor (t * modDecayRatio, rate);
}

void Voice::trigger (float velocity)
{
    amp = velocity;
    // Phases and modulation depth restart, but the filter memories z1 and z2 carry on.
    carrierPhase = modPhase = 0.0;
    mod = 1.0f;
}

float Voice::render()
{
    modPhase = wrap (modPhase + (double)(frequency * ratio) / rate);
    const auto m = (float)std::sin (modPhase * 6.283185307179586);
    const float pm = (m * index) * mod;
    carrierPhase = wrap (carrierPhase + (double)frequency / rate);
    // The sample uses the amplitude before this step's decay, so the first sample after a trigger
    // is at full velocity.
    const float a = amp;
    amp = amp * ampFactor;
    mod = mod * modFactor;
    const auto x = (double)((float)std::sin (carrierPhase * 6.283185307179586 + (double)pm) * a);
    // Transposed direct form II, evaluated in double.
    const double y = b0 * x + z1;
    z1 = (b1 * x - a1 * y) + z2;
    z2 = b2 * x - a2 * y;
    return (float)y;
}

void Ramp::reset (double sampleRate)
{
    // At 48000 Hz the ramp lasts 960 samples.
    length = (int)std::floor (0.02 * sampleRate);
    current = target;
    countdown = 0;
}

void Ramp::setTarget (float value)
{
    // A near-equal target leaves any glide that is already running untouched.
    if (juce::approximatelyEqual (value, target))
        return;
    target = value;
    if (length <= 0)
    {
        current = value;
        countdown = 0;
        return;
    }
    countdown = length;
    step = (target - current) / (float)countdown;
}

void Ramp::stand (float value)
{
    current = target = value;
    countdown = 0;
}

float Ramp::next()
{
    if (countdown <= 0)
        return target;
    // The last step lands exactly on target, so rounding in step never leaves a residue.
    current = --countdown > 0 ? current + step : target;
    return current;
}

void Model::prepare (double sampleRate)
{
    for (size_t v = 0; v < (size_t)numVoices; ++v)
    {
        voices[v].prepare (sampleRate);
        const auto& s = sounds[v];
        voices[v].base = s.base;
        voices[v].ratio = s.ratio;
        voices[v].index = s.index;
        voices[v].decayTime = s.decayTime;
        voices[v].modDecayRatio = s.modDecayRatio;
    }
    driveRamp.reset (sampleRate);
    gainRamp.reset (sampleRate);
    // Both ramps begin at the current settings, so no glide plays after prepare.
    driveRamp.stand (driveAmount());
    gainRamp.stand (outputGain());
    previousInput = {bias, bias};
    // The drive memories start as though the input had rested at zero (the bias alone).
    previousAntiderivative.fill (runtimeLogCosh (bias));
}

float Model::driveAmount() const
{
    // Drive 0 gives 1 and drive 1 gives 24.
    return 1.0f + 23.0f * ((drive * 100.0f) / 100.0f);
}

float Model::outputGain() const
{
    // Volume is in decibels: -6 gives about 0.501, and -100 or below gives 0.
    return volume > -100.0f ? powf (10.0f, volume * 0.05f) : 0.0f;
}

void Model::triggerVoice (int voice, float velocity)
{
    voices[(size_t)voice].trigger (velocity);
    // Triggering voice 3 also scales voice 4's ringing amplitude by 0.2.
    if (voice == 3)
        voices[4].amp = voices[4].amp * 0.2f;
}

void Model::process (Channels& out, int numSamples, int outputs, const std::vector<Event>& events)
{
    juce::ScopedNoDenormals noDenormals;
    if (out.empty())
        return;
    const auto n = (size_t)numSamples;
    for (auto& channel : out)
        channel.assign (n, 0.0f);

    for (size_t v = 0; v < (size_t)numVoices; ++v)
        voices[v].setParameters (tunes[v], decays[v] * decayScales[v]);
    for (int v = 0; v < numVoices; ++v)
    {
        // Posted triggers are consumed, so each one fires only once.
        const int t = std::exchange (posted[(size_t)v], 0);
        if (t > 0)
            triggerVoice (v, (float)t / 127.0f);
    }

    size_t e = 0;
    for (size_t s = 0; s < n; ++s)
    {
        // Events at or before sample s fire here, so negative positions fire at sample 0.
        for (; e < events.size() && events[e].position <= (int)s; ++e)
        {
            const auto& b = events[e].bytes;
            // Only note-ons with nonzero velocity fire, on any MIDI channel.
            if (b.size() >= 3 && (b[0] & 0xf0) == 0x90 && b[2] != 0)
                for (int v = 0; v < numVoices; ++v)
                    if (notes[v] == b[1])
                        triggerVoice (v, b[2] * (1.0f / 127.0f));
        }
        float left = 0.0f, right = 0.0f;
        for (size_t v = 0; v < (size_t)numVoices; ++v)
        {
            const float x = voices[v].render() * levels[v];
            left += (1.0f - std::max (pans[v], 0.0f)) * x;
            right += (1.0f + std::min (pans[v], 0.0f)) * x;
        }
        out[0][s] = left;
        if (outputs > 1)
            out[1][s] = right;
    }

    applyDrive (out, numSamples);

    gainRamp.setTarget (outputGain());
    for (size_t i = 0; i < n; ++i)
    {
        const float g = gainRamp.next();
        for (size_t ch = 0; ch < (size_t)outputs; ++ch)
            out[ch][i] *= g;
    }

    peak = 0.0f;
    for (const auto& channel : out)
        for (size_t i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (channel[i]));
}

void Model::applyDrive (Channels& out, int numSamples)
{
    // Subtracting tanh(bias) maps silent input to zero output.
    const double biasTanh = runtimeTanh (bias);
    driveRamp.setTarget (driveAmount());

    for (size_t ch = 0; ch < out.size(); ++ch)
    {
        // Channels past the second share the second channel's memory.
        const size_t k = std::min (ch, (size_t)1);
        for (size_t i = 0; i < (size_t)numSamples; ++i)
        {
            const float u = driveRamp.next();
            const double b = (double)out[ch][i] * (double)u + bias;
            const double f = std::log (std::cosh (b));
            const double p = previousInput[k], d = b - p;
            const double y =
                std::abs (d) < 1e-6 ? std::tanh ((b + p) * 0.5) : (f - previousAntiderivative[k]) / d;
            previousInput[k] = b;
            previousAntiderivative[k] = f;
            out[ch][i] = (float)(1.0 / std::tanh ((double)u)) * (float)(y - biasTanh);
        }
    }
}
} // namespace reference
