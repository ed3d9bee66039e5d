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
std::string juceClassIdText(std::uint32_t word1, std::uint32_t word2)
{
    const auto code = [](const char* c)
    {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
    };
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", word1, word2, code("Kyrv"), code("Tmb1"));
    return text;
}

class HostSmoke : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<Module>(TAMBRO_VST3_BUNDLE); }
    static void TearDownTestSuite() { module.reset(); }

    static inline std::unique_ptr<Module> module;
};

TEST_F(HostSmoke, FactoryListsTheThreeClassesInOrder)
{
    const auto factory = module->factoryInfo();
    EXPECT_EQ(factory.code, kResultOk);
    EXPECT_EQ(factory.value.vendor, "KYR Audio");

    struct Expected
    {
        const char* category;
        std::uint32_t word2;
    };
    const Expected expected[] = {{"Audio Module Class", 0x9182FAEB},
                                 {"Component Controller Class", 0x1234ABCD},
                                 {"Plugin Compatibility Class", 0xC0DEF00D}};

    ASSERT_EQ(module->classCount(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        const auto info = module->classInfo(i);
        EXPECT_EQ(info.basicCode, kResultOk) << i;
        EXPECT_EQ(info.extendedCode, kResultOk) << i;
        EXPECT_EQ(info.unicodeCode, kResultOk) << i;
        EXPECT_EQ(info.category(), expected[i].category) << i;
        EXPECT_EQ(info.name(), "KYR TAMBRO") << i;
        EXPECT_EQ(info.unicodeName(), "KYR TAMBRO") << i;
        EXPECT_EQ(info.idText(), juceClassIdText(0xABCDEF01, expected[i].word2)) << i;
    }
}

TEST_F(HostSmoke, ComponentAndControllerAreSetUpAndConnected)
{
    PluginInstance plugin(*module, module->findClass("Audio Module Class"));

    EXPECT_EQ(formatTuid(plugin.controllerClassId()), module->classInfo(1).idText());
    EXPECT_EQ(plugin.setupCodes().connectComponent, kResultOk);
    EXPECT_EQ(plugin.setupCodes().connectController, kResultOk);
    EXPECT_EQ(plugin.setupCodes().getState, kResultOk);
    EXPECT_EQ(plugin.setupCodes().setComponentState, kResultOk);
    EXPECT_GT(plugin.parameterCount(), 0);

    // The controller answers the component state by asking the host to re-read every value,
    // before setComponentState returns.
    const auto calls = plugin.handler().calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const HandlerCall& call) {
                                return call.kind == HandlerCall::Kind::restartComponent &&
                                       (call.flags & kParamValuesChanged) != 0;
                            }));
}

TEST_F(HostSmoke, ProcessesABlockWithANoteIntoEveryOutputSample)
{
    PluginInstance plugin(*module, module->findClass("Audio Module Class"));

    ASSERT_EQ(plugin.busCount(kAudio, kOutput), 1);
    ASSERT_EQ(plugin.busCount(kEvent, kInput), 1);
    EXPECT_EQ(plugin.activateBus(kAudio, kOutput, 0, true), kResultOk);
    EXPECT_EQ(plugin.activateBus(kEvent, kInput, 0, true), kResultOk);
    EXPECT_EQ(plugin.setBusArrangements({}, {SpeakerArr::kStereo}), kResultOk);
    EXPECT_EQ(plugin.canProcessSampleSize(kSample32), kResultOk);

    constexpr int32 blockSize = 512;
    EXPECT_EQ(plugin.setupProcessing(48000.0, blockSize), kResultOk);
    EXPECT_EQ(plugin.setActive(true), kResultOk);
    EXPECT_EQ(plugin.setProcessing(true), kResultOk);

    EventList events;
    events.add(noteOn(64, 38, velocityFromMidi(100)));
    ASSERT_EQ(plugin.process(blockSize, &events), kResultOk);

    ASSERT_EQ(plugin.outputBusCount(), 1);
    ASSERT_EQ(plugin.outputChannelCount(0), 2);

    for (int32 channel = 0; channel < 2; ++channel)
    {
        const auto samples = plugin.outputChannel(0, channel);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(blockSize));
        EXPECT_TRUE(std::none_of(samples.begin(), samples.end(), [](float s) { return std::isnan(s); }))
            << "channel " << channel << " has samples the plug-in did not write";
    }

    EXPECT_EQ(plugin.process(0), kResultOk);
    EXPECT_EQ(plugin.setProcessing(false), kResultOk);
    EXPECT_EQ(plugin.setActive(false), kResultOk);
}

TEST_F(HostSmoke, TwoInstancesLiveSideBySide)
{
    PluginInstance first(*module, module->findClass("Audio Module Class"));
    PluginInstance second(*module, module->findClass("Audio Module Class"));
    EXPECT_NE(first.component(), second.component());
    EXPECT_EQ(first.parameterCount(), second.parameterCount());
}

} // namespace
