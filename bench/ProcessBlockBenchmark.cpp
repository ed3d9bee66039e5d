// Measures TambroProcessor::processBlock at 48 kHz in stereo with 512-sample blocks:
//   (a) all seven voices ringing, retriggered every 100 ms;
//   (b) nothing sounding: a prepared instance left idle, 20 seconds of audio per iteration;
//   (c) the floor: only the C library calls that the exact arithmetic needs per frame (two double
//       sines per voice; cosh and log per channel in the drive stage), over as many frames.
// It prints the real-time factors of (a) and (b) and the ratios (a)/(c) and (b)/(a), each against
// its budget. The library calls of (c) are the part of a full kit's cost that no faster code can
// remove without changing the output's bits, so everything else the kit does may add at most 30 %
// to them: (a)/(c) at most 1.3. Hosts keep instances loaded that play nothing most of the time, so
// an idle instance costs at most a twentieth of a full kit: (b)/(a) at most 0.05.
// The processor is called directly, as the plug-in's VST3 wrapper calls it: the figures hold
// processBlock alone, without the time a host and the wrapper spend around it.
#include "processor/TambroProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int retriggerPeriod = 4800; // 100 ms
constexpr int idleSeconds = 20;

constexpr std::array<int, numVoices> voiceNotes{36, 38, 39, 42, 46, 45, 37};
constexpr std::array<int, numVoices> velocities{127, 110, 100, 90, 120, 105, 80};

struct Rig
{
    std::unique_ptr<TambroProcessor> processor = std::make_unique<TambroProcessor>();
    juce::AudioBuffer<float> buffer{numChannels, blockSize};

    Rig() { processor->prepareToPlay (sampleRate, blockSize); }

    void process (juce::MidiBuffer& midi) { processor->processBlock (buffer, midi); }
};

// One MIDI buffer per block over a whole number of retrigger periods: 150 blocks of 512 samples make
// 16 periods of 4800.
std::vector<juce::MidiBuffer> retriggerPattern()
{
    constexpr int numBlocks = 150;
    std::vector<juce::MidiBuffer> blocks (numBlocks);
    for (int start = 0; start < numBlocks * blockSize; start += retriggerPeriod)
        for (size_t v = 0; v < (size_t)numVoices; ++v)
            blocks[(size_t)(start / blockSize)].addEvent (
                juce::MidiMessage::noteOn (1, voiceNotes[v], (juce::uint8)velocities[v]), start % blockSize);
    return blocks;
}

// The number of audio frames one iteration renders, for the ratios and real-time factors.
void recordFrames (benchmark::State& state, long long framesPerIteration)
{
    state.counters["frames"] = (double)framesPerIteration;
}

void allVoicesRinging (benchmark::State& state)
{
    Rig rig;
    auto pattern = retriggerPattern();
    for (auto& midi : pattern) // warm-up: every voice has been played
        rig.process (midi);

    size_t block = 0;
    for (auto _ : state)
    {
        rig.process (pattern[block]);
        block = (block + 1) % pattern.size();
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    recordFrames (state, blockSize);
}

void nothingSounding (benchmark::State& state)
{
    Rig rig;
    juce::MidiBuffer noMidi;
    constexpr int blocksPerIteration = idleSeconds * (int)sampleRate / blockSize;

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerIteration; ++block)
            rig.process (noMidi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    recordFrames (state, (long long)blocksPerIteration * blockSize);
}

// The arguments that the ringing case's library calls meet over one retrigger period (its sines
// repeat with that period): seven voices with the default parameters are triggered and stepped, and
// each sample's modulator and carrier arguments and the drive stage's biased inputs (the default
// level, pan and drive amount) are read off them. Each series runs a block past the period, so that
// a block starting anywhere in the period reads on without wrapping.
struct FloorArguments
{
    std::array<std::vector<double>, numVoices> modulators, carriers;
    std::array<std::vector<double>, numChannels> drives;

    FloorArguments()
    {
        constexpr std::array<float, numVoices> decayFactors{1.0f, 1.0f, 1.0f, 0.6f, 1.6f, 1.0f, 1.0f};
        std::array<FmDrumVoice, numVoices> voices;
        for (size_t v = 0; v < (size_t)numVoices; ++v)
        {
            auto& voice = voices[v];
            voice.prepare (sampleRate);
            applySound (voice, voiceSounds[v]);
            voice.setParameters (0.5f, 0.5f * decayFactors[v]);
            voice.trigger ((float)velocities[v] / 127.0f);
        }

        constexpr double twoPi = 6.283185307179586;
        constexpr double driveAmount = 3.76, bias = 0.3;
        for (int i = 0; i < retriggerPeriod; ++i)
        {
            double left = 0.0, right = 0.0;
            for (size_t v = 0; v < (size_t)numVoices; ++v)
            {
                auto& voice = voices[v];
                const float modulation = voice.modEnv;
                const double x = 0.8 * (double)voice.renderSample();
                const double pan = TambroProcessor::voicePan ((int)v);
                left += (1.0 - std::max (pan, 0.0)) * x;
                right += (1.0 + std::min (pan, 0.0)) * x;
                const double modArgument = voice.modPhase * twoPi;
                const float pm = ((float)std::sin (modArgument) * voice.modIndex) * modulation;
                modulators[v].push_back (modArgument);
                carriers[v].push_back (voice.carrierPhase * twoPi + (double)pm);
            }
            drives[0].push_back (left * driveAmount + bias);
            drives[1].push_back (right * driveAmount + bias);
        }

        for (auto* series : {&modulators, &carriers})
            for (auto& values : *series)
                values.insert (values.end(), values.begin(), values.begin() + blockSize);
        for (auto& values : drives)
            values.insert (values.end(), values.begin(), values.begin() + blockSize);
    }
};

// The calls in the order the plug-in makes them within a block: a voice's modulator sines, its
// carrier sines, then each channel's drive stage.
void libraryFloor (benchmark::State& state)
{
    const FloorArguments arguments;
    size_t start = 0;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (size_t v = 0; v < (size_t)numVoices; ++v)
        {
            for (size_t i = start; i < start + blockSize; ++i)
                sum += std::sin (arguments.modulators[v][i]);
            for (size_t i = start; i < start + blockSize; ++i)
                sum += std::sin (arguments.carriers[v][i]);
        }
        for (const auto& channel : arguments.drives)
            for (size_t i = start; i < start + blockSize; ++i)
                sum += std::log (std::cosh (channel[i]));
        benchmark::DoNotOptimize (sum);
        start = (start + blockSize) % retriggerPeriod;
    }
    recordFrames (state, blockSize);
}

// Keeps each case's fastest time per frame, to print the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto frames = run.counters.find ("frames");
            if (run.aggregate_name != "fastest" || frames == run.counters.end())
                continue;
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            secondsPerFrame[run.run_name.function_name] = seconds / frames->second.value;
        }
    }

    void printSummary() const
    {
        const double a = at ("all voices ringing"), b = at ("nothing sounding"), c = at ("library floor");
        if (a <= 0.0 || b <= 0.0 || c <= 0.0)
            return;
        std::printf ("\nreal-time factor (a) all voices ringing: %.1f\n", 1.0 / (a * sampleRate));
        std::printf ("real-time factor (b) nothing sounding:   %.1f\n", 1.0 / (b * sampleRate));
        std::printf (
            "(a)/(c) = %.3f   (budget: at most 1.3, a full kit at most 1.3 times the cost of the library "
            "calls its exact arithmetic needs)\n",
            a / c);
        std::printf (
            "(b)/(a) = %.4f  (budget: at most 0.05, an idle instance at least 20 times cheaper than a "
            "full kit)\n",
            b / a);
    }

private:
    std::map<std::string, double> secondsPerFrame;

    double at (const std::string& name) const
    {
        const auto it = secondsPerFrame.find (name);
        return it != secondsPerFrame.end() ? it->second : 0.0;
    }
};
} // namespace

// Each case runs several times, in shuffled order, and the ratios use each case's fastest run: other
// work on the machine only ever slows a run down, so the fastest is the closest to the code's own cost.
double fastest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

void registerCase (const char* name, void (*function) (benchmark::State&))
{
    benchmark::RegisterBenchmark (name, function)
        ->MinTime (0.5)
        ->Repetitions (9)
        ->ComputeStatistics ("fastest", fastest)
        ->ReportAggregatesOnly();
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<char*> arguments (argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert (arguments.begin() + 1,
                      interleave); // flags given on the command line come later and win
    int numArguments = (int)arguments.size();
    benchmark::Initialize (&numArguments, arguments.data());
    if (benchmark::ReportUnrecognizedArguments (numArguments, arguments.data()))
        return 1;

    registerCase ("all voices ringing", allVoicesRinging);
    registerCase ("nothing sounding", nothingSounding);
    registerCase ("library floor", libraryFloor);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
