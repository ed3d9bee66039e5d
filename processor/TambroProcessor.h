#pragma once

#include "processor/FmDrumVoice.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The plug-in's audio processor: seven FM drum voices played from MIDI note-ons and from
// trigger requests posted by the editor, mixed to stereo, driven, scaled by the output volume.
class TambroProcessor : public juce::AudioProcessor
{
public:
    TambroProcessor();
    ~TambroProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Per-voice operations by VoiceIndex; an index outside 0 to numVoices - 1 triggers nothing and renders 0.
    void triggerVoice (int voice, float velocity);
    float renderVoice (int voice);
    static float voicePan (int voice);

    juce::AudioProcessorValueTreeState apvts;

private:
    FmDrumVoice kickVoice;
    FmDrumVoice snareVoice;
    FmDrumVoice clapVoice;
    FmDrumVoice closedHatVoice;
    FmDrumVoice openHatVoice;
    FmDrumVoice tomVoice;
    FmDrumVoice rimVoice;

public:
    // Trigger requests from the editor: a velocity on the 1..127 scale, 0 when nothing is pending.
    // The audio thread takes each slot with one exchange per block.
    std::array<std::atomic<int>, numVoices> pendingTriggers{};

private:
    std::array<double, 2> adaaPrevInput{};
    std::array<double, 2> adaaPrevAntiderivative{};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveSmoother{1.0f};
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* volumeParam = nullptr;
    std::array<std::atomic<float>*, numVoices> levelParams{};
    std::array<std::atomic<float>*, numVoices> tuneParams{};
    std::array<std::atomic<float>*, numVoices> decayParams{};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother{1.0f};

public:
    // Levels published for the editor's meter: element 1 holds the last block's output peak
    // (linear), elements 0 and 2 stay 0. Written by the audio thread, polled by the meter.
    std::array<std::atomic<float>, 3> meterValues{};

private:
    // Set by the message thread; a host may ask for it from another thread.
    std::atomic<int> currentProgram{0};

    // Whether the last preparation was at a sample rate the voices can play at.
    bool playable = true;

    FmDrumVoice* findVoice (int index);
    void updateVoiceParameters();
    void takePendingTriggers();
    void playNoteOn (const juce::MidiMessageMetadata& event);
    void settleDriveMemories();
    void renderBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples,
                      int numOutputChannels);
    void renderVoiceMix (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples,
                         int numOutputChannels);
    void mixVoices (float* left, float* right, int start, int count);
    float driveAmountTarget() const;
    float outputGainTarget() const;
    void applyDrive (juce::AudioBuffer<float>& buffer, int numSamples);
    void applyOutputGain (juce::AudioBuffer<float>& buffer, int numSamples, int numOutputChannels);
    static bool holdsNonFiniteSample (const juce::AudioBuffer<float>& buffer, int numSamples);
    void returnToSilentStart();
    void recoverFromNonFiniteState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TambroProcessor)
};
