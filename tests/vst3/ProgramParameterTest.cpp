// The program-change parameter that JUCE's client adds: which program a normalised value selects,
// what selecting it applies, and its texts.

#include "Vst3TestSupport.h"

#include <thread>

namespace tambro::test
{
namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

const char* const programNames[] = {"808 Kit", "909 Punch", "Deep Sub", "Tight & Dry"};

// kick_tune and drive of each program, from the preset table.
const double kickTune[] = {0.25, 0.40, 0.10, 0.50};
const double drive[] = {0.15, 0.30, 0.20, 0.10};

class ProgramParameter : public BundleTest
{
protected:
    void SetUp() override
    {
        plugin = newInstance();
        plugin->startProcessing (44100.0, 256);
        ASSERT_EQ (plugin->process (256), kResultOk);
    }

    // Moves the program parameter as a host does and answers the program whose values the next
    // block reports, or -1 when it reports none of them.
    int select (double value)
    {
        EXPECT_EQ (plugin->setParamNormalized (programId, value), kResultOk);
        EXPECT_EQ (plugin->process (256), kResultOk);
        const auto* tune = plugin->outputParameterChanges().find (vst3ParamId ("kick_tune"));
        const auto* driveChange = plugin->outputParameterChanges().find (vst3ParamId ("drive"));

        if (tune == nullptr || driveChange == nullptr)
            return -1;

        for (int program = 0; program < 4; ++program)
            if (std::abs (tune->points().back().value - kickTune[program]) < 1.0e-6 &&
                std::abs (driveChange->points().back().value - drive[program]) < 1.0e-6)
                return program;

        return -2;
    }

    // What a host does with the plug-in's output parameter changes, as the VST3 rules intend: it
    // takes each parameter's last value into its own view, the controller.
    void applyReportedChanges()
    {
        const auto& reported = plugin->outputParameterChanges();
        for (std::size_t q = 0; q < reported.queueCount(); ++q)
            plugin->setParamNormalized (reported.queue (q).parameterId(),
                                        reported.queue (q).points().back().value);
    }

    std::unique_ptr<host::PluginInstance> plugin;
};

// min (3, floor (4 × v)): a value that lands on the current program applies nothing.
TEST_F (ProgramParameter, ValueSelectsTheProgramOfItsQuarter)
{
    struct Step
    {
        double value;
        int applied;
    };
    const Step steps[] = {{0.5, 2}, {0.74, -1}, {0.75, 3}, {1.0, -1}, {0.0, 0}, {0.24, -1}, {0.25, 1}};

    for (const auto& step : steps)
        EXPECT_EQ (select (step.value), step.applied) << step.value;
}

TEST_F (ProgramParameter, ControllerTakesTheCurrentProgramFromTheProcessor)
{
    EXPECT_EQ (plugin->paramNormalized (programId), 0.0);
    select (0.5);
    const auto chunk = plugin->componentState().value;

    ASSERT_EQ (plugin->setControllerComponentState (chunk), kResultOk);

    EXPECT_NEAR (plugin->paramNormalized (programId), 2.0 / 3.0, 1.0e-12);
}

// A host sets the program from a thread of its own, then at once an edit through the controller, the
// next block's changes or both; the program's changes, reported in the blocks after, carry the
// values that the parameters hold by then, so the host that applies them keeps its edit and takes
// every other value of the program.
TEST_F (ProgramParameter, EditAfterAProgramChangeIsNotTakenBack)
{
    struct Route
    {
        bool controller, queue;
    };
    const Route routes[] = {{true, true}, {true, false}, {false, true}};
    const auto tuneId = vst3ParamId ("kick_tune");
    constexpr double edit = 0.3;
    constexpr int deepSub = 2;

    for (const auto& [throughController, throughQueue] : routes)
    {
        SCOPED_TRACE (testing::Message() << "controller " << throughController << ", queue " << throughQueue);
        plugin = newInstance();
        plugin->startProcessing (44100.0, 256);

        std::thread hostThread (
            [this] { EXPECT_EQ (plugin->setParamNormalized (programId, deepSub / 3.0), kResultOk); });
        hostThread.join();
        if (throughController)
        {
            ASSERT_EQ (plugin->setParamNormalized (tuneId, edit), kResultOk);
        }
        host::ParameterChanges changes;
        if (throughQueue)
            changes.add (tuneId, 0, edit);

        for (int block = 0; block < 4; ++block)
        {
            ASSERT_EQ (plugin->process (256, nullptr, block == 0 ? &changes : nullptr), kResultOk);
            if (const auto* tune = plugin->outputParameterChanges().find (tuneId))
            {
                for (const auto& point : tune->points())
                    EXPECT_NEAR (point.value, edit, 1.0e-6) << "block " << block;
            }
            applyReportedChanges();
        }

        const auto saved = plugin->componentState();
        ASSERT_EQ (saved.code, kResultOk);
        auto reopened = newInstance();
        ASSERT_EQ (reopened->setComponentState (saved.value), kResultOk);
        ASSERT_EQ (reopened->setControllerComponentState (saved.value), kResultOk);

        EXPECT_NEAR (reopened->paramNormalized (tuneId), edit, 1.0e-6);
        EXPECT_NEAR (reopened->paramNormalized (vst3ParamId ("drive")), drive[deepSub], 1.0e-6);
        for (const auto& id : layoutOrderIds)
            EXPECT_NEAR (plugin->paramNormalized (vst3ParamId (id)),
                         reopened->paramNormalized (vst3ParamId (id)), 1.0e-6)
                << id << " differs between the host's view and the saved state";
    }
}

// The text of a value is the name of the program nearest to 3 × value.
TEST_F (ProgramParameter, TextNamesTheNearestProgram)
{
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.16, 0}, {0.17, 1}, {0.6, 2}, {0.84, 3}, {1.0, 3}};

    for (const auto& [value, program] : cases)
    {
        const auto text = plugin->paramStringByValue (programId, value);
        EXPECT_EQ (text.code, kResultOk) << value;
        EXPECT_EQ (text.value, programNames[program]) << value;
    }
}

TEST_F (ProgramParameter, TypedTextSelectsTheProgramOfThatExactName)
{
    for (int program = 0; program < 4; ++program)
    {
        const auto value = plugin->paramValueByString (programId, programNames[program]);
        EXPECT_EQ (value.code, kResultOk) << programNames[program];
        EXPECT_NEAR (value.value, program / 3.0, 1.0e-12);
    }

    for (const char* text : {"deep sub", "Deep Sub ", "", "2"})
        EXPECT_EQ (plugin->paramValueByString (programId, text).code, kResultFalse) << text;
}

} // namespace
} // namespace tambro::test
