/*
 * Tests `FmDrumVoice`, a phase-modulation drum voice. Its output is compared against
 * `referenceSamples`, an independent per-sample model of a sine carrier phase-modulated by a sine
 * modulator. Each oscillator has its own exponential envelope, and a high-pass biquad follows
 * them. Tests call `prepare(rate)`, `applySound`, `setParameters(tune, decay)`,
 * `trigger(velocity)` and then `renderSample` in turn, and inspect the voice's public state:
 * phases, envelopes, decay factors and the filter coefficients and memory. They cover how
 * `prepare` and `trigger` touch that state, and the tune, decay and phase ranges.
 */
#include "processor/FmDrumVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// An independent model of one voice, computed sample by sample without the voice's code: returns the
// first samples after a trigger of a freshly prepared voice with the given settings.
std::vector<float> referenceSamples (const VoiceSound& sound, double rate, bool prepared, float tune,
                                     float decay, float velocity, int count)
{
    const double pi2 = 2.0 * 3.141592653589793;
    // Identity coefficients. When the voice is not prepared, the filter passes samples through
    // unchanged.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    if (prepared)
    {
        // A second-order high-pass at 25 Hz with Q 0.7, normalised by a0.
        const double w = pi2 * 25.0 / rate, cw = std::cos (w), alpha = std::sin (w) / (2.0 * 0.7),
                     a0 = 1.0 + alpha;
        b0 = b2 = (1.0 + cw) / 2.0 / a0;
        b1 = -(1.0 + cw) / a0;
        a1 = -2.0 * cw / a0;
        a2 = (1.0 - alpha) / a0;
    }
    // Tune 0 to 1 maps to a factor of 2^-1 to 2^1. With a 55 Hz base this gives 27.5, 55 and 110
    // Hz.
    const float f = std::pow (2.0f, (tune - 0.5f) * 2.0f) * sound.baseFrequency;
    // The decay knob scales the sound's decay time by 0.05 to 0.65, for example 0.35 at decay 0.5.
    const float seconds = (decay * 0.6f + 0.05f) * sound.decayTime;
    // A per-sample factor that reaches 0.001 after `seconds`. For 0.1 s at 48000 Hz that is exp(ln
    // 0.001 / 4800), about 0.99856.
    const auto ampFactor = (float)std::exp (std::log (0.001) / ((double)seconds * rate));
    // The modulator envelope decays over a fraction `modDecayRatio` of the same time.
    const auto modFactor =
        (float)std::exp (std::log (0.001) / ((double)(seconds * sound.modDecayRatio) * rate));

    std::vector<float> out;
    double carrier = 0, modulator = 0, s1 = 0, s2 = 0;
    // Amplitude starts at the velocity and the modulation depth at 1.
    float amp = velocity, mod = 1.0f;
    for (int k = 0; k < count; ++k)
    {
        // Phases advance before they are used, so the first sample sits one step past zero.
        modulator = std::fmod (modulator + (double)(f * sound.modRatio) / rate, 1.0);
        carrier = std::fmod (carrier + (double)f / rate, 1.0);
        // The modulation is in radians and scaled by the index and its envelope. It is added to
        // the carrier phase on the next line.
        const float pm = ((float)std::sin (pi2 * modulator) * sound.modIndex) * mod;
        const float x = (float)std::sin (pi2 * carrier + (double)pm) * amp;
        // Envelopes shrink after the sample is made, so the first sample carries the full
        // velocity.
        amp *= ampFactor;
        mod *= modFactor;
        // Transposed direct form II: s1 and s2 carry the filter's memory between samples.
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        out.push_back ((float)y);
    }
    return out;
}

// `prepare` precedes `applySound`, the order the tests use for a voice that plays a given sound.
FmDrumVoice preparedVoice (const VoiceSound& sound, double rate)
{
    FmDrumVoice voice;
    voice.prepare (rate);
    applySound (voice, sound);
    return voice;
}
} // namespace

TEST (FmDrumVoice, HighPassCoefficientsAtCommonRates)
{
    struct Case
    {
        double rate, b0, b1, a1, a2;
    };
    // Reference coefficients for the 25 Hz high-pass at 44100 and 48000 Hz, to about seven
    // decimals.
    const Case cases[] = {
        {44100.0, 0.9974591, -1.9949182, -1.9949118, 0.9949245},
        {48000.0, 0.9976653, -1.9953306, -1.9953252, 0.9953359},
    };
    for (const auto& c : cases)
    {
        FmDrumVoice voice;
        voice.prepare (c.rate);
        EXPECT_NEAR (voice.b0, c.b0, 5e-8) << c.rate;
        EXPECT_EQ (voice.b2, voice.b0) << c.rate;
        EXPECT_NEAR (voice.b1, c.b1, 5e-8) << c.rate;
        EXPECT_NEAR (voice.a1, c.a1, 5e-8) << c.rate;
        EXPECT_NEAR (voice.a2, c.a2, 5e-8) << c.rate;
    }
}

TEST (FmDrumVoice, PrepareKeepsARingingVoiceRinging)
{
    auto voice = preparedVoice (voiceSounds[0], 44100.0);
    voice.setParameters (0.5f, 0.5f);
    voice.trigger (1.0f);
    for (int k = 0; k < 100; ++k)
        voice.renderSample();
    // The whole voice is copied, so every field can be compared after re-preparing at another
    // rate.
    const auto before = voice;
    // Only the coefficients change. Envelope, phase and filter memory carry on, so a rate change
    // does not cut off a sounding hit.
    voice.prepare (48000.0);
    EXPECT_EQ (voice.ampEnv, before.ampEnv);
    EXPECT_EQ (voice.carrierPhase, before.carrierPhase);
    EXPECT_EQ (voice.z1, before.z1);
    EXPECT_EQ (voice.z2, before.z2);
    EXPECT_NE (voice.b0, before.b0);
}

TEST (FmDrumVoice, TuneSpansAnOctaveEachWay)
{
    FmDrumVoice voice;
    voice.baseFrequency = 55.0f;
    const std::pair<float, float> cases[] = {{0.0f, 27.5f}, {0.5f, 55.0f}, {1.0f, 110.0f}};
    for (const auto& [tune, frequency] : cases)
    {
        voice.setParameters (tune, 0.5f);
        EXPECT_EQ (voice.frequency, frequency) << tune;
    }
}

TEST (FmDrumVoice, DecayFactorsOfTheKickAndTheHats)
{
    auto kick = preparedVoice (voiceSounds[0], 44100.0);
    kick.setParameters (0.5f, 0.5f);
    EXPECT_NEAR (kick.ampDecay, 0.9996804f, 1e-7f);
    EXPECT_NEAR (kick.modDecay, 0.9978712f, 1e-7f);

    // Indexes 3 and 4 are checked to use one decay factor for both envelopes, so their
    // `modDecayRatio` must give equal factors.
    for (size_t hat : {3u, 4u})
    {
        auto voice = preparedVoice (voiceSounds[hat], 44100.0);
        voice.setParameters (0.5f, 0.3f);
        EXPECT_EQ (voice.ampDecay, voice.modDecay) << hat;
    }
}

TEST (FmDrumVoice, AnUntriggeredVoiceIsSilentWhileItsPhasesAdvance)
{
    auto voice = preparedVoice (voiceSounds[1], 48000.0);
    voice.setParameters (0.5f, 0.5f);
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ (voice.renderSample(), 0.0f);
    // 1000 samples of 220 Hz at 48000 Hz advance the phase by 4.583 cycles, leaving 0.583. This
    // shows the oscillator keeps running without a trigger.
    EXPECT_NEAR (voice.carrierPhase, std::fmod (1000.0 * 220.0 / 48000.0, 1.0), 1e-9);
    EXPECT_GT (voice.modPhase, 0.0);
}

TEST (FmDrumVoice, FirstSamplesAfterATriggerMatchAnIndependentModel)
{
    struct Case
    {
        size_t sound;
        double rate;
        float tune, decay, velocity;
    };
    // The cases span every sound, rates from 22050 to 96000 Hz, the ends of tune and decay
    // (including a decay of 1.6, beyond 1), and fractional velocities.
    const Case cases[] = {
        {0, 44100.0, 0.5f, 0.5f, 1.0f}, {1, 48000.0, 0.3f, 0.8f, 0.7874016f}, {2, 96000.0, 1.0f, 0.0f, 0.5f},
        {3, 44100.0, 0.0f, 0.6f, 1.0f}, {4, 48000.0, 0.7f, 1.6f, 0.25f},      {5, 22050.0, 0.5f, 1.0f, 1.0f},
        {6, 44100.0, 0.9f, 0.2f, 0.9f},
    };
    for (const auto& c : cases)
    {
        const auto& sound = voiceSounds[c.sound];
        auto voice = preparedVoice (sound, c.rate);
        voice.setParameters (c.tune, c.decay);
        voice.trigger (c.velocity);
        // 2000 samples are compared at a tolerance of 2e-6, which allows for float rounding but
        // not for a different order of steps.
        const auto expected = referenceSamples (sound, c.rate, true, c.tune, c.decay, c.velocity, 2000);
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_NEAR (voice.renderSample(), expected[k], 2e-6f) << "voice " << c.sound << " sample " << k;
    }
}

TEST (FmDrumVoice, AnUnpreparedVoiceRendersItsDefaultSoundUnfiltered)
{
    FmDrumVoice voice;
    voice.setParameters (0.5f, 0.5f);
    voice.trigger (1.0f);
    // The sound an unconfigured voice is expected to carry, fed to the model without the filter.
    const VoiceSound defaults{200.0f, 1.4f, 4.0f, 1.0f, 0.4f};
    const auto expected = referenceSamples (defaults, 44100.0, false, 0.5f, 0.5f, 1.0f, 500);
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR (voice.renderSample(), expected[k], 2e-6f) << k;
}

TEST (FmDrumVoice, TheFirstSampleCarriesTheFullVelocityAndTheEnvelopeFallsGeometrically)
{
    auto voice = preparedVoice (voiceSounds[5], 48000.0);
    voice.setParameters (0.5f, 0.5f);
    voice.trigger (0.5f);
    voice.renderSample();
    // After one sample, each envelope has been multiplied by its factor exactly once.
    EXPECT_EQ (voice.ampEnv, 0.5f * voice.ampDecay);
    EXPECT_EQ (voice.modEnv, voice.modDecay);
}

TEST (FmDrumVoice, RetriggerRestartsTheOscillatorsAndKeepsTheFilterMemory)
{
    auto voice = preparedVoice (voiceSounds[0], 44100.0);
    voice.setParameters (0.5f, 0.5f);
    voice.trigger (1.0f);
    for (int k = 0; k < 300; ++k)
        voice.renderSample();
    // The filter memory is kept so it can be checked that retriggering leaves it alone. Clearing
    // it would cause a click.
    const double z1 = voice.z1, z2 = voice.z2;
    voice.trigger (0.6f);
    EXPECT_EQ (voice.carrierPhase, 0.0);
    EXPECT_EQ (voice.modPhase, 0.0);
    EXPECT_EQ (voice.modEnv, 1.0f);
    EXPECT_EQ (voice.ampEnv, 0.6f);
    EXPECT_EQ (voice.z1, z1);
    EXPECT_EQ (voice.z2, z2);
}

TEST (FmDrumVoice, DecayTimesAreFlooredAtATenthOfAMillisecond)
{
    FmDrumVoice voice;
    voice.prepare (48000.0);
    voice.decayTime = 0.0f;
    voice.setParameters (0.5f, 0.5f);
    // A decay time of 0 gives 0 seconds, raised to 0.0001 s. That is 4.8 samples at 48000 Hz, so
    // the factor is exp(ln 0.001 / 4.8), about 0.237, rather than a division by zero.
    EXPECT_NEAR (voice.ampDecay, (float)std::exp (std::log (0.001) / (0.0001 * 48000.0)), 1e-7f);
}

// From the lowest playable rate up, the phase wrap, which takes off one cycle per sample, keeps every
// voice's phases within a cycle even at the highest tune: each step is below a cycle.
TEST (FmDrumVoice, PhasesStayWithinACycleAtTheLowestPlayableRate)
{
    // `applySound` runs before `prepare` here, the reverse of `preparedVoice`, so the result must
    // not depend on that order.
    for (const auto& sound : voiceSounds)
    {
        FmDrumVoice voice;
        applySound (voice, sound);
        voice.prepare (FmDrumVoice::lowestSampleRate);
        // Tune 1 doubles every base frequency, giving the largest phase step per sample.
        voice.setParameters (1.0f, 0.5f);
        voice.trigger (1.0f);
        for (int i = 0; i < 1000; ++i)
        {
            voice.renderSample();
            ASSERT_GE (voice.carrierPhase, 0.0) << sound.baseFrequency << " Hz, sample " << i;
            ASSERT_LT (voice.carrierPhase, 1.0) << sound.baseFrequency << " Hz, sample " << i;
            ASSERT_GE (voice.modPhase, 0.0) << sound.baseFrequency << " Hz, sample " << i;
            ASSERT_LT (voice.modPhase, 1.0) << sound.baseFrequency << " Hz, sample " << i;
        }
    }
}
