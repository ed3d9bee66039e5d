/*
 * Tests the processor's parameter layout as a host sees it: ids, names, defaults, ranges, text
 * display, text parsing, snapping to the grid and the handling of non-finite values. Tests either
 * read `processor.getParameters()` in layout order or look parameters up by id through
 * `ParameterSet`, which owns a processor and its parameter tree. Unit parameters run from 0 to 1
 * in steps of 0.001 and show whole percents, with the fraction dropped. Volume runs from -60 to 6
 * dB in steps of 0.1 with a skew of 2.5.
 */
#include "processor/TambroProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
struct ParameterSet
{
    TambroProcessor processor;
    // Returns the parameter the tree holds under the id, as a reference to a ranged parameter.
    juce::RangedAudioParameter& get (const char* id) { return *processor.apvts.getParameter (id); }
};

struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultValue;
    // For unit parameters this equals the plain value. For volume it is ((-6 + 60) / 66)^2.5, from
    // the skewed range.
    float defaultNormalised;
    const char* defaultText;
};

// Ids, names and defaults as a host lists them, in layout order.
const ExpectedParameter expectedParameters[] = {
    {"kick_level", "KICK Level", 0.8f, 0.8f, "80 %"},
    {"kick_tune", "KICK Tune", 0.5f, 0.5f, "50 %"},
    {"kick_decay", "KICK Decay", 0.5f, 0.5f, "50 %"},
    {"snare_level", "SNARE Level", 0.8f, 0.8f, "80 %"},
    {"snare_tune", "SNARE Tune", 0.5f, 0.5f, "50 %"},
    {"snare_decay", "SNARE Decay", 0.5f, 0.5f, "50 %"},
    {"clap_level", "CLAP Level", 0.8f, 0.8f, "80 %"},
    {"clap_tune", "CLAP Tune", 0.5f, 0.5f, "50 %"},
    {"clap_decay", "CLAP Decay", 0.5f, 0.5f, "50 %"},
    {"chat_level", "C.HAT Level", 0.8f, 0.8f, "80 %"},
    {"chat_tune", "C.HAT Tune", 0.5f, 0.5f, "50 %"},
    {"chat_decay", "C.HAT Decay", 0.5f, 0.5f, "50 %"},
    {"ohat_level", "O.HAT Level", 0.8f, 0.8f, "80 %"},
    {"ohat_tune", "O.HAT Tune", 0.5f, 0.5f, "50 %"},
    {"ohat_decay", "O.HAT Decay", 0.5f, 0.5f, "50 %"},
    {"tom_level", "TOM Level", 0.8f, 0.8f, "80 %"},
    {"tom_tune", "TOM Tune", 0.5f, 0.5f, "50 %"},
    {"tom_decay", "TOM Decay", 0.5f, 0.5f, "50 %"},
    {"rim_level", "RIM Level", 0.8f, 0.8f, "80 %"},
    {"rim_tune", "RIM Tune", 0.5f, 0.5f, "50 %"},
    {"rim_decay", "RIM Decay", 0.5f, 0.5f, "50 %"},
    {"drive", "Drive", 0.12f, 0.12f, "12 %"},
    {"volume", "Volume", -6.0f, (float)std::pow (54.0 / 66.0, 2.5), "-6.0 dB"},
};
} // namespace

TEST (ParameterLayout, ListsTheParametersInLayoutOrderWithNamesDefaultsAndTexts)
{
    TambroProcessor processor;
    const auto& parameters = processor.getParameters();
    // The count must match before indexing both lists by the same position.
    ASSERT_EQ (parameters.size(), (int)std::size (expectedParameters));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        // The version hint checked for every parameter is 1.
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->get(), expected.defaultValue);
        EXPECT_NEAR (static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue(),
                     expected.defaultNormalised, 1e-6f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);
        // The unit sits in the value text, not in a separate label.
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
    }
}

TEST (ParameterLayout, RangesHaveTheirIntervalsAndSkew)
{
    ParameterSet set;
    const auto& unit = dynamic_cast<juce::AudioParameterFloat&> (set.get ("kick_tune")).range;
    EXPECT_EQ (unit.start, 0.0f);
    EXPECT_EQ (unit.end, 1.0f);
    EXPECT_EQ (unit.interval, 0.001f);
    EXPECT_EQ (unit.skew, 1.0f);
    const auto& volume = dynamic_cast<juce::AudioParameterFloat&> (set.get ("volume")).range;
    EXPECT_EQ (volume.start, -60.0f);
    EXPECT_EQ (volume.end, 6.0f);
    EXPECT_EQ (volume.interval, 0.1f);
    EXPECT_EQ (volume.skew, 2.5f);
    // With an asymmetric skew, normalised = ((value + 60) / 66)^2.5 across the whole range.
    EXPECT_FALSE (volume.symmetricSkew);
}

TEST (ParameterLayout, PercentTextDropsTheFraction)
{
    // The value times the scale is truncated. 0.129 gives 12.9 and shows "12 %". -0.005 gives -0.5
    // and shows "0 %", with no minus sign. Values above 1 are shown as they are, such as 150 %.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0 %"},   {0.12f, "12 %"}, {0.5f, "50 %"},   {0.8f, "80 %"},   {0.999f, "99 %"},
        {1.0f, "100 %"}, {1.5f, "150 %"}, {-0.005f, "0 %"}, {0.129f, "12 %"}, {0.120f, "12 %"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (percentText (value, 100), text) << value;
}

TEST (ParameterLayout, EveryStepOfTheUnitGridShowsItsStepNumberDividedByTen)
{
    ParameterSet set;
    auto& drive = set.get ("drive");
    // Every grid value goes through normalising and back. Truncation then shows step / 10 percent,
    // so step 120 must show "12 %" even if rounding made it slightly below 0.12.
    for (int step = 0; step <= 1000; ++step)
    {
        const float normalised = drive.convertTo0to1 ((float)step / 1000.0f);
        EXPECT_EQ (drive.getText (normalised, 100), juce::String (step / 10) + " %") << step;
    }
}

TEST (ParameterLayout, EveryStepOfTheVolumeGridShowsItsNominalValue)
{
    ParameterSet set;
    auto& volume = set.get ("volume");
    // 661 steps, each shown with one decimal, from -60.0 to 6.0 dB.
    for (int step = -600; step <= 60; ++step)
    {
        char expected[32];
        std::snprintf (expected, sizeof (expected), "%.1f dB", step / 10.0);
        const float normalised = volume.convertTo0to1 ((float)step / 10.0f);
        EXPECT_EQ (volume.getText (normalised, 100), expected) << step;
    }
}

TEST (ParameterLayout, VolumeAcrossTheHostsNormalisedRange)
{
    ParameterSet set;
    auto& volume = set.get ("volume");
    // The skew maps normalised n to -60 + 66 * n^0.4. 0.5 gives about -9.98, shown snapped as
    // -10.0. 0.25 gives about -22.09, shown as -22.1.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "-60.0 dB"}, {0.25f, "-22.1 dB"}, {0.5f, "-10.0 dB"}, {0.75f, "-1.2 dB"}, {1.0f, "6.0 dB"},
    };
    for (const auto& [normalised, text] : cases)
        EXPECT_EQ (volume.getText (normalised, 100), text) << normalised;

    // 0 dB sits at (60/66)^2.5, about 0.788, well above the middle of the host's range.
    EXPECT_NEAR (volume.convertTo0to1 (0.0f), std::pow (60.0 / 66.0, 2.5), 1e-6);
    EXPECT_NEAR (volume.convertTo0to1 (0.0f), 0.78799, 1e-5);
}

TEST (ParameterLayout, ShortTextRequestsStillGetTheWholeText)
{
    ParameterSet set;
    // Lengths 3 and 2 are below the text's length, yet the whole text comes back.
    EXPECT_EQ (set.get ("volume").getText (0.0f, 3), "-60.0 dB");
    EXPECT_EQ (set.get ("kick_level").getText (1.0f, 2), "100 %");
}

TEST (ParameterLayout, TypedTextIsReadInThePlainUnitsAndClamped)
{
    ParameterSet set;
    struct Case
    {
        const char* id;
        const char* typed;
        float expectedPlain;
    };
    // Typed numbers are read as plain values and any unit after them is ignored. "25" on a 0 to 1
    // parameter clamps to 1, and "-80" clamps to the volume's -60.
    const Case cases[] = {
        {"kick_level", "0.25", 0.25f}, {"kick_level", "25", 1.0f},   {"kick_level", "25 %", 1.0f},
        {"volume", "-12", -12.0f},     {"volume", "-12 dB", -12.0f}, {"volume", "-80", -60.0f},
    };
    for (const auto& c : cases)
    {
        auto& parameter = set.get (c.id);
        const float plain = parameter.convertFrom0to1 (parameter.getValueForText (c.typed));
        EXPECT_NEAR (plain, c.expectedPlain, 1e-4f) << c.id << " " << c.typed;
    }
}

TEST (ParameterLayout, ValuesSnapToTheGrid)
{
    ParameterSet set;
    auto& tune = set.get ("kick_tune");
    // Setting a value rounds it to the 0.001 grid, so 0.12345 is stored as 0.123.
    tune.setValueNotifyingHost (0.12345f);
    EXPECT_FLOAT_EQ (tune.convertFrom0to1 (tune.getValue()), 0.123f);

    auto& volume = set.get ("volume");
    // Normalised 0.5 lands on -10.0 dB after snapping, as in the text table above.
    volume.setValueNotifyingHost (0.5f);
    EXPECT_EQ (volume.getCurrentValueAsText(), "-10.0 dB");
}

namespace
{
// Counts what a parameter's listeners hear.
struct HeardChanges : juce::AudioProcessorParameter::Listener
{
    // Counts every value change heard. Gesture changes are ignored.
    int count = 0;
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}
};
} // namespace

// Every parameter's value reaches it through setValue or setValueNotifyingHost, whichever route it
// takes (host, knob, preset, state). A NaN handed to either changes nothing, neither the value nor
// what the audio thread reads, and its listeners hear nothing of it.
TEST (ParameterLayout, ANaNIsNoValue)
{
    ParameterSet set;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    for (auto* parameter : set.processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        SCOPED_TRACE (ranged.paramID);
        // Sets a value other than the default first, so keeping the old value is told apart from
        // being reset.
        ranged.setValueNotifyingHost (0.25f);
        const auto value = ranged.getValue();
        // The atomic read from the audio thread must also stay unchanged.
        const auto raw = set.processor.apvts.getRawParameterValue (ranged.paramID)->load();
        HeardChanges heard;
        ranged.addListener (&heard);

        ranged.setValue (nan);
        EXPECT_EQ (ranged.getValue(), value);
        ranged.setValueNotifyingHost (nan);
        EXPECT_EQ (ranged.getValue(), value);
        EXPECT_EQ (set.processor.apvts.getRawParameterValue (ranged.paramID)->load(), raw);
        EXPECT_EQ (heard.count, 0);

        ranged.removeListener (&heard);
    }
}

// Infinities and numbers outside 0 to 1 are clamped to the range's ends.
TEST (ParameterLayout, NormalisedValuesOutsideTheUnitRangeLandOnTheEnds)
{
    ParameterSet set;
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {
        {infinity, 1.0f}, {-infinity, 0.0f}, {1.5f, 1.0f}, {-2.0f, 0.0f}};

    for (auto* parameter : set.processor.getParameters())
    {
        for (const auto& [value, end] : cases)
        {
            // Resetting to the middle first makes each case show a move to its end.
            parameter->setValueNotifyingHost (0.5f);
            parameter->setValueNotifyingHost (value);
            EXPECT_EQ (parameter->getValue(), end) << parameter->getName (100) << " " << value;
        }
    }
}

// A NaN leaves a parameter's value as it was, and its text is the text of that value, NaN of either
// sign, for every parameter.
TEST (ParameterLayout, TheTextOfANaNIsTheTextOfTheValueHeld)
{
    ParameterSet set;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& expected : expectedParameters)
    {
        auto& parameter = set.get (expected.id);
        parameter.setValueNotifyingHost (0.37f);
        // 0.37 gives a text different from the default, checked next, so a fallback to the default
        // text would fail.
        const auto held = parameter.getCurrentValueAsText();
        ASSERT_NE (held, juce::String (expected.defaultText)) << expected.id;
        EXPECT_EQ (parameter.getText (nan, 100), held) << expected.id;
        // A NaN with its sign bit set is handled like a positive one.
        EXPECT_EQ (parameter.getText (-nan, 100), held) << expected.id;
    }
}
