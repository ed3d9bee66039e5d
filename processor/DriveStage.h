#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The arithmetic of the drive stage: a biased tanh saturator with first-order antiderivative
// anti-aliasing, its output freed of the bias's offset and normalised by tanh of the drive amount.
namespace drive
{
using AmountSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// The drive amount u, 1 to 24, for the drive parameter's value, 0 to 1.
float amountFor (float driveParameter);

// One channel's memory: the previous biased input and its antiderivative log (cosh ()).
struct Memory
{
    double& previousInput;
    double& previousAntiderivative;
};

// Sets the memory to what silence leaves in it, so that silence comes out as exact zeros from the
// first sample on.
void settleOnSilence (Memory memory);

// Settles a memory that holds a number that is not finite; a finite memory is left as it is.
void settleIfNotFinite (Memory memory);

// Drives numSamples samples of one channel in place. The amount takes one smoothing step per sample;
// the memory carries over from the channel's previous block.
void processChannel (float* samples, int numSamples, AmountSmoother& amount, Memory memory);
} // namespace drive
