#include "processor/DriveStage.h"
#include "processor/TambroProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The saturator's input bias: a single-precision constant used at double precision.
constexpr double driveBias = (double)0.3f;

constexpr float driveScale = 23.0f;
constexpr float driveOffset = 1.0f;
constexpr double nearEqualTolerance = 1e-6;

// The channel is driven in stretches of this many samples, held in scratch arrays.
constexpr int stretchSize = 128;

double antiderivative (double biased)
{
    return std::log (std::cosh (biased));
}

// Functions of the bias, evaluated by the C library at run time. A compile-time folded tanh can
// differ in the last bit from the library's, and only the library's value makes silence come out as
// exact zeros (the near-equal branch computes the same tanh at run time).
double atRunTime (double (*function) (double), double x)
{
    volatile double argument = x;
    return function (argument);
}

const double biasTanh = atRunTime ([] (double x) { return std::tanh (x); }, driveBias);
const double biasAntiderivative = atRunTime (antiderivative, driveBias);

// A channel of zeros whose memory already holds the bias's input comes out as zeros and leaves the
// memory as it is (see driveStretch).
bool isSilenceAfterSilence (const float* samples, int numSamples, drive::Memory memory)
{
    if (memory.previousInput != driveBias)
        return false;
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    return range.getStart() == 0.0f && range.getEnd() == 0.0f;
}

// The normaliser 1 / tanh (u), narrowed to float; a function of the amount alone, so it is computed
// again only when the amount moves.
class Normaliser
{
public:
    float operator() (float u)
    {
        if (u != amount)
        {
            amount = u;
            value = (float)(1.0 / std::tanh ((double)u));
        }
        return value;
    }

private:
    float amount = std::numeric_limits<float>::quiet_NaN();
    float value = 0.0f;
};

// Each output is the mean of tanh between the previous and the current biased input, from the
// antiderivative log (cosh ()); when the two inputs (nearly) coincide, tanh of their midpoint. The
// library calls run in a pass of their own, so that successive calls do not wait for one another.
void driveStretch (float* samples, const float* amounts, int numSamples, drive::Memory memory,
                   Normaliser& normaliser)
{
    double biased[stretchSize], antiderivatives[stretchSize];
    for (int i = 0; i < numSamples; ++i)
        biased[i] = (double)samples[i] * (double)amounts[i] + driveBias;
    for (int i = 0; i < numSamples; ++i)
        antiderivatives[i] = biased[i] == driveBias ? biasAntiderivative : antiderivative (biased[i]);

    for (int i = 0; i < numSamples; ++i)
    {
        const double b = biased[i];
        const double delta = b - memory.previousInput;

        // Silence after silence: tanh of the midpoint is tanh of the bias, which the offset removal
        // cancels exactly.
        if (delta == 0.0 && b == driveBias)
        {
            samples[i] = 0.0f;
            continue;
        }

        const double y = std::abs (delta) < nearEqualTolerance
                             ? std::tanh ((b + memory.previousInput) * 0.5)
                             : (antiderivatives[i] - memory.previousAntiderivative) / delta;
        memory.previousInput = b;
        memory.previousAntiderivative = antiderivatives[i];
        samples[i] = normaliser (amounts[i]) * (float)(y - biasTanh);
    }
}
} // namespace

namespace drive
{
float amountFor (float driveParameter)
{
    const float d = (driveParameter * 100.0f) / 100.0f;
    return driveOffset + driveScale * d;
}

void settleOnSilence (Memory memory)
{
    memory.previousInput = driveBias;
    memory.previousAntiderivative = biasAntiderivative;
}

void settleIfNotFinite (Memory memory)
{
    if (!std::isfinite (memory.previousInput) || !std::isfinite (memory.previousAntiderivative))
        settleOnSilence (memory);
}

void processChannel (float* samples, int numSamples, AmountSmoother& amount, Memory memory)
{
    if (isSilenceAfterSilence (samples, numSamples, memory))
    {
        juce::FloatVectorOperations::clear (samples, numSamples);
        for (int i = 0; i < numSamples && amount.isSmoothing(); ++i)
            amount.getNextValue();
        return;
    }

    Normaliser normaliser;
    float amounts[stretchSize];
    for (int start = 0; start < numSamples; start += stretchSize)
    {
        const int count = std::min (stretchSize, numSamples - start);
        for (int i = 0; i < count; ++i)
            amounts[i] = amount.getNextValue();
        driveStretch (samples + start, amounts, count, memory, normaliser);
    }
}
} // namespace drive

float TambroProcessor::driveAmountTarget() const
{
    return drive::amountFor (driveParam->load());
}

float TambroProcessor::outputGainTarget() const
{
    return juce::Decibels::decibelsToGain (volumeParam->load());
}

// The drive amount is smoothed per sample of each channel, channel after channel, so a ramp that
// channel 0 does not finish goes on in channel 1. Channels above 1 share channel 1's memory.
void TambroProcessor::applyDrive (juce::AudioBuffer<float>& buffer, int numSamples)
{
    driveSmoother.setTargetValue (driveAmountTarget());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto slot = (size_t)std::min (channel, 1);
        drive::processChannel (buffer.getWritePointer (channel), numSamples, driveSmoother,
                               {adaaPrevInput[slot], adaaPrevAntiderivative[slot]});
    }
}

// The gain is smoothed per sample frame: every channel of a frame gets the same gain.
void TambroProcessor::applyOutputGain (juce::AudioBuffer<float>& buffer, int numSamples,
                                       int numOutputChannels)
{
    gainSmoother.setTargetValue (outputGainTarget());
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (!gainSmoother.isSmoothing())
    {
        for (int channel = 0; channel < numOutputChannels; ++channel)
            juce::FloatVectorOperations::multiply (channels[channel], gainSmoother.getTargetValue(),
                                                   numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = gainSmoother.getNextValue();
        for (int channel = 0; channel < numOutputChannels; ++channel)
            channels[channel][i] *= gain;
    }
}
