// Calls that a buggy or hostile host makes through the VST3 interfaces: process data whose counts,
// arrays, events or bus shapes cannot be used, calls on a terminated controller or component, and an
// output bus that the host deactivated but still hands buffers. Each is answered without a crash and
// without a write outside the host's buffers (guard samples around every channel stay as they were),
// with the code and the buffer contents named in its case; afterwards the instance plays a note bit
// for bit as a fresh one does. Under the sanitizer build these also show that no call reads or writes
// outside what it was given.

#include "Vst3TestSupport.h"

#include <pluginterfaces/vst/ivstremapparamid.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace tambro::test
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double sampleRate = 48000.0;
constexpr int32 maximum = 256;
constexpr int32 soundingBlocks = 8;

// What each of the host's samples holds before a call: no value that the plug-in writes.
constexpr float unwritten = 1234.5f;

enum class Content
{
    silence,
    untouched
};

// One block of the host's: an output bus whose pointer array holds a third channel beyond the
// stereo arrangement, every channel with guard samples before and after the block, and an event
// list. `data` describes a well-formed stereo block of `numSamples`, which each case then spoils.
struct HostBlock
{
    static constexpr int32 numSamples = 64;
    static constexpr int32 guardLength = 16;

    HostBlock()
    {
        for (std::size_t c = 0; c < storage.size(); ++c)
        {
            storage[c].assign (numSamples + 2 * guardLength, unwritten);
            pointers[c] = storage[c].data() + guardLength;
        }

        bus.numChannels = 2;
        bus.channelBuffers32 = pointers.data();
        data.numSamples = numSamples;
        data.symbolicSampleSize = kSample32;
        data.numOutputs = 1;
        data.outputs = &bus;
        data.inputEvents = &events;
    }

    HostBlock (const HostBlock&) = delete;
    HostBlock& operator= (const HostBlock&) = delete;

    // Whether every sample of the block holds `content` and every guard sample is untouched.
    bool channelHolds (std::size_t channel, Content content) const
    {
        const auto& samples = storage[channel];
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            const bool inBlock =
                i >= (std::size_t)guardLength && i < (std::size_t) (guardLength + numSamples);
            const float expected = inBlock && content == Content::silence ? 0.0f : unwritten;
            if (std::memcmp (&samples[i], &expected, sizeof (float)) != 0)
                return false;
        }
        return true;
    }

    std::array<std::vector<float>, 3> storage;
    std::array<float*, 3> pointers{};
    AudioBusBuffers bus{};
    host::EventList events;
    ProcessData data{};
};

Event sysExWithoutBytes (uint32 size)
{
    Event event{};
    event.type = Event::kDataEvent;
    event.data.type = DataEvent::kMidiSysEx;
    event.data.size = size;
    event.data.bytes = nullptr;
    return event;
}

// What a host does to play again: processing stopped, a stereo output, all set up anew.
void restartProcessing (host::PluginInstance& plugin, int32 blockMaximum = maximum)
{
    plugin.setProcessing (false);
    ASSERT_EQ (plugin.setActive (false), kResultOk);
    ASSERT_EQ (plugin.setBusArrangements ({}, {SpeakerArr::kStereo}), kResultOk);
    plugin.startProcessing (sampleRate, blockMaximum);
}

host::RenderResult playNote (host::PluginInstance& plugin)
{
    return plugin.render (soundingBlocks * maximum, maximum, {host::noteOn (0, 38, 1.0f)});
}

class MalformedCall : public BundleTest
{
protected:
    static std::unique_ptr<host::PluginInstance> playing()
    {
        auto plugin = newInstance();
        plugin->startProcessing (sampleRate, maximum);
        return plugin;
    }

public:
    // The context that the instances were initialised with, for a host that initialises again.
    static FUnknown* hostContext() { return module->hostApplication().unknownCast(); }

    // The component state of an instance whose snare, the note that the cases play, sounds longer.
    static Bytes longerSnareState()
    {
        auto plugin = newInstance();
        EXPECT_EQ (plugin->setParamNormalized (vst3ParamId ("snare_decay"), 0.9), kResultOk);
        const auto state = plugin->componentState();
        EXPECT_EQ (state.code, kResultOk);
        return state.value;
    }
};

using Setup = std::function<void (host::PluginInstance&)>;
using Call = std::function<tresult (host::PluginInstance&, HostBlock&)>;

tresult processBlock (host::PluginInstance& plugin, HostBlock& block)
{
    return plugin.processor()->process (block.data);
}

// Spoils the block with `spoil`, then hands it to process.
Call processSpoilt (std::function<void (HostBlock&)> spoil)
{
    return [spoil] (host::PluginInstance& plugin, HostBlock& block)
    {
        spoil (block);
        return processBlock (plugin, block);
    };
}

struct Case
{
    const char* name;
    Setup before; // calls before the malformed one, on a playing instance
    Call call;    // the malformed call
    tresult expected;
    std::array<Content, 3> channels; // the host's two arranged channels and the one beyond
    Setup recover; // what a host does before it plays again, besides restarting the processing
};

void PrintTo (const Case& testCase, std::ostream* os)
{
    *os << testCase.name;
}

const Setup nothing = [] (host::PluginInstance&) {};
constexpr std::array<Content, 3> untouched{Content::untouched, Content::untouched, Content::untouched};
constexpr std::array<Content, 3> silenced{Content::silence, Content::silence, Content::untouched};

tresult setComponentStateOnController (host::PluginInstance& plugin, HostBlock&)
{
    const auto state = plugin.componentState();
    EXPECT_EQ (state.code, kResultOk);
    return plugin.setControllerComponentState (state.value);
}

const Setup terminateComponent = [] (host::PluginInstance& plugin)
{ ASSERT_EQ (plugin.component()->terminate(), kResultOk); };

const Setup initialiseComponent = [] (host::PluginInstance& plugin)
{ ASSERT_EQ (plugin.component()->initialize (MalformedCall::hostContext()), kResultOk); };

const Case cases[] = {
    {"sysex event without bytes", nothing,
     processSpoilt ([] (HostBlock& block) { block.events.add (sysExWithoutBytes (2)); }), kResultTrue,
     silenced, nothing},
    {"long sysex event without bytes", nothing,
     processSpoilt ([] (HostBlock& block) { block.events.add (sysExWithoutBytes (1024)); }), kResultTrue,
     silenced, nothing},
    {"negative output bus count", nothing,
     processSpoilt ([] (HostBlock& block) { block.data.numOutputs = -1; }), kInvalidArgument, untouched,
     nothing},
    {"output buses missing", nothing, processSpoilt ([] (HostBlock& block) { block.data.outputs = nullptr; }),
     kInvalidArgument, untouched, nothing},
    {"output buses missing from an empty block", nothing,
     processSpoilt (
         [] (HostBlock& block)
         {
             block.data.outputs = nullptr;
             block.data.numSamples = 0;
         }),
     kInvalidArgument, untouched, nothing},
    {"negative input bus count", nothing,
     processSpoilt (
         [] (HostBlock& block)
         {
             block.data.numInputs = -1;
             block.data.inputs = &block.bus;
         }),
     kInvalidArgument, untouched, nothing},
    {"input buses missing", nothing, processSpoilt ([] (HostBlock& block) { block.data.numInputs = 1; }),
     kInvalidArgument, untouched, nothing},
    {"negative channel count", nothing, processSpoilt ([] (HostBlock& block) { block.bus.numChannels = -1; }),
     kInvalidArgument, untouched, nothing},
    {"more channels than the arrangement", nothing,
     processSpoilt ([] (HostBlock& block) { block.bus.numChannels = 3; }), kResultTrue, silenced, nothing},
    // Bypassed, and in slices of a larger maximum, the 2^31 - 1 samples go through fastest.
    {"longest block without outputs",
     [] (host::PluginInstance& plugin)
     {
         restartProcessing (plugin, 1 << 16);
         ASSERT_EQ (plugin.setParamNormalized (bypassId, 1.0), kResultOk);
     },
     processSpoilt (
         [] (HostBlock& block)
         {
             block.data.numSamples = std::numeric_limits<int32>::max();
             block.data.numOutputs = 0;
             block.data.outputs = nullptr;
         }),
     kResultTrue, untouched,
     [] (host::PluginInstance& plugin) { ASSERT_EQ (plugin.setParamNormalized (bypassId, 0.0), kResultOk); }},
    {"stereo arranged after a mono setup, without activation",
     [] (host::PluginInstance& plugin)
     {
         plugin.setProcessing (false);
         ASSERT_EQ (plugin.setActive (false), kResultOk);
         ASSERT_EQ (plugin.setBusArrangements ({}, {SpeakerArr::kMono}), kResultOk);
         ASSERT_EQ (plugin.setupProcessing (sampleRate, maximum), kResultOk);
         ASSERT_EQ (plugin.setBusArrangements ({}, {SpeakerArr::kStereo}), kResultOk);
     },
     processBlock, kResultFalse, silenced, nothing},
    {"deactivated output bus given buffers",
     [] (host::PluginInstance& plugin)
     {
         plugin.setProcessing (false);
         ASSERT_EQ (plugin.setActive (false), kResultOk);
         ASSERT_EQ (plugin.activateBus (kAudio, kOutput, 0, false), kResultOk);
         ASSERT_EQ (plugin.setActive (true), kResultOk);
         plugin.setProcessing (true);
     },
     processBlock, kResultTrue, silenced, nothing},
    {"component state to a terminated controller",
     [] (host::PluginInstance& plugin) { ASSERT_EQ (plugin.controller()->terminate(), kResultOk); },
     setComponentStateOnController, kResultFalse, untouched, nothing},
    {"component state to a controller terminated and initialised again",
     [] (host::PluginInstance& plugin)
     {
         ASSERT_EQ (plugin.controller()->terminate(), kResultOk);
         ASSERT_EQ (plugin.controller()->initialize (MalformedCall::hostContext()), kResultOk);
     },
     setComponentStateOnController, kResultFalse, untouched, nothing},
    {"compatible parameter id from a terminated controller",
     [] (host::PluginInstance& plugin) { ASSERT_EQ (plugin.controller()->terminate(), kResultOk); },
     [] (host::PluginInstance& plugin, HostBlock&)
     {
         auto remap = U::cast<IRemapParamID> (plugin.controller());
         EXPECT_NE (remap, nullptr);
         TUID other{};
         ParamID id = 0;
         return remap != nullptr ? remap->getCompatibleParamID (other, 1, id) : kNoInterface;
     },
     kResultFalse, untouched, nothing},
    {"process on a terminated component", terminateComponent, processBlock, kNotInitialized, untouched,
     initialiseComponent},
    {"activation of a terminated component", terminateComponent,
     [] (host::PluginInstance& plugin, HostBlock&) { return plugin.setActive (true); }, kNotInitialized,
     untouched, initialiseComponent},
    {"processing setup of a terminated component", terminateComponent,
     [] (host::PluginInstance& plugin, HostBlock&) { return plugin.setupProcessing (44100.0, maximum); },
     kNotInitialized, untouched, initialiseComponent},
    {"state to a terminated component", terminateComponent,
     [] (host::PluginInstance& plugin, HostBlock&)
     { return plugin.setComponentState (MalformedCall::longerSnareState()); },
     kNotInitialized, untouched, initialiseComponent},
};

class MalformedHostCall : public MalformedCall, public testing::WithParamInterface<Case>
{
};

TEST_P (MalformedHostCall, IsAnsweredWithoutHarmAndTheKitPlaysOnAsAFreshOne)
{
    const auto& testCase = GetParam();
    const auto reference = playNote (*playing());
    ASSERT_EQ (reference.code, kResultOk);

    auto plugin = playing();
    testCase.before (*plugin);

    HostBlock block;
    EXPECT_EQ (testCase.call (*plugin, block), testCase.expected);
    for (std::size_t c = 0; c < block.storage.size(); ++c)
        EXPECT_TRUE (block.channelHolds (c, testCase.channels[c]))
            << "channel " << c << " should be "
            << (testCase.channels[c] == Content::silence ? "silent" : "untouched");

    testCase.recover (*plugin);
    restartProcessing (*plugin);
    const auto rendered = playNote (*plugin);
    EXPECT_EQ (rendered.code, kResultOk);
    EXPECT_TRUE (sameBits (rendered.channels, reference.channels));
}

// The case's name with every character that a test name cannot hold as '_'.
std::string caseName (const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    std::replace_if (
        name.begin(), name.end(), [] (char c) { return !std::isalnum ((unsigned char)c); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P (Cases, MalformedHostCall, testing::ValuesIn (cases), caseName);

// The program-change parameter keeps its value within 0 to 1 as the others do: a value beyond an
// end is stored as that end, whose program's name is its text.
TEST_F (MalformedCall, ProgramParameterKeepsItsValueWithinItsRange)
{
    struct ValueCase
    {
        double sent, stored;
    };
    const ValueCase values[] = {{5.0, 1.0},
                                {-1.0, 0.0},
                                {std::numeric_limits<double>::infinity(), 1.0},
                                {-std::numeric_limits<double>::infinity(), 0.0},
                                {std::nextafter (1.0, 2.0), 1.0},
                                {DBL_MAX, 1.0},
                                {-DBL_MAX, 0.0}};

    for (const auto& [sent, stored] : values)
    {
        SCOPED_TRACE (testing::Message() << "sent " << sent);
        auto plugin = playing();
        plugin->setParamNormalized (programId, sent);
        EXPECT_EQ (plugin->paramNormalized (programId), stored);
        const auto text = plugin->paramStringByValue (programId, plugin->paramNormalized (programId));
        EXPECT_EQ (text.code, kResultOk);
        EXPECT_FALSE (text.value.empty());
    }
}

} // namespace
} // namespace tambro::test
