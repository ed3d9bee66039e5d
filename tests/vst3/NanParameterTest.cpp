// A NaN that a host sends by any of its routes (the input queue of process, the controller's
// setParamNormalized, the text "nan" converted by getParamValueByString) becomes no parameter's
// value: the parameter keeps the value it had on both sides, the host hears no NaN back and the
// kit plays on exactly as if nothing had been sent. Infinities are clamped to the range's ends.

#include "Vst3TestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tambro::test
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 256;
constexpr int32 blocksAfterTheValue = 2;
constexpr int32 soundingBlocks = 8;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

enum class Route
{
    processQueue,
    controller,
    text
};

const char* routeName (Route route)
{
    switch (route)
    {
    case Route::processQueue:
        return "process queue";
    case Route::controller:
        return "setParamNormalized";
    case Route::text:
        return "getParamValueByString";
    }

    return "";
}

const Route routes[] = {Route::processQueue, Route::controller, Route::text};

// A tune, a decay, a level, drive and volume; each with a value other than its default, and the
// note of a voice whose sound that parameter shapes.
struct Target
{
    const char* id;
    double value;
    int16 note;
};

const Target targets[] = {{"kick_tune", 0.3, 36},
                          {"snare_decay", 0.7, 38},
                          {"tom_level", 0.4, 45},
                          {"drive", 0.6, 39},
                          {"volume", 0.6, 42}};

bool hasNonFinite (const host::ParameterChanges& changes)
{
    for (std::size_t i = 0; i < changes.queueCount(); ++i)
        for (const auto& point : changes.queue (i).points())
            if (!std::isfinite (point.value))
                return true;

    return false;
}

class NanParameter : public BundleTest
{
protected:
    static std::unique_ptr<host::PluginInstance> startedInstance()
    {
        auto instance = newInstance();
        instance->startProcessing (sampleRate, blockSize);
        return instance;
    }

    // A user's edit as a host passes it on: to the controller, and to the processor in the next
    // block's input queue.
    static void hostSets (host::PluginInstance& plugin, ParamID id, double value)
    {
        ASSERT_EQ (plugin.setParamNormalized (id, value), kResultOk);
        host::ParameterChanges changes;
        changes.add (id, 0, value);
        ASSERT_EQ (plugin.process (blockSize, nullptr, &changes), kResultOk);
    }

    // Sends `value` by `route`, then processes a few blocks; every block's output and output
    // parameter changes must be finite. The text route converts `text` and, when the controller takes it,
    // applies its value as a host applies any typed value.
    static void send (host::PluginInstance& plugin, Route route, ParamID id, double value, const char* text)
    {
        host::ParameterChanges changes;

        switch (route)
        {
        case Route::processQueue:
            changes.add (id, 0, value);
            break;
        case Route::controller:
            plugin.setParamNormalized (id, value); // what counts is the value afterwards, not the code
            break;
        case Route::text:
        {
            const auto converted = plugin.paramValueByString (id, text);

            if (converted.code == kResultTrue)
                hostSets (plugin, id, converted.value);

            break;
        }
        }

        for (int32 block = 0; block < blocksAfterTheValue; ++block)
        {
            ASSERT_EQ (plugin.process (blockSize, nullptr, block == 0 ? &changes : nullptr), kResultOk);
            EXPECT_FALSE (hasNonFinite (plugin.outputParameterChanges())) << "block " << block;

            for (const auto* channel : plugin.outputChannels())
                EXPECT_TRUE (
                    std::all_of (channel, channel + blockSize, [] (float x) { return std::isfinite (x); }))
                    << "block " << block;
        }
    }

    // The same number of blocks as send() processes.
    static void idle (host::PluginInstance& plugin)
    {
        for (int32 block = 0; block < blocksAfterTheValue; ++block)
            ASSERT_EQ (plugin.process (blockSize), kResultOk);
    }

    static host::RenderResult playNote (host::PluginInstance& plugin, int16 note)
    {
        return plugin.render (soundingBlocks * blockSize, blockSize, {host::noteOn (0, note, 1.0f)});
    }

    // The output of `plugin` and of `reference` after the same history: the same samples, every
    // one finite, and a note that sounds.
    static void expectSameSound (const host::RenderResult& result, const host::RenderResult& reference)
    {
        ASSERT_EQ (result.code, kResultOk);
        ASSERT_EQ (result.channels.size(), 2u);

        for (const auto& channel : result.channels)
        {
            float peak = 0.0f;

            for (const auto sample : channel)
            {
                ASSERT_TRUE (std::isfinite (sample));
                peak = std::max (peak, std::abs (sample));
            }

            EXPECT_GT (peak, 1.0e-3f);
        }

        EXPECT_TRUE (result.channels == reference.channels) << "the output differs from the reference's";
    }

    static void expectNoNonFiniteEdit (const host::PluginInstance& plugin)
    {
        for (const auto& call : plugin.handler().calls())
            EXPECT_TRUE (call.kind != host::HandlerCall::Kind::performEdit || std::isfinite (call.value))
                << "performEdit of " << call.id;
    }
};

TEST_F (NanParameter, TheParameterKeepsItsValueAndTheKitPlaysOn)
{
    for (const auto route : routes)
    {
        for (const auto& target : targets)
        {
            SCOPED_TRACE (std::string (routeName (route)) + ", " + target.id);
            const auto id = vst3ParamId (target.id);
            const auto plugin = startedInstance();
            const auto reference = startedInstance();
            hostSets (*plugin, id, target.value);
            hostSets (*reference, id, target.value);

            // Every text that reads as NaN fails to convert (kResultOk is kResultTrue).
            if (route == Route::text)
            {
                for (const char* text : {"nan", "NaN", "-nan", " nan %"})
                {
                    const auto converted = plugin->paramValueByString (id, text);
                    EXPECT_NE (converted.code, kResultOk) << text;
                    EXPECT_EQ (converted.value, 0.0) << text << ": the failed conversion wrote its answer";
                }
            }

            send (*plugin, route, id, nan, "nan");
            idle (*reference);

            EXPECT_EQ (plugin->paramNormalized (id), target.value);
            EXPECT_TRUE (plugin->componentState().value == reference->componentState().value)
                << "the state differs from the reference's";
            expectSameSound (playNote (*plugin, target.note), playNote (*reference, target.note));
            expectNoNonFiniteEdit (*plugin);
        }
    }
}

// The text that a host gets for a NaN, of either sign, is the text of the value that the parameter
// holds, which a NaN leaves as it was: for every parameter, after an edit away from its default.
TEST_F (NanParameter, TheTextOfANaNIsTheTextOfTheValueHeld)
{
    const auto plugin = startedInstance();
    for (const auto& name : layoutOrderIds)
    {
        SCOPED_TRACE (name);
        const auto id = vst3ParamId (name);
        hostSets (*plugin, id, 0.37);
        const auto held = plugin->paramStringByValue (id, plugin->paramNormalized (id));
        ASSERT_EQ (held.code, kResultOk);
        for (const double value : {nan, -nan})
        {
            const auto shown = plugin->paramStringByValue (id, value);
            EXPECT_EQ (shown.code, kResultOk);
            EXPECT_EQ (shown.value, held.value);
        }
    }
}

// The bypass and the program parameter keep their values too.
TEST_F (NanParameter, BypassAndProgramKeepTheirValues)
{
    for (const auto route : {Route::processQueue, Route::controller})
    {
        for (const auto& [id, value] : {std::pair{bypassId, 1.0}, std::pair{programId, 0.5}})
        {
            SCOPED_TRACE (std::string (routeName (route)) + (id == bypassId ? ", bypass" : ", program"));
            const auto plugin = startedInstance();
            hostSets (*plugin, id, value);
            idle (*plugin);
            const auto before = plugin->componentState().value;

            send (*plugin, route, id, nan, "nan");

            EXPECT_EQ (plugin->paramNormalized (id), value);
            EXPECT_TRUE (plugin->componentState().value == before) << "the state changed";
            expectNoNonFiniteEdit (*plugin);
        }
    }
}

// +inf and -inf by every route land on the range's ends: the plug-in then holds and plays what it
// does for the ends themselves.
TEST_F (NanParameter, InfinitiesAreClampedToTheRangesEnds)
{
    const std::tuple<double, const char*, double> infinities[] = {{infinity, "inf", 1.0},
                                                                  {-infinity, "-inf", 0.0}};

    for (const auto route : routes)
    {
        for (const auto& target : targets)
        {
            for (const auto& [value, text, end] : infinities)
            {
                SCOPED_TRACE (std::string (routeName (route)) + ", " + target.id + ", " + text);
                const auto id = vst3ParamId (target.id);
                const auto plugin = startedInstance();
                const auto reference = startedInstance();
                hostSets (*plugin, id, target.value);
                hostSets (*reference, id, target.value);

                // The reference gets the end by the same route; by text, as the text shown for it.
                send (*plugin, route, id, value, text);
                send (*reference, route, id, end, reference->paramStringByValue (id, end).value.c_str());

                if (route != Route::processQueue)
                {
                    EXPECT_EQ (plugin->paramNormalized (id), end);
                }

                EXPECT_TRUE (plugin->componentState().value == reference->componentState().value)
                    << "the state differs from the reference's";
                const auto sound = playNote (*plugin, target.note);
                ASSERT_EQ (sound.code, kResultOk);
                EXPECT_TRUE (sound.channels == playNote (*reference, target.note).channels)
                    << "the output differs from the reference's";
            }
        }
    }
}

} // namespace
} // namespace tambro::test
