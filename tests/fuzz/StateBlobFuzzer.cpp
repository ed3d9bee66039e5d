// libFuzzer target: any bytes as a state blob handed to the processor's restore. Afterwards every
// parameter holds a finite value inside its range, and a save survives its own restore. Each
// input starts from the state of a new processor.

#include "FuzzOracle.h"
#include "processor/TambroProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
using namespace tambro::fuzz;

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    TambroProcessor processor;
    Bytes initialState = save();

    Bytes save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        return {bytes, bytes + block.getSize()};
    }

    void restore (const Bytes& bytes) { processor.setStateInformation (bytes.data(), (int)bytes.size()); }

    // The values that the audio thread reads, against each parameter's range.
    std::vector<ParameterReading> readParameters()
    {
        std::vector<ParameterReading> readings;

        for (auto* parameter : processor.getParameters())
        {
            const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const auto& range = ranged.getNormalisableRange();
            readings.push_back ({ranged.paramID.toStdString(),
                                 (double)processor.apvts.getRawParameterValue (ranged.paramID)->load(),
                                 (double)range.start, (double)range.end});
        }

        return readings;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return FuzzFixture<Fixture>::make();
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& fixture = *FuzzFixture<Fixture>::instance;
    fixture.processor.setStateInformation (data, (int)size);

    checkParameters (fixture.readParameters());
    checkSaveSurvivesRestore ([&] { return fixture.save(); },
                              [&] (const Bytes& bytes) { fixture.restore (bytes); });

    fixture.restore (fixture.initialState);
    return 0;
}
