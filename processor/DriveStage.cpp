#include "processor/TambroProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// The saturator's input bias: a single-precision constant used at double precision.
constexpr double driveBias = (double)0.3f;

// tanh of the bias, evaluated by the C library at run time. A compile-time folded value can differ
// in the last bit from the library's, and only the library's value makes silence come out as exact
// zeros (the near-equal branch below computes the same tanh at run time).
double libraryTanh(double x)
{
    volatile double argument = x;
    return std::tanh(argument);
}

const double driveBiasTanh = libraryTanh(driveBias);

constexpr float driveScale = 23.0f;
constexpr float driveOffset = 1.0f;
constexpr double nearEqualTolerance = 1e-6;

// Drive amount (1..24) for the drive parameter's value (0..1).
float driveTarget(float drive)
{
    const float d = (drive * 100.0f) / 100.0f;
    return driveOffset + driveScale * d;
}
} // namespace

// A biased tanh saturator with first-order antiderivative anti-aliasing: each output is the mean of
// tanh between the previous and the current biased input, from the antiderivative log (cosh ()).
// The bias's offset is removed and the level normalised by tanh of the drive amount.
void TambroProcessor::applyDrive(juce::AudioBuffer<float>& buffer, int numSamples)
{
    driveSmoother.setTargetValue(driveTarget(driveParam->load()));

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto slot = (size_t)std::min(channel, 1);
        double& previousInput = adaaPrevInput[slot];
        double& previousAntiderivative = adaaPrevAntiderivative[slot];
        float* samples = buffer.getWritePointer(channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const float u = driveSmoother.getNextValue();
            const double biased = (double)samples[i] * (double)u + driveBias;
            const double antiderivative = std::log(std::cosh(biased));
            const double delta = biased - previousInput;
            const double y = std::abs(delta) < nearEqualTolerance
                                 ? std::tanh((biased + previousInput) * 0.5)
                                 : (antiderivative - previousAntiderivative) / delta;
            previousInput = biased;
            previousAntiderivative = antiderivative;
            samples[i] = (float)(1.0 / std::tanh((double)u)) * (float)(y - driveBiasTanh);
        }
    }
}

void TambroProcessor::applyOutputGain(juce::AudioBuffer<float>& buffer, int numSamples, int numOutputChannels)
{
    gainSmoother.setTargetValue(juce::Decibels::decibelsToGain(volumeParam->load()));

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = gainSmoother.getNextValue();
        for (int channel = 0; channel < numOutputChannels; ++channel)
            buffer.getWritePointer(channel)[i] *= gain;
    }
}
