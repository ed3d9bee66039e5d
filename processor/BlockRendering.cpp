#include "processor/DriveStage.h"
#include "processor/TambroProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// General MIDI percussion notes that play the voices, in VoiceIndex order.
constexpr std::array<int, numVoices> voiceNotes{36, 38, 39, 42, 46, 45, 37};

// The hi-hats' decay parameters are scaled into their own ranges of decay time.
constexpr std::array<float, numVoices> voiceDecayFactors{1.0f, 1.0f, 1.0f, 0.6f, 1.6f, 1.0f, 1.0f};

// Pans, and the gains to the left and right channels that follow from them: a positive pan lowers the
// left gain to 1 - p, a negative one the right gain to 1 + p; there is no centre attenuation.
constexpr std::array<float, numVoices> voicePans{0.0f, 0.0f, 0.0f, 0.25f, 0.25f, 0.0f, -0.2f};

constexpr std::array<float, numVoices> channelGains (bool leftChannel)
{
    std::array<float, numVoices> gains{};
    for (size_t v = 0; v < gains.size(); ++v)
        gains[v] = leftChannel ? 1.0f - std::max (voicePans[v], 0.0f) : 1.0f + std::min (voicePans[v], 0.0f);
    return gains;
}

constexpr auto leftGains = channelGains (true);
constexpr auto rightGains = channelGains (false);

constexpr float openHatChokeFactor = 0.2f;
constexpr float midiVelocityScale = 1.0f / 127.0f;
constexpr double smoothingSeconds = 0.02;

// Voices render a stretch of samples into a scratch array of this many samples at a time.
constexpr int chunkSize = VoiceBlock::maxSamples;

// A note-on with a nonzero velocity on any channel, read from the event's bytes without building a
// juce::MidiMessage (which may allocate).
bool isNoteOn (const juce::MidiMessageMetadata& event)
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}
} // namespace

FmDrumVoice* TambroProcessor::findVoice (int index)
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

void TambroProcessor::triggerVoice (int voice, float velocity)
{
    if (auto* v = findVoice (voice))
    {
        v->trigger (velocity);
        if (voice == closedHat)
            openHatVoice.ampEnv = openHatVoice.ampEnv * openHatChokeFactor;
    }
}

float TambroProcessor::renderVoice (int voice)
{
    auto* v = findVoice (voice);
    return v != nullptr ? v->renderSample() : 0.0f;
}

float TambroProcessor::voicePan (int voice)
{
    return voice >= 0 && voice < numVoices ? voicePans[(size_t)voice] : 0.0f;
}

void TambroProcessor::prepareToPlay (double sampleRate, int)
{
    // At a rate where the voices cannot work, blocks come out silent and nothing is touched, so that
    // a later preparation at a rate they can work at starts from the state the processor had.
    playable = FmDrumVoice::canPlayAt (sampleRate);
    if (!playable)
        return;

    for (int index = 0; index < numVoices; ++index)
        findVoice (index)->prepare (sampleRate);

    for (int index = 0; index < numVoices; ++index)
        applySound (*findVoice (index), voiceSounds[(size_t)index]);

    driveSmoother.reset (sampleRate, smoothingSeconds);
    gainSmoother.reset (sampleRate, smoothingSeconds);

    // Playback starts at the drive and volume that the parameters hold, without a ramp from the
    // smoothers' previous values, and with drive memories that let silence through as exact zeros.
    driveSmoother.setCurrentAndTargetValue (driveAmountTarget());
    gainSmoother.setCurrentAndTargetValue (outputGainTarget());
    settleDriveMemories();
}

void TambroProcessor::settleDriveMemories()
{
    for (size_t slot = 0; slot < adaaPrevInput.size(); ++slot)
        drive::settleOnSilence ({adaaPrevInput[slot], adaaPrevAntiderivative[slot]});
}

void TambroProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numOutputChannels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Everything below writes channel 0: a buffer without channels leaves the whole block untouched.
    if (buffer.getNumChannels() == 0)
        return;

    buffer.clear();
    if (playable)
        renderBlock (buffer, midi, numSamples, numOutputChannels);
    meterValues[1].store (buffer.getMagnitude (0, numSamples), std::memory_order_relaxed);
}

// A sample that is not finite would go on into the host's mix and wreck everything after it: a block
// that holds one comes out as silence, and the processor starts again from silence.
void TambroProcessor::renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                   int numSamples, int numOutputChannels)
{
    updateVoiceParameters();
    takePendingTriggers();
    renderVoiceMix (buffer, midi, numSamples, numOutputChannels);
    applyDrive (buffer, numSamples);
    applyOutputGain (buffer, numSamples, numOutputChannels);

    if (holdsNonFiniteSample (buffer, numSamples))
    {
        buffer.clear();
        returnToSilentStart();
        return;
    }
    recoverFromNonFiniteState();
}

// Whether any channel of the block holds an infinity or a NaN: a float whose exponent bits are all set.
bool TambroProcessor::holdsNonFiniteSample (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer (channel);
        std::uint32_t nonFinite = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            nonFinite |= (bits & exponentBits) == exponentBits ? 1u : 0u;
        }
        if (nonFinite != 0)
            return true;
    }
    return false;
}

// Every voice and both drive memories take the values they start from, as after a preparation.
void TambroProcessor::returnToSilentStart()
{
    for (int index = 0; index < numVoices; ++index)
        findVoice (index)->silence();
    settleDriveMemories();
}

// A number that is not finite, once in a voice or in a drive memory, would stay there for good and
// make every later block of the output NaN. Such state is returned to silence; finite state is left
// exactly as it is.
void TambroProcessor::recoverFromNonFiniteState()
{
    for (int index = 0; index < numVoices; ++index)
        if (auto* voice = findVoice (index); !voice->hasFiniteState())
            voice->silence();

    for (size_t slot = 0; slot < adaaPrevInput.size(); ++slot)
        drive::settleIfNotFinite ({adaaPrevInput[slot], adaaPrevAntiderivative[slot]});
}

void TambroProcessor::updateVoiceParameters()
{
    for (size_t index = 0; index < (size_t)numVoices; ++index)
        findVoice ((int)index)
            ->setParameters (tuneParams[index]->load(),
                             decayParams[index]->load() * voiceDecayFactors[index]);
}

void TambroProcessor::takePendingTriggers()
{
    for (int index = 0; index < numVoices; ++index)
    {
        const int velocity = pendingTriggers[(size_t)index].exchange (0);
        if (velocity > 0)
            triggerVoice (index, (float)velocity / 127.0f);
    }
}

void TambroProcessor::playNoteOn (const juce::MidiMessageMetadata& event)
{
    if (!isNoteOn (event))
        return;

    for (int index = 0; index < numVoices; ++index)
        if (voiceNotes[(size_t)index] == event.data[1])
            triggerVoice (index, (float)event.data[2] * midiVelocityScale);
}

// Sample-accurate MIDI: the events up to a sample act before that sample is rendered, so the block
// is rendered in stretches that end where the next event is due.
void TambroProcessor::renderVoiceMix (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                      int numSamples, int numOutputChannels)
{
    float* left = buffer.getWritePointer (0);
    float* right = numOutputChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    auto event = midi.cbegin();

    for (int start = 0; start < numSamples;)
    {
        for (; event != midi.cend() && (*event).samplePosition <= start; ++event)
            playNoteOn (*event);

        const int end = event != midi.cend() ? std::min ((*event).samplePosition, numSamples) : numSamples;
        while (start < end)
        {
            const int count = std::min (chunkSize, end - start);
            mixVoices (left, right, start, count);
            start += count;
        }
    }
}

// Writes the voices' samples, scaled by their levels and panned, summed in VoiceIndex order. A voice
// without a nonzero sample only adds zeros, which change no sum that starts from +0: when no voice has
// one, the channels keep the zeros they hold.
void TambroProcessor::mixVoices (float* left, float* right, int start, int count)
{
    std::array<FmDrumVoice*, numVoices> voices{};
    for (int index = 0; index < numVoices; ++index)
        voices[(size_t)index] = findVoice (index);

    VoiceBlock block;
    renderVoices (voices.data(), numVoices, count, block);
    if (std::none_of (block.audible.begin(), block.audible.end(), [] (bool audible) { return audible; }))
        return;

    for (int i = 0; i < count; ++i)
    {
        float l = 0.0f;
        float r = 0.0f;
        for (size_t v = 0; v < (size_t)numVoices; ++v)
        {
            const float x = block.samples[i][v] * levelParams[v]->load (std::memory_order_relaxed);
            l += leftGains[v] * x;
            r += rightGains[v] * x;
        }
        left[start + i] = l;
        if (right != nullptr)
            right[start + i] = r;
    }
}
