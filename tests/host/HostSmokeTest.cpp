// Loads the built plug-in bundle through our host library and walks the path a DAW takes: the
// factory and its classes, component and controller, processing set-up and one block with a
// note. The sound itself is checked elsewhere; here the calls must succeed and the plug-in must
// fill the host's output buffers.

#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tambro::host;

// A class id's text form from JUCE's two fixed words and the four-character codes "Kyrv" and
// "Tmb1", each code read as a big-endian number.
std::string juceClassIdText (std::uint32_t word1, std::uint32_t word2)
{
    const auto code = [] (const char* c)
    {
        return static_cast<std::uint32_t> (static_cast<unsigned char> (c[0])) << 24 |
               static_cast<std::uint32_t> (static_cast<unsigned char> (c[1])) << 16 |
               static_cast<std::uint32_t> (static_cast<unsigned char> (c[2])) << 8 |
               static_cast<std::uint32_t> (static_cast<unsigned char> (c[3]));
    };
    char text[33];
    std::snprintf (text, sizeof text, "%08X%08X%08X%08X", word1, word2, code ("Kyrv"), code ("Tmb1"));
    return text;
}

class HostSmoke : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<Module> (TAMBRO_VST3_BUNDLE); }
    static void TearDownTestSuite() { module.reset(); }

    static inline std::unique_ptr<Module> module;
};

TEST_F (HostSmoke, FactoryListsTheThreeClassesInOrder)
{
    const auto factory = module->factoryInfo();
    EXPECT_EQ (factory.code, kResultOk);
    EXPECT_EQ (factory.value.vendor, "KYR Audio");

    struct Expected
    {
        const char* category;
        std::uint32_t word2;
    };
    const Expected expected[] = {{"Audio Module Class", 0x9182FAEB},
                                 {"Component Controller Class", 0x1234ABCD},
                                 {"Plugin Compatibility Class", 0xC0DEF00D}};

    ASSERT_EQ (module->classCount(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        const auto info = module->classInfo (i);
        EXPECT_EQ (info.basicCode, kResultOk) << i;
        EXPECT_EQ (info.extendedCode, kResultOk) << i;
        EXPECT_EQ (info.unicodeCode, kResultOk) << i;
        EXPECT_EQ (info.category(), expected[i].category) << i;
        EXPECT_EQ (info.name(), "KYR TAMBRO") << i;
        EXPECT_EQ (info.unicodeName(), "KYR TAMBRO") << i;
        EXPECT_EQ (info.idText(), juceClassIdText (0xABCDEF01, expected[i].word2)) << i;
    }
}

TEST_F (HostSmoke, ComponentAndControllerAreSetUpAndConnected)
{
    PluginInstance plugin (*module, module->findClass ("Audio Module Class"));

    EXPECT_EQ (formatTuid (plugin.controllerClassId()), module->classInfo (1).idText());
    EXPECT_EQ (plugin.setupCodes().connectComponent, kResultOk);
    EXPECT_EQ (plugin.setupCodes().connectController, kResultOk);
    EXPECT_EQ (plugin.setupCodes().getState, kResultOk);
    EXPECT_EQ (plugin.setupCodes().setComponentState, kResultOk);
    EXPECT_GT (plugin.parameterCount(), 0);

    // The controller answers the component state by asking the host to re-read every value,
    // before setComponentState returns.
    const auto calls = plugin.handler().calls();
    EXPECT_TRUE (std::any_of (calls.begin(), calls.end(),
                              [] (const HandlerCall& call) {
                                  return call.kind == HandlerCall::Kind::restartComponent &&
                                         (call.flags & kParamValuesChanged) != 0;
                              }));
}

TEST_F (HostSmoke, ProcessesABlockWithANoteIntoEveryOutputSample)
{
    PluginInstance plugin (*module, module->findClass ("Audio Module Class"));

    ASSERT_EQ (plugin.busCount (kAudio, kOutput), 1);
    ASSERT_EQ (plugin.busCount (kEvent, kInput), 1);
    EXPECT_EQ (plugin.activateBus (kAudio, kOutput, 0, true), kResultOk);
    EXPECT_EQ (plugin.activateBus (kEvent, kInput, 0, true), kResultOk);
    EXPECT_EQ (plugin.setBusArrangements ({}, {SpeakerArr::kStereo}), kResultOk);
    EXPECT_EQ (plugin.canProcessSampleSize (kSample32), kResultOk);

    constexpr int32 blockSize = 512;
    EXPECT_EQ (plugin.setupProcessing (48000.0, blockSize), kResultOk);
    EXPECT_EQ (plugin.setActive (true), kResultOk);
    EXPECT_EQ (plugin.setProcessing (true), kResultOk);

    EventList events;
    events.add (noteOn (64, 38, velocityFromMidi (100)));
    ASSERT_EQ (plugin.process (blockSize, &events), kResultOk);

    ASSERT_EQ (plugin.outputBusCount(), 1);
    ASSERT_EQ (plugin.outputChannelCount (0), 2);

    for (int32 channel = 0; channel < 2; ++channel)
    {
        const auto samples = plugin.outputChannel (0, channel);
        ASSERT_EQ (samples.size(), static_cast<std::size_t> (blockSize));
        EXPECT_TRUE (std::none_of (samples.begin(), samples.end(), [] (float s) { return std::isnan (s); }))
            << "channel " << channel << " has samples the plug-in did not write";
    }

    EXPECT_EQ (plugin.process (0), kResultOk);
    EXPECT_EQ (plugin.setProcessing (false), kResultOk);
    EXPECT_EQ (plugin.setActive (false), kResultOk);
}

// render() must deliver each event and automation point in the block that holds its absolute
// position, at its offset inside that block: the same as processing the blocks by hand.
TEST_F (HostSmoke, RenderMatchesProcessingTheBlocksByHand)
{
    constexpr ParamID drive = 0x05B6998A;
    const auto componentClass = module->findClass ("Audio Module Class");
    PluginInstance rendered (*module, componentClass);
    PluginInstance byHand (*module, componentClass);

    for (auto* plugin : {&rendered, &byHand})
        plugin->startProcessing (48000.0, 512);

    const auto result =
        rendered.render (3000, 512,
                         {noteOn (100, 36, velocityFromMidi (127)), noteOn (700, 38, velocityFromMidi (90)),
                          noteOn (1536, 42, velocityFromMidi (64))},
                         {{drive, 1000, 0.7}});
    EXPECT_EQ (result.code, kResultOk);
    ASSERT_EQ (result.channels.size(), 2u);

    // Blocks start at 0, 512, 1024, 1536, 2048 and 2560; the last one holds 440 samples.
    std::vector<std::vector<float>> expected (2);

    for (int32 block = 0; block < 6; ++block)
    {
        EventList events;
        ParameterChanges changes;

        if (block == 0)
            events.add (noteOn (100, 36, velocityFromMidi (127)));
        if (block == 1)
        {
            events.add (noteOn (700 - 512, 38, velocityFromMidi (90)));
            changes.add (drive, 1000 - 512, 0.7);
        }
        if (block == 3)
            events.add (noteOn (0, 42, velocityFromMidi (64)));

        const int32 length = block < 5 ? 512 : 440;
        ASSERT_EQ (byHand.process (length, &events, &changes), kResultOk);

        for (int32 channel = 0; channel < 2; ++channel)
        {
            const auto samples = byHand.outputChannel (0, channel);
            expected[static_cast<std::size_t> (channel)].insert (
                expected[static_cast<std::size_t> (channel)].end(), samples.begin(), samples.end());
        }
    }

    EXPECT_EQ (result.channels, expected);
}

// A point at the render's end lies in none of its blocks: it never reaches the plug-in, whose
// later output is that of an instance that never got it. Renders that end with a whole block and
// with a shorter one.
TEST_F (HostSmoke, RenderKeepsAPointAtItsEndFromThePlugIn)
{
    constexpr ParamID drive = 0x05B6998A;
    const auto componentClass = module->findClass ("Audio Module Class");
    for (const std::int64_t length : {1024, 3000})
    {
        PluginInstance withPoint (*module, componentClass);
        PluginInstance without (*module, componentClass);
        for (auto* plugin : {&withPoint, &without})
            plugin->startProcessing (48000.0, 512);

        EXPECT_EQ (withPoint.render (length, 512, {}, {{drive, length, 1.0}}).code, kResultOk);
        EXPECT_EQ (without.render (length, 512).code, kResultOk);
        const std::vector<Event> kick{noteOn (0, 36, velocityFromMidi (127))};
        const auto after = withPoint.render (2048, 512, kick);
        const auto reference = without.render (2048, 512, kick);
        ASSERT_EQ (reference.channels.size(), 2u);
        EXPECT_EQ (after.channels, reference.channels) << length;
    }
}

// The context passed with each block holds the sample rate of the latest set-up, and its time moves
// on by the samples of each block that is processed; a block of negative length, which the plug-in
// refuses, is no block: no samples of it, and no time.
TEST_F (HostSmoke, TheProcessContextFollowsTheSetupAndTheBlocksProcessed)
{
    PluginInstance plugin (*module, module->findClass ("Audio Module Class"));
    TSamples time = 0;
    for (const double sampleRate : {44100.0, 96000.0, 8000.0})
    {
        plugin.startProcessing (sampleRate, 512);
        EXPECT_EQ (plugin.processContext().sampleRate, sampleRate);

        struct Block
        {
            int32 length, samples;
        };
        for (const auto block : {Block{100, 100}, Block{-1, 0}, Block{0, 0}, Block{-512, 0}, Block{512, 512}})
        {
            plugin.process (block.length);
            time += block.samples;
            EXPECT_EQ (plugin.lastBlockSize(), block.samples) << sampleRate << " Hz, " << block.length;
            EXPECT_EQ (plugin.processContext().projectTimeSamples, time)
                << sampleRate << " Hz, " << block.length;
            EXPECT_EQ (plugin.processContext().continousTimeSamples, time)
                << sampleRate << " Hz, " << block.length;
        }
        EXPECT_EQ (plugin.setProcessing (false), kResultOk);
        EXPECT_EQ (plugin.setActive (false), kResultOk);
    }
}

TEST_F (HostSmoke, ComponentStateSurvivesARoundTripThroughTheHost)
{
    PluginInstance plugin (*module, module->findClass ("Audio Module Class"));
    const auto saved = plugin.componentState();
    ASSERT_EQ (saved.code, kResultOk);
    ASSERT_FALSE (saved.value.empty());

    EXPECT_EQ (plugin.setComponentState (saved.value), kResultOk);
    EXPECT_EQ (plugin.setControllerComponentState (saved.value), kResultOk);
    EXPECT_EQ (plugin.componentState().value, saved.value);
}

TEST_F (HostSmoke, TwoInstancesLiveSideBySide)
{
    PluginInstance first (*module, module->findClass ("Audio Module Class"));
    PluginInstance second (*module, module->findClass ("Audio Module Class"));
    EXPECT_NE (first.component(), second.component());
    EXPECT_EQ (first.parameterCount(), second.parameterCount());
}

} // namespace
