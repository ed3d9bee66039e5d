#include "processor/TambroProcessor.h"

#include <algorithm>

namespace
{
// General MIDI percussion notes that play the voices, in VoiceIndex order.
constexpr std::array<int, numVoices> voiceNotes{36, 38, 39, 42, 46, 45, 37};

// The hi-hats' decay parameters are scaled into their own ranges of decay time.
constexpr std::array<float, numVoices> voiceDecayFactors{1.0f, 1.0f, 1.0f, 0.6f, 1.6f, 1.0f, 1.0f};

constexpr float openHatChokeFactor = 0.2f;
constexpr float midiVelocityScale = 1.0f / 127.0f;

bool isNoteOn(const juce::MidiMessageMetadata& event)
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}
} // namespace

FmDrumVoice* TambroProcessor::findVoice(int index)
{
    switch (index)
    {
    case kick:
        return &kickVoice;
    case snare:
        return &snareVoice;
    case clap:
        return &clapVoice;
    case closedHat:
        return &closedHatVoice;
    case openHat:
        return &openHatVoice;
    case tom:
        return &tomVoice;
    case rim:
        return &rimVoice;
    default:
        return nullptr;
    }
}

void TambroProcessor::triggerVoice(int voice, float velocity)
{
    if (auto* v = findVoice(voice))
    {
        v->trigger(velocity);
        if (voice == closedHat)
            openHatVoice.ampEnv = openHatVoice.ampEnv * openHatChokeFactor;
    }
}

float TambroProcessor::renderVoice(int voice)
{
    auto* v = findVoice(voice);
    return v != nullptr ? v->renderSample() : 0.0f;
}

float TambroProcessor::voicePan(int voice)
{
    switch (voice)
    {
    case closedHat:
    case openHat:
        return 0.25f;
    case rim:
        return -0.2f;
    default:
        return 0.0f;
    }
}

void TambroProcessor::prepareToPlay(double sampleRate, int)
{
    for (int index = 0; index < numVoices; ++index)
        findVoice(index)->prepare(sampleRate);

    for (int index = 0; index < numVoices; ++index)
    {
        auto& v = *findVoice(index);
        const auto& sound = voiceSounds[(size_t)index];
        v.baseFrequency = sound.baseFrequency;
        v.modRatio = sound.modRatio;
        v.modIndex = sound.modIndex;
        v.decayTime = sound.decayTime;
        v.modDecayRatio = sound.modDecayRatio;
    }

    constexpr double smoothingSeconds = 0.02;
    driveSmoother.reset(sampleRate, smoothingSeconds);
    gainSmoother.reset(sampleRate, smoothingSeconds);
    adaaPrevInput = {};
    adaaPrevAntiderivative = {};
}

void TambroProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numOutputChannels = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());

    if (numOutputChannels < 1)
        return;

    buffer.clear();
    updateVoiceParameters();
    takePendingTriggers();
    renderVoiceMix(buffer, midi, numSamples, numOutputChannels);
    applyDrive(buffer, numSamples);
    applyOutputGain(buffer, numSamples, numOutputChannels);
    meterValues[1].store(buffer.getMagnitude(0, numSamples), std::memory_order_relaxed);
}

void TambroProcessor::updateVoiceParameters()
{
    for (size_t index = 0; index < (size_t)numVoices; ++index)
        findVoice((int)index)
            ->setParameters(tuneParams[index]->load(), decayParams[index]->load() * voiceDecayFactors[index]);
}

void TambroProcessor::takePendingTriggers()
{
    for (int index = 0; index < numVoices; ++index)
    {
        const int velocity = pendingTriggers[(size_t)index].exchange(0);
        if (velocity > 0)
            triggerVoice(index, (float)velocity / 127.0f);
    }
}

void TambroProcessor::renderVoiceMix(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                     int numSamples, int numOutputChannels)
{
    float* left = buffer.getWritePointer(0);
    float* right = numOutputChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    auto event = midi.cbegin();

    for (int s = 0; s < numSamples; ++s)
    {
        for (; event != midi.cend() && (*event).samplePosition <= s; ++event)
        {
            const auto message = *event;
            if (!isNoteOn(message))
                continue;

            const auto note = std::find(voiceNotes.begin(), voiceNotes.end(), (int)message.data[1]);
            if (note != voiceNotes.end())
                triggerVoice((int)(note - voiceNotes.begin()), (float)message.data[2] * midiVelocityScale);
        }

        float l = 0.0f;
        float r = 0.0f;
        for (int index = 0; index < numVoices; ++index)
        {
            const float x = renderVoice(index) * levelParams[(size_t)index]->load();
            const float p = voicePan(index);
            l += (1.0f - std::max(p, 0.0f)) * x;
            r += (1.0f + std::min(p, 0.0f)) * x;
        }

        left[s] = l;
        if (right != nullptr)
            right[s] = r;
    }
}
