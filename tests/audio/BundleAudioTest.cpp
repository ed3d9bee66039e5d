// The audio path through the built bundle, loaded by our VST3 host as a DAW loads it: note-ons sent
// as VST3 events at sample offsets come out exactly as the reference model renders them.

#include "../vst3/Vst3TestSupport.h"
#include "ReferenceModel.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tambro::test
{
namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

struct Note
{
    std::int64_t position; // from the start of the render
    int pitch, velocity;   // MIDI values
    int channel;           // 0 to 15
    bool on = true;
};

// The model with the parameters' defaults.
reference::Model defaultModel (double sampleRate)
{
    reference::Model model;
    model.levels.fill (0.8f);
    model.tunes.fill (0.5f);
    model.decays.fill (0.5f);
    model.drive = 0.12f;
    model.volume = -6.0f;
    model.prepare (sampleRate);
    return model;
}

class BundleAudio : public BundleTest
{
protected:
    // Renders blocks of the given sizes in the instance (processing already started) and in the
    // model, and compares every sample of every channel bit for bit.
    static void renderAndCompare (host::PluginInstance& instance, reference::Model& model, int outputs,
                                  const std::vector<int32>& blockSizes, const std::vector<Note>& notes)
    {
        std::int64_t start = 0;
        for (size_t b = 0; b < blockSizes.size(); ++b)
        {
            const int32 n = blockSizes[b];
            host::EventList events;
            std::vector<reference::Event> modelEvents;
            for (const auto& note : notes)
                if (note.position >= start && note.position < start + n)
                {
                    const auto offset = (int32)(note.position - start);
                    const float velocity = host::velocityFromMidi (note.velocity);
                    events.add (
                        note.on ? host::noteOn (offset, (int16)note.pitch, velocity, (int16)note.channel)
                                : host::noteOff (offset, (int16)note.pitch, velocity, (int16)note.channel));
                    modelEvents.push_back ({offset,
                                            {(std::uint8_t) ((note.on ? 0x90 : 0x80) | note.channel),
                                             (std::uint8_t)note.pitch, (std::uint8_t)note.velocity}});
                }

            ASSERT_EQ (instance.process (n, &events), kResultOk);
            reference::Channels expected ((size_t)outputs);
            model.process (expected, n, outputs, modelEvents);

            ASSERT_EQ (instance.outputChannelCount (0), outputs);
            for (int32 ch = 0; ch < outputs; ++ch)
                for (int32 i = 0; i < n; ++i)
                {
                    const float got = instance.output (0, ch)[i], want = expected[(size_t)ch][(size_t)i];
                    ASSERT_EQ (std::memcmp (&got, &want, sizeof got), 0)
                        << "block " << b << ", channel " << ch << ", sample " << i << ": " << got
                        << " instead of " << want;
                }
            start += n;
        }
    }
};

TEST_F (BundleAudio, NotesAtSampleOffsetsInStereo)
{
    const auto instance = newInstance();
    instance->startProcessing (48000.0, 256);
    auto model = defaultModel (48000.0);

    const std::vector<Note> notes = {
        {0, 36, 127, 0},  {64, 38, 100, 9},        {255, 39, 90, 3},  {256, 42, 104, 15}, {300, 46, 127, 0},
        {700, 45, 52, 1}, {701, 37, 9, 2},         {900, 42, 80, 0}, // chokes the open hat
        {950, 38, 0, 0},  {960, 36, 64, 0, false}, {1400, 46, 72, 5}, {1401, 36, 18, 0},
    };
    const std::vector<int32> blocks (24, 256);
    renderAndCompare (*instance, model, 2, blocks, notes);
}

TEST_F (BundleAudio, NotesInMonoWithUnevenBlocks)
{
    const auto instance = newInstance();
    ASSERT_EQ (instance->setBusArrangements ({}, {SpeakerArr::kMono}), kResultTrue);
    instance->startProcessing (44100.0, 333);
    auto model = defaultModel (44100.0);

    const std::vector<Note> notes = {
        {10, 42, 120, 0}, {11, 37, 127, 0}, {333, 46, 110, 0}, {500, 38, 26, 0}, {1000, 39, 36, 0}};
    renderAndCompare (*instance, model, 1, {100, 333, 0, 1, 217, 333, 333, 50, 333, 333}, notes);
}

// A host that sets up processing at a rate where the voices cannot work gets exact silence, whatever
// it plays; set up again at 44.1 kHz, the instance plays exactly as a fresh one does.
TEST_F (BundleAudio, UnplayableSampleRatesGiveSilenceAndLeaveNoTrace)
{
    const double rates[] = {0.0,
                            -48000.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min(),
                            30.0,
                            50.000001,
                            7999.0,
                            384001.0,
                            1e8,
                            std::numeric_limits<double>::infinity()};
    const std::vector<Note> notes = {{0, 36, 127, 0},   {100, 38, 100, 0}, {200, 39, 90, 0},
                                     {300, 42, 104, 0}, {400, 46, 127, 0}, {500, 45, 52, 0},
                                     {600, 37, 99, 0}};
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        const auto instance = newInstance();
        instance->startProcessing (rate, 512);
        auto silence = defaultModel (44100.0); // with every level at 0: exact zeros
        silence.levels.fill (0.0f);
        renderAndCompare (*instance, silence, 2, {512, 512, 512}, notes);

        ASSERT_EQ (instance->setProcessing (false), kResultOk);
        ASSERT_EQ (instance->setActive (false), kResultOk);
        instance->startProcessing (44100.0, 512);
        auto model = defaultModel (44100.0);
        renderAndCompare (*instance, model, 2, {512, 512, 512, 512}, notes);
    }
}

// A host that changes the sample rate while the kit rings, the whole kit at its loudest: at a rate
// outside the playable range every block is exact silence, and at the other end of the range the kit
// rings on, every sample finite, until it dies away.
TEST_F (BundleAudio, ARateChangeWhileTheKitRingsGivesNoSampleThatIsNotFinite)
{
    struct Change
    {
        double from, to;
        int blocks;
    };
    const Change changes[] = {
        {44100.0, 50.000001, 60}, {44100.0, 1e8, 600}, {8000.0, 384000.0, 2000}, {384000.0, 8000.0, 200}};
    host::EventList kit;
    for (const int pitch : {36, 38, 39, 42, 46, 45, 37})
        kit.add (host::noteOn (0, (int16)pitch, 1.0f, 0));
    for (const auto& change : changes)
    {
        SCOPED_TRACE (std::to_string (change.from) + " Hz to " + std::to_string (change.to) + " Hz");
        const auto instance = newInstance();
        for (const auto& id : layoutOrderIds)
            ASSERT_EQ (instance->setParamNormalized (vst3ParamId (id), 1.0), kResultOk);
        host::ParameterChanges loudest;
        for (const auto& id : layoutOrderIds)
            loudest.add (vst3ParamId (id), 0, 1.0);
        instance->startProcessing (change.from, 512);
        ASSERT_EQ (instance->process (512, &kit, &loudest), kResultOk);

        ASSERT_EQ (instance->setProcessing (false), kResultOk);
        ASSERT_EQ (instance->setActive (false), kResultOk);
        instance->startProcessing (change.to, 512);
        const bool playable = change.to >= 8000.0 && change.to <= 384000.0;
        for (int block = 0; block < change.blocks; ++block)
        {
            ASSERT_EQ (instance->process (512), kResultOk);
            for (int32 ch = 0; ch < 2; ++ch)
                for (int32 i = 0; i < 512; ++i)
                {
                    const float sample = instance->output (0, ch)[i];
                    ASSERT_TRUE (playable ? std::isfinite (sample) : sample == 0.0f && !std::signbit (sample))
                        << "block " << block << ", channel " << ch << ", sample " << i << ": " << sample;
                }
        }
    }
}

} // namespace
} // namespace tambro::test
