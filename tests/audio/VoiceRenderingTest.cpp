// Voices rendered a stretch at a time, side by side, against the reference model stepped one sample
// at a time: the samples and the voices' state agree bit for bit (a zero may carry either sign).
#include "AudioRig.h"

#include <cstdint>

namespace
{
FmDrumVoice voiceWithSound (size_t row, double rate)
{
    FmDrumVoice voice;
    voice.prepare (rate);
    applySound (voice, voiceSounds[row]);
    return voice;
}

reference::Voice modelWithSound (size_t row, double rate)
{
    reference::Voice model;
    model.prepare (rate);
    const auto& sound = voiceSounds[row];
    model.base = sound.baseFrequency;
    model.ratio = sound.modRatio;
    model.index = sound.modIndex;
    model.decayTime = sound.decayTime;
    model.modDecayRatio = sound.modDecayRatio;
    return model;
}

bool sameSample (float a, float b)
{
    return (a == 0.0f && b == 0.0f) || bitsOf (a) == bitsOf (b);
}

::testing::AssertionResult sameState (const FmDrumVoice& voice, const reference::Voice& model)
{
    if (voice.carrierPhase != model.carrierPhase || voice.modPhase != model.modPhase)
        return ::testing::AssertionFailure() << "phases differ";
    if (bitsOf (voice.ampEnv) != bitsOf (model.amp) || bitsOf (voice.modEnv) != bitsOf (model.mod))
        return ::testing::AssertionFailure() << "envelopes differ";
    if (voice.z1 != model.z1 || voice.z2 != model.z2)
        return ::testing::AssertionFailure() << "filter memories differ";
    return ::testing::AssertionSuccess();
}

struct Dice
{
    std::uint64_t state = 0x51ed2701;
    int below (int n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (int)((state >> 33) % (std::uint64_t)n);
    }
};
} // namespace

TEST (VoiceRendering, BlocksOfVoicesMatchTheModelSampleBySample)
{
    // A voice set of every size from one voice to all seven, with triggers, parameter changes and a
    // change of sample rate between blocks of every length up to the longest. Every voice passes
    // through all its conditions: untriggered, sounding, without amplitude while its filter rings.
    juce::ScopedNoDenormals noDenormals; // as while processing
    for (int count = 1; count <= numVoices; ++count)
    {
        double rate = 16000.0;
        std::vector<FmDrumVoice> voices;
        std::vector<reference::Voice> models;
        for (size_t v = 0; v < (size_t)count; ++v)
        {
            voices.push_back (voiceWithSound (v, rate));
            models.push_back (modelWithSound (v, rate));
        }
        std::vector<FmDrumVoice*> pointers;
        for (auto& voice : voices)
            pointers.push_back (&voice);

        Dice dice;
        VoiceBlock block;
        int withoutAmplitude = 0;
        for (int b = 0; b < 500; ++b)
        {
            if (b == 200)
            {
                rate = 22050.0;
                for (size_t v = 0; v < (size_t)count; ++v)
                {
                    voices[v].prepare (rate);
                    models[v].prepare (rate);
                }
            }
            for (size_t v = 0; v < (size_t)count; ++v)
            {
                // The shortest notes, seldom retriggered: the envelopes run out and the filters ring on.
                const float tune = (float)dice.below (1001) * 0.001f;
                voices[v].setParameters (tune, 0.0f);
                models[v].setParameters (tune, 0.0f);
                if ((b + 17 * (int)v) % 300 == 0)
                {
                    const float velocity = (float)(1 + dice.below (127)) / 127.0f;
                    voices[v].trigger (velocity);
                    models[v].trigger (velocity);
                }
            }

            const int n = b % 50 == 0 ? VoiceBlock::maxSamples : dice.below (VoiceBlock::maxSamples + 1);
            renderVoices (pointers.data(), count, n, block);
            for (size_t v = 0; v < (size_t)count; ++v)
            {
                withoutAmplitude += voices[v].ampEnv == 0.0f && voices[v].z1 != 0.0 ? 1 : 0;
                bool nonzero = false;
                for (int i = 0; i < n; ++i)
                {
                    const float expected = models[v].render();
                    ASSERT_TRUE (sameSample (block.samples[i][v], expected))
                        << count << " voices, block " << b << ", voice " << v << ", sample " << i << ": "
                        << block.samples[i][v] << " instead of " << expected;
                    nonzero = nonzero || expected != 0.0f;
                }
                ASSERT_EQ (block.audible[v], nonzero) << count << " voices, block " << b << ", voice " << v;
                ASSERT_TRUE (sameState (voices[v], models[v]))
                    << count << " voices, block " << b << ", voice " << v;
            }
        }
        EXPECT_GT (withoutAmplitude, 0) << count;
    }
}

TEST (VoiceRendering, AVoiceWithoutAmplitudeStepsItsPhasesAndModulationEnvelope)
{
    // A trigger at velocity 0 leaves the amplitude at zero but starts the modulation envelope.
    auto voice = voiceWithSound (3, 48000.0);
    auto model = modelWithSound (3, 48000.0);
    voice.setParameters (0.7f, 0.4f);
    model.setParameters (0.7f, 0.4f);
    voice.trigger (0.0f);
    model.trigger (0.0f);

    FmDrumVoice* pointer = &voice;
    VoiceBlock block;
    for (int b = 0; b < 100; ++b)
    {
        renderVoices (&pointer, 1, VoiceBlock::maxSamples, block);
        for (int i = 0; i < VoiceBlock::maxSamples; ++i)
            ASSERT_EQ (model.render(), 0.0f);
        ASSERT_FALSE (block.audible[0]);
        ASSERT_TRUE (sameState (voice, model)) << b;
    }
    EXPECT_GT (voice.modEnv, 0.0f);
}

TEST (VoiceRendering, RenderSampleStepsOneSample)
{
    for (size_t row = 0; row < (size_t)numVoices; ++row)
    {
        auto voice = voiceWithSound (row, 44100.0);
        auto model = modelWithSound (row, 44100.0);
        voice.setParameters (0.5f, 0.5f);
        model.setParameters (0.5f, 0.5f);
        voice.trigger (0.9f);
        model.trigger (0.9f);
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE (sameSample (voice.renderSample(), model.render())) << row << " " << i;
        EXPECT_TRUE (sameState (voice, model)) << row;
    }
}
