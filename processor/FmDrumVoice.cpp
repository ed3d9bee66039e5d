#include "processor/FmDrumVoice.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <math.h>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define KYR_VOICE_PAIRS_SSE2 1
#include <emmintrin.h>
#endif

const std::array<VoiceSound, numVoices> voiceSounds{{
    {55.0f, 0.5f, 5.0f, 1.4f, 0.15f},   // kick
    {220.0f, 1.63f, 6.0f, 0.7f, 0.5f},  // snare
    {900.0f, 1.21f, 8.0f, 0.5f, 0.9f},  // clap
    {700.0f, 4.73f, 9.0f, 0.35f, 1.0f}, // closed hi-hat
    {700.0f, 4.73f, 9.0f, 1.0f, 1.0f},  // open hi-hat
    {110.0f, 1.4f, 3.0f, 1.0f, 0.3f},   // tom
    {480.0f, 2.76f, 7.0f, 0.25f, 0.8f}, // rim
}};

void applySound (FmDrumVoice& voice, const VoiceSound& sound)
{
    voice.baseFrequency = sound.baseFrequency;
    voice.modRatio = sound.modRatio;
    voice.modIndex = sound.modIndex;
    voice.decayTime = sound.decayTime;
    voice.modDecayRatio = sound.modDecayRatio;
}

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double highPassOmegaTimesRate = 157.07963267948966; // 2 pi x 25 Hz
constexpr double highPassQ = 1.4;                             // 2 x Q, Q = 0.7
constexpr double lnOneThousandth = -6.90775527898;            // ln (0.001): a 60 dB fall
constexpr double shortestDecaySeconds = 0.0001;

constexpr int maxVoices = VoiceBlock::maxVoices;
constexpr int maxSamples = VoiceBlock::maxSamples;

// Per-sample factor that takes an envelope down by 60 dB in the given time.
float decayFactor (float seconds, double sampleRate)
{
    return (float)std::exp (lnOneThousandth /
                            (std::max ((double)seconds, shortestDecaySeconds) * sampleRate));
}

// Two doubles side by side, for stepping several voices at once: an SSE2 register where the machine
// has one, a plain pair elsewhere. Either way each lane is plain IEEE double arithmetic.
#ifdef KYR_VOICE_PAIRS_SSE2
using DoublePair = __m128d;

DoublePair loadPair (const double* p)
{
    return _mm_loadu_pd (p);
}
void storePair (double* p, DoublePair v)
{
    _mm_storeu_pd (p, v);
}
DoublePair add (DoublePair a, DoublePair b)
{
    return _mm_add_pd (a, b);
}
DoublePair subtract (DoublePair a, DoublePair b)
{
    return _mm_sub_pd (a, b);
}
DoublePair multiply (DoublePair a, DoublePair b)
{
    return _mm_mul_pd (a, b);
}
// A phase that reaches a whole cycle loses it; one below a cycle loses +0, which leaves it unchanged.
DoublePair wrapPhases (DoublePair next)
{
    const __m128d one = _mm_set1_pd (1.0);
    return _mm_sub_pd (next, _mm_and_pd (_mm_cmpge_pd (next, one), one));
}
DoublePair widenPair (const float* p)
{
    return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
}
void narrowPair (float* p, DoublePair v)
{
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (_mm_cvtpd_ps (v)));
}
#else
struct DoublePair
{
    double lo, hi;
};

DoublePair loadPair (const double* p)
{
    return {p[0], p[1]};
}
void storePair (double* p, DoublePair v)
{
    p[0] = v.lo;
    p[1] = v.hi;
}
DoublePair add (DoublePair a, DoublePair b)
{
    return {a.lo + b.lo, a.hi + b.hi};
}
DoublePair subtract (DoublePair a, DoublePair b)
{
    return {a.lo - b.lo, a.hi - b.hi};
}
DoublePair multiply (DoublePair a, DoublePair b)
{
    return {a.lo * b.lo, a.hi * b.hi};
}
DoublePair wrapPhases (DoublePair next)
{
    return {next.lo >= 1.0 ? next.lo - 1.0 : next.lo, next.hi >= 1.0 ? next.hi - 1.0 : next.hi};
}
DoublePair widenPair (const float* p)
{
    return {(double)p[0], (double)p[1]};
}
void narrowPair (float* p, DoublePair v)
{
    p[0] = (float)v.lo;
    p[1] = (float)v.hi;
}
#endif

constexpr int numPairs = maxVoices / 2;

// What the oscillators and envelopes of the voices went through in a stretch of samples, voice by
// voice within each sample: the phases after their step, in radians, and the envelopes before their
// decay. The carrier's angles become the carrier's sine arguments once the phase modulation is added.
struct Steps
{
    alignas (16) double carrierAngles[maxSamples][maxVoices];
    alignas (16) double modAngles[maxSamples][maxVoices];
    float amplitudes[maxSamples][maxVoices];
    float modulations[maxSamples][maxVoices];
    float modulators[maxSamples][maxVoices]; // the modulators' sines
};

// Steps the phases and both envelopes of all voices side by side, in as many lanes as there can be
// voices (unused lanes step by zero), and records them in steps when asked to. A voice whose amplitude
// envelope is zero keeps the same zero.
template <bool record>
void stepOscillators (FmDrumVoice* const* voices, int count, int numSamples, Steps* steps)
{
    double phaseValues[2][maxVoices] = {}, stepValues[2][maxVoices] = {};
    float amplitudes[maxVoices] = {}, ampFactors[maxVoices] = {}, modulations[maxVoices] = {},
          modFactors[maxVoices] = {};
    for (int v = 0; v < count; ++v)
    {
        const auto& voice = *voices[v];
        phaseValues[0][v] = voice.carrierPhase;
        phaseValues[1][v] = voice.modPhase;
        stepValues[0][v] = voice.carrierIncrement();
        stepValues[1][v] = voice.modIncrement();
        amplitudes[v] = voice.ampEnv;
        ampFactors[v] = voice.ampDecay;
        modulations[v] = voice.modEnv;
        modFactors[v] = voice.modDecay;
    }

    const double twoPis[2] = {twoPi, twoPi};
    const DoublePair toRadians = loadPair (twoPis);
    DoublePair carriers[numPairs], modulators[numPairs], carrierSteps[numPairs], modSteps[numPairs];
    for (int p = 0; p < numPairs; ++p)
    {
        carriers[p] = loadPair (&phaseValues[0][2 * p]);
        modulators[p] = loadPair (&phaseValues[1][2 * p]);
        carrierSteps[p] = loadPair (&stepValues[0][2 * p]);
        modSteps[p] = loadPair (&stepValues[1][2 * p]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int p = 0; p < numPairs; ++p)
        {
            carriers[p] = wrapPhases (add (carriers[p], carrierSteps[p]));
            modulators[p] = wrapPhases (add (modulators[p], modSteps[p]));
            if constexpr (record)
            {
                storePair (&steps->carrierAngles[i][2 * p], multiply (carriers[p], toRadians));
                storePair (&steps->modAngles[i][2 * p], multiply (modulators[p], toRadians));
            }
        }
        for (int v = 0; v < maxVoices; ++v)
        {
            if constexpr (record)
            {
                steps->amplitudes[i][v] = amplitudes[v];
                steps->modulations[i][v] = modulations[v];
            }
            amplitudes[v] = amplitudes[v] * ampFactors[v];
            modulations[v] = modulations[v] * modFactors[v];
        }
    }

    for (int p = 0; p < numPairs; ++p)
    {
        storePair (&phaseValues[0][2 * p], carriers[p]);
        storePair (&phaseValues[1][2 * p], modulators[p]);
    }
    for (int v = 0; v < count; ++v)
    {
        auto& voice = *voices[v];
        voice.carrierPhase = phaseValues[0][v];
        voice.modPhase = phaseValues[1][v];
        voice.ampEnv = amplitudes[v];
        voice.modEnv = modulations[v];
    }
}

// The carrier's sine arguments of all voices side by side: its angle plus the phase modulation,
// (modulator x modIndex) x modulation envelope in single precision, widened.
void addPhaseModulation (const float (&modIndices)[maxVoices], int numSamples, Steps& steps)
{
    for (int i = 0; i < numSamples; ++i)
    {
        float pm[maxVoices];
        for (int v = 0; v < maxVoices; ++v)
            pm[v] = (steps.modulators[i][v] * modIndices[v]) * steps.modulations[i][v];
        for (int p = 0; p < numPairs; ++p)
        {
            double* angles = &steps.carrierAngles[i][2 * p];
            storePair (angles, add (loadPair (angles), widenPair (&pm[2 * p])));
        }
    }
}

// The high-pass filters of the voices in the block, two voices side by side, on the carrier samples
// in place; the voices' lanes past count hold zeros and stay zeros.
void runFilters (FmDrumVoice* const* voices, int count, int numSamples, VoiceBlock& block)
{
    double coefficients[5][maxVoices] = {}, memory[2][maxVoices] = {};
    for (int v = 0; v < count; ++v)
    {
        const auto& voice = *voices[v];
        const double values[] = {voice.b0, voice.b1, voice.b2, voice.a1, voice.a2};
        for (int c = 0; c < 5; ++c)
            coefficients[c][v] = values[c];
        memory[0][v] = voice.z1;
        memory[1][v] = voice.z2;
    }

    DoublePair b0[numPairs], b1[numPairs], b2[numPairs], a1[numPairs], a2[numPairs], z1[numPairs],
        z2[numPairs];
    for (int p = 0; p < numPairs; ++p)
    {
        b0[p] = loadPair (&coefficients[0][2 * p]);
        b1[p] = loadPair (&coefficients[1][2 * p]);
        b2[p] = loadPair (&coefficients[2][2 * p]);
        a1[p] = loadPair (&coefficients[3][2 * p]);
        a2[p] = loadPair (&coefficients[4][2 * p]);
        z1[p] = loadPair (&memory[0][2 * p]);
        z2[p] = loadPair (&memory[1][2 * p]);
    }

    for (int i = 0; i < numSamples; ++i)
        for (int p = 0; p < numPairs; ++p)
        {
            float* samples = &block.samples[i][2 * p];
            const DoublePair x = widenPair (samples);
            const DoublePair y = add (multiply (b0[p], x), z1[p]);
            z1[p] = add (subtract (multiply (b1[p], x), multiply (a1[p], y)), z2[p]);
            z2[p] = subtract (multiply (b2[p], x), multiply (a2[p], y));
            narrowPair (samples, y);
        }

    for (int p = 0; p < numPairs; ++p)
    {
        storePair (&memory[0][2 * p], z1[p]);
        storePair (&memory[1][2 * p], z2[p]);
    }
    for (int v = 0; v < count; ++v)
    {
        voices[v]->z1 = memory[0][v];
        voices[v]->z2 = memory[1][v];
    }
}

// The carrier samples, before the filter, of the voices whose amplitude envelope is not zero, while all
// voices step. The sines run in passes of their own, voice by voice (the modulators', then the
// carriers'), so that the sines of successive samples do not wait for one another and little else
// has to survive the calls.
void renderCarriers (FmDrumVoice* const* voices, int count, int numSamples, VoiceBlock& block)
{
    std::array<bool, maxVoices> voiced{};
    float modIndices[maxVoices] = {};
    for (int v = 0; v < count; ++v)
    {
        voiced[(size_t)v] = voices[v]->ampEnv != 0.0f;
        modIndices[v] = voices[v]->modIndex;
    }

    Steps steps;
    stepOscillators<true> (voices, count, numSamples, &steps);
    std::memset (steps.modulators, 0, sizeof (steps.modulators));
    for (int v = 0; v < count; ++v)
        if (voiced[(size_t)v])
            for (int i = 0; i < numSamples; ++i)
                steps.modulators[i][v] = (float)std::sin (steps.modAngles[i][v]);

    addPhaseModulation (modIndices, numSamples, steps);
    for (int v = 0; v < count; ++v)
        if (voiced[(size_t)v])
            for (int i = 0; i < numSamples; ++i)
                block.samples[i][v] = (float)std::sin (steps.carrierAngles[i][v]) * steps.amplitudes[i][v];
}

// Whether each voice's column of the block holds a sample other than a zero of either sign.
void findAudibleVoices (int numSamples, VoiceBlock& block)
{
    std::uint32_t magnitudeBits[maxVoices] = {};
    for (int i = 0; i < numSamples; ++i)
        for (int v = 0; v < maxVoices; ++v)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &block.samples[i][v], sizeof bits);
            magnitudeBits[v] |= bits & 0x7fffffffu;
        }
    for (int v = 0; v < maxVoices; ++v)
        block.audible[(size_t)v] = magnitudeBits[v] != 0;
}
} // namespace

bool FmDrumVoice::canPlayAt (double sampleRate)
{
    return sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
}

void FmDrumVoice::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const double w = highPassOmegaTimesRate / sampleRate;
    const double c = std::cos (w);
    const double alpha = std::sin (w) / highPassQ;
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + c) * 0.5 / a0;
    b1 = -(1.0 + c) / a0;
    b2 = (1.0 + c) * 0.5 / a0;
    a1 = (-2.0 * c) / a0;
    a2 = (1.0 - alpha) / a0;
}

void FmDrumVoice::setParameters (float tune, float decay)
{
    frequency = ::powf (2.0f, (tune - 0.5f) * 2.0f) * baseFrequency;
    const float t = (decay * 0.6f + 0.05f) * decayTime;
    ampDecay = decayFactor (t, sampleRate);
    modDecay = decayFactor (t * modDecayRatio, sampleRate);
}

void FmDrumVoice::trigger (float velocity)
{
    ampEnv = velocity;
    carrierPhase = 0.0;
    modPhase = 0.0;
    modEnv = 1.0f;
}

float FmDrumVoice::renderSample()
{
    FmDrumVoice* self = this;
    VoiceBlock block;
    renderVoices (&self, 1, 1, block);
    return block.samples[0][0];
}

bool FmDrumVoice::hasFiniteState() const
{
    return std::isfinite (carrierPhase) && std::isfinite (modPhase) && std::isfinite (ampEnv) &&
           std::isfinite (modEnv) && std::isfinite (z1) && std::isfinite (z2);
}

void FmDrumVoice::silence()
{
    carrierPhase = 0.0;
    modPhase = 0.0;
    ampEnv = 0.0f;
    modEnv = 0.0f;
    z1 = 0.0;
    z2 = 0.0;
}

double FmDrumVoice::carrierIncrement() const
{
    return (double)frequency / sampleRate;
}

double FmDrumVoice::modIncrement() const
{
    return (double)(frequency * modRatio) / sampleRate;
}

// A voice whose amplitude envelope is zero would multiply its carrier's sine by that zero: its
// carrier samples are zeros (of either sign), so they are left +0 without computing the sines. The
// filter treats both zeros alike: a sum with a nonzero term ignores them and a product with them is a
// zero, so its output and memory can differ only in the sign of a zero.
void renderVoices (FmDrumVoice* const* voices, int count, int numSamples, VoiceBlock& block)
{
    assert (count <= maxVoices && numSamples <= maxSamples);
    std::memset (block.samples, 0, sizeof (block.samples));
    block.audible.fill (false);

    bool anyVoiced = false, filtersAtRest = true;
    for (int v = 0; v < count; ++v)
    {
        anyVoiced = anyVoiced || voices[v]->ampEnv != 0.0f;
        filtersAtRest = filtersAtRest && voices[v]->z1 == 0.0 && voices[v]->z2 == 0.0;
    }

    if (anyVoiced)
    {
        renderCarriers (voices, count, numSamples, block);
    }
    else
    {
        stepOscillators<false> (voices, count, numSamples, nullptr);
        // Filters with empty memories and zero input stay empty and output zeros.
        if (filtersAtRest)
            return;
    }

    runFilters (voices, count, numSamples, block);
    findAudibleVoices (numSamples, block);
}
