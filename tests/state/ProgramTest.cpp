/*
 * Checks the factory presets and the program interface built on them. presetTable restates each
 * preset's expected values in presetIds order, and both getFactoryPresets and buildFactoryPresets
 * are compared against it. The program tests use the ProcessorTest fixture and its helpers. They
 * show that selecting a program writes exactly that preset's fifteen values, with one host
 * notification each and in presetIds order. They also show that out-of-range indices change
 * nothing, and that saved state carries parameter values but not the program number.
 */
#include "StateTestSupport.h"

#include "processor/FactoryPresets.h"

#include <climits>

namespace tambro::test
{
namespace
{

// One expected preset: its name and its fifteen values, where values[v] belongs to presetIds[v].
struct PresetTable
{
    const char* name;
    std::vector<float> values; // in the order of presetIds
};

// The ids a preset sets, in the order it sets them: each voice's tune then decay, then drive.
const std::vector<std::string> presetIds{"kick_tune", "kick_decay", "snare_tune", "snare_decay",
                                         "clap_tune", "clap_decay", "chat_tune",  "chat_decay",
                                         "ohat_tune", "ohat_decay", "tom_tune",   "tom_decay",
                                         "rim_tune",  "rim_decay",  "drive"};

// Kept in program-index order, so presetTable[i] is what setCurrentProgram(i) must apply.
const std::vector<PresetTable> presetTable{
    {"808 Kit",
     {0.25f, 0.75f, 0.45f, 0.40f, 0.50f, 0.45f, 0.50f, 0.25f, 0.50f, 0.55f, 0.35f, 0.50f, 0.50f, 0.40f,
      0.15f}},
    {"909 Punch",
     {0.40f, 0.45f, 0.55f, 0.50f, 0.60f, 0.40f, 0.60f, 0.20f, 0.60f, 0.50f, 0.50f, 0.45f, 0.55f, 0.35f,
      0.30f}},
    {"Deep Sub",
     {0.10f, 0.95f, 0.35f, 0.55f, 0.40f, 0.60f, 0.40f, 0.30f, 0.40f, 0.70f, 0.25f, 0.70f, 0.45f, 0.50f,
      0.20f}},
    {"Tight & Dry",
     {0.50f, 0.30f, 0.60f, 0.25f, 0.55f, 0.25f, 0.70f, 0.12f, 0.70f, 0.30f, 0.55f, 0.30f, 0.60f, 0.20f,
      0.10f}},
};

TEST (FactoryPresets, ListHoldsTheFourPresetsWithTheirValuesInApplyOrder)
{
    const auto& presets = getFactoryPresets();
    // ASSERT so the index loop below never reads past presetTable.
    ASSERT_EQ (presets.size(), presetTable.size());

    for (size_t p = 0; p < presets.size(); ++p)
    {
        SCOPED_TRACE (presetTable[p].name);
        EXPECT_EQ (presets[p].name, presetTable[p].name);
        ASSERT_EQ (presets[p].values.size(), presetIds.size());

        for (size_t v = 0; v < presetIds.size(); ++v)
        {
            EXPECT_EQ (presets[p].values[v].parameterId.toStdString(), presetIds[v]);
            // Exact equality: the list holds the literal values. The Programs tests read them back
            // through parameters, which snap them to their grid, and so allow gridTolerance
            // instead.
            EXPECT_EQ (presets[p].values[v].value, presetTable[p].values[v]);
        }
    }
}

TEST (FactoryPresets, ListIsBuiltOnceAndEqualsAFreshBuild)
{
    const auto& first = getFactoryPresets();
    const auto rebuilt = buildFactoryPresets();

    // The same address on two calls shows that the list is built once and reused. The rebuilt copy
    // shows that a fresh build yields equal contents.
    EXPECT_EQ (&first, &getFactoryPresets());
    ASSERT_EQ (rebuilt.size(), first.size());
    for (size_t p = 0; p < rebuilt.size(); ++p)
    {
        EXPECT_EQ (rebuilt[p].name, first[p].name);
        ASSERT_EQ (rebuilt[p].values.size(), first[p].values.size());
        for (size_t v = 0; v < rebuilt[p].values.size(); ++v)
        {
            EXPECT_EQ (rebuilt[p].values[v].parameterId, first[p].values[v].parameterId);
            EXPECT_EQ (rebuilt[p].values[v].value, first[p].values[v].value);
        }
    }
}

TEST (FactoryPresets, AddVoiceValuesAppendsTuneThenDecayOfTheVoice)
{
    // Starting with an unrelated drive entry shows that addVoiceValues appends rather than
    // replacing.
    std::vector<PresetValue> values{{"drive", 0.5f}};

    addVoiceValues (values, closedHat, 0.7f, 0.12f);
    addVoiceValues (values, rim, 0.1f, 0.2f);

    ASSERT_EQ (values.size(), 5u);
    EXPECT_EQ (values[0].parameterId, "drive");
    EXPECT_EQ (values[1].parameterId, "chat_tune");
    EXPECT_EQ (values[1].value, 0.7f);
    EXPECT_EQ (values[2].parameterId, "chat_decay");
    EXPECT_EQ (values[2].value, 0.12f);
    EXPECT_EQ (values[3].parameterId, "rim_tune");
    EXPECT_EQ (values[4].parameterId, "rim_decay");
    EXPECT_EQ (values[4].value, 0.2f);
}

using Programs = ProcessorTest;

TEST_F (Programs, FourProgramsWithTheirNamesAndEmptyNamesOutsideTheList)
{
    EXPECT_EQ (processor->getNumPrograms(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor->getProgramName (i), presetTable[(size_t)i].name);

    // Besides the neighbours -1 and 4 of the valid range, the extremes INT_MIN and INT_MAX are
    // probed so that no arithmetic on the index can wrap into range.
    for (int outside : {-1, 4, INT_MIN, INT_MAX})
        EXPECT_TRUE (processor->getProgramName (outside).isEmpty()) << outside;
}

TEST_F (Programs, NewProcessorReportsProgramZeroWithoutApplyingIt)
{
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (value (*processor, "kick_tune"), 0.5f);
}

TEST_F (Programs, SelectingAProgramAppliesItsValuesInOrderOneNotificationEach)
{
    for (int program = 0; program < 4; ++program)
    {
        SCOPED_TRACE (program);
        TambroProcessor p;
        // kick_level and volume are not in presetIds. Moving them first lets the final loop show
        // that a program leaves untouched parameters as they were.
        set (p, "kick_level", 0.3f);
        set (p, "volume", -20.0f);
        const auto before = allValues (p);
        // Attached after the setup changes, so it records only what setCurrentProgram sends.
        NotificationRecorder recorder (p);

        p.setCurrentProgram (program);

        EXPECT_EQ (p.getCurrentProgram(), program);
        EXPECT_EQ (recorder.ids(), presetIds);
        auto expected = before;
        for (size_t v = 0; v < presetIds.size(); ++v)
        {
            // Within gridTolerance because each parameter snaps the preset value onto its grid.
            EXPECT_NEAR (value (p, presetIds[v]), presetTable[(size_t)program].values[v], gridTolerance);
            // Whatever remains in expected after the preset ids are erased must be unchanged.
            expected.erase (presetIds[v]);
        }
        for (const auto& [id, plain] : expected)
            EXPECT_EQ (value (p, id), plain) << id;
    }
}

TEST_F (Programs, SelectingTheCurrentProgramAgainAppliesEveryValueAgain)
{
    processor->setCurrentProgram (2);
    set (*processor, "kick_tune", 0.9f);
    NotificationRecorder recorder (*processor);

    // Reselecting program 2 is not skipped as a no-op. All fifteen values are sent again, so
    // kick_tune goes from 0.9 back to Deep Sub's 0.10.
    processor->setCurrentProgram (2);

    EXPECT_EQ (recorder.ids(), presetIds);
    EXPECT_NEAR (value (*processor, "kick_tune"), 0.10f, gridTolerance);
}

TEST_F (Programs, IndexOutsideTheListChangesNothing)
{
    processor->setCurrentProgram (1);
    set (*processor, "kick_tune", 0.9f);
    const auto before = allValues (*processor);
    NotificationRecorder recorder (*processor);

    for (int outside : {-1, 4, INT_MIN, INT_MAX})
        processor->setCurrentProgram (outside);

    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (allValues (*processor), before);
    // An empty recorder shows that out-of-range indices touch no parameter at all.
    EXPECT_TRUE (recorder.notifications.empty());
}

TEST_F (Programs, MovingAParameterKeepsTheProgramNumber)
{
    processor->setCurrentProgram (3);
    set (*processor, "snare_decay", 0.99f);
    // Renaming does not change the names, which come from the fixed preset list.
    processor->changeProgramName (3, "Renamed");

    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->getProgramName (3), "Tight & Dry");
}

TEST_F (Programs, StateCarriesTheValuesButNotTheProgramNumber)
{
    processor->setCurrentProgram (1);
    const auto saved = save (*processor);

    TambroProcessor fresh;
    restore (fresh, saved);
    // The fresh processor stays on program 0 although the blob was saved on program 1.
    EXPECT_EQ (fresh.getCurrentProgram(), 0);
    EXPECT_EQ (allValues (fresh), allValues (*processor));

    TambroProcessor onProgramThree;
    onProgramThree.setCurrentProgram (3);
    restore (onProgramThree, saved);
    EXPECT_EQ (onProgramThree.getCurrentProgram(), 3);
    // 0.30 is program 1's drive, whereas program 3 would give 0.10. So the values came from the
    // blob while the program number stayed 3.
    EXPECT_NEAR (value (onProgramThree, "drive"), 0.30f, gridTolerance);
}

} // namespace
} // namespace tambro::test
