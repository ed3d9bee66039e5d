#include "processor/DriveStage.h"
#include "AudioRig.h"

#include <cmath>
#include <limits>

namespace
{
// One channel of the drive stage at a constant amount.
struct Channel
{
    double input = 0.0, antiderivative = 0.0;
    drive::AmountSmoother amount;

    explicit Channel (float u)
        : amount (u)
    {
    }

    float drive (float x)
    {
        drive::processChannel (&x, 1, amount, {input, antiderivative});
        return x;
    }

    // After silence the memory holds the bias's input.
    Channel& settled()
    {
        drive (0.0f);
        drive (0.0f);
        return *this;
    }

    // The stage's answer once the input has held x for two samples.
    float held (float x)
    {
        drive (x);
        return drive (x);
    }
};

std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    const float* p = buffer.getReadPointer (channel);
    return {p, p + buffer.getNumSamples()};
}
} // namespace

TEST (DriveStage, AmountForTheDriveParameter)
{
    const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {0.12f, 3.76f}, {0.5f, 12.5f}, {1.0f, 24.0f}};
    for (const auto& [parameter, amount] : cases)
        EXPECT_NEAR (drive::amountFor (parameter), amount, 2e-6f) << parameter;

    // The multiplication and division by 100 move the last bit of some values on the 0.001 grid.
    int moved = 0;
    for (int k = 0; k <= 1000; ++k)
    {
        const float d = (float)k * 0.001f;
        moved += drive::amountFor (d) != 1.0f + 23.0f * d ? 1 : 0;
    }
    EXPECT_GT (moved, 0);
}

TEST (DriveStage, SmallSignalGainAndCeilings)
{
    struct Case
    {
        float drive, gain, top, bottom;
    };
    const Case cases[] = {{0.0f, 1.2016f, 0.9305f, -1.6955f},
                          {0.12f, 3.4446f, 0.7095f, -1.2927f},
                          {1.0f, 21.963f, 0.7087f, -1.2913f}};
    for (const auto& c : cases)
    {
        const float u = drive::amountFor (c.drive);
        const float small = 1e-5f;
        EXPECT_NEAR (Channel (u).settled().held (small) / small, c.gain, c.gain * 2e-4f) << c.drive;
        // Inputs large enough to saturate, small enough for cosh to stay finite.
        const float large = 300.0f / u;
        EXPECT_NEAR (Channel (u).settled().held (large), c.top, 1e-4f) << c.drive;
        EXPECT_NEAR (Channel (u).settled().held (-large), c.bottom, 1e-4f) << c.drive;
    }
}

TEST (DriveStage, SilenceAfterSilenceGivesExactZerosAndLeavesTheMemory)
{
    for (float u : {1.0f, 1.0031f, 3.76f, 24.0f})
    {
        Channel channel (u);
        channel.settled();
        const double input = channel.input, antiderivative = channel.antiderivative;
        EXPECT_EQ (input, (double)0.3f);
        for (float x : {0.0f, -0.0f})
            EXPECT_EQ (bitsOf (channel.drive (x)), 0u) << u;
        std::vector<float> zeros (300, 0.0f);
        drive::processChannel (zeros.data(), 300, channel.amount, {channel.input, channel.antiderivative});
        for (float z : zeros)
            ASSERT_EQ (bitsOf (z), 0u) << u;
        EXPECT_EQ (channel.input, input);
        EXPECT_EQ (channel.antiderivative, antiderivative);
    }
}

// Settings at which a start from anything but the parameters' own values would show: drive at its
// ends, volumes far from unity.
struct StartSettings
{
    float drive, volume;
};
const StartSettings startSettings[] = {{0.0f, 6.0f}, {0.12f, -6.0f}, {0.9f, -40.0f}, {1.0f, -60.0f}};

TEST (DriveStage, SilenceRightAfterPrepareIsExactZeros)
{
    for (const auto& s : startSettings)
    {
        AudioRig rig;
        rig.setParameter ("drive", s.drive);
        rig.setParameter ("volume", s.volume);
        rig.prepare (44100.0);
        for (int block = 0; block < 3; ++block)
        {
            ASSERT_TRUE (rig.process (512));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (bitsOf (rig.buffer.getSample (ch, i)), 0u) << s.drive << " " << s.volume;
        }
    }
}

// A note at the very start of playback sounds as it does once playback has run for a while: the
// drive amount and the gain do not ramp in from other values.
TEST (DriveStage, TheFirstBlockPlaysAtTheParametersLevel)
{
    const std::vector<reference::Event> kick = {noteOn (0, 36, 127)};
    for (const auto& s : startSettings)
    {
        AudioRig first, warmedUp;
        for (auto* rig : {&first, &warmedUp})
        {
            rig->setParameter ("drive", s.drive);
            rig->setParameter ("volume", s.volume);
            rig->prepare (44100.0);
        }
        ASSERT_TRUE (warmedUp.process (1024));
        ASSERT_TRUE (first.process (512, kick));
        ASSERT_TRUE (warmedUp.process (512, kick));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (channelOf (first.buffer, ch), channelOf (warmedUp.buffer, ch))
                << s.drive << " " << s.volume;
        EXPECT_GT (first.processor.meterValues[1].load(), 0.0f);
    }
}

// A change made while the processor is inactive takes effect from the first sample of the next
// playback, as if the processor had been prepared with it.
TEST (DriveStage, APrepareStartsAtTheValuesChangedWhileInactive)
{
    const std::vector<reference::Event> kick = {noteOn (0, 36, 127)};
    AudioRig reused, fresh;
    reused.prepare (48000.0);
    ASSERT_TRUE (reused.process (512));
    for (auto* rig : {&reused, &fresh})
    {
        rig->setParameter ("drive", 0.8f);
        rig->setParameter ("volume", -30.0f);
        rig->prepare (48000.0);
        ASSERT_TRUE (rig->process (512, kick));
    }
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (channelOf (reused.buffer, ch), channelOf (fresh.buffer, ch));

    // After that, a change ramps as before.
    reused.setParameter ("volume", 0.0f);
    ASSERT_TRUE (reused.process (512));
}

// Silent blocks take the drive stage's shortcut, which still moves a ramp on by one step per sample of
// each channel: a note inside the ramp hears the amount that the samples before it reached.
TEST (DriveStage, SilentBlocksMoveTheDriveRampOnSampleBySample)
{
    AudioRig rig;
    rig.prepare (44100.0, 64);
    ASSERT_TRUE (rig.process (64));
    rig.setParameter ("drive", 0.8f);
    ASSERT_TRUE (rig.process (64));
    ASSERT_TRUE (rig.process (64));
    for (int block = 0; block < 8; ++block)
        ASSERT_TRUE (rig.process (64, block == 0 ? std::vector<reference::Event>{noteOn (5, 38, 127)}
                                                 : std::vector<reference::Event>{}))
            << block;
}

TEST (DriveStage, TheDriveRampRunsOnFromChannelToChannel)
{
    AudioRig mono (1), stereo (2);
    for (auto* rig : {&mono, &stereo})
    {
        rig->prepare (44100.0);
        rig->setParameter ("kick_decay", 1.0f);
        ASSERT_TRUE (rig->process (512, {noteOn (0, 36, 127)}));
        for (int block = 0; block < 3; ++block) // lets the first ramps end
            ASSERT_TRUE (rig->process (512));
        rig->setParameter ("drive", 0.8f);
    }

    // Both channel 0s run through ramp steps 1 to 512; then stereo's channel 1 takes steps 513 to 882,
    // so in the next block stereo's channel 0 is at the target while mono's is still ramping.
    ASSERT_TRUE (mono.process (512));
    ASSERT_TRUE (stereo.process (512));
    EXPECT_EQ (channelOf (mono.buffer, 0), channelOf (stereo.buffer, 0));
    ASSERT_TRUE (mono.process (512));
    ASSERT_TRUE (stereo.process (512));
    EXPECT_NE (mono.buffer.getSample (0, 0), stereo.buffer.getSample (0, 0));

    // A new target in the middle of a ramp, blocks of odd sizes, and a block of no samples.
    const int sizes[] = {100, 0, 333, 1, 77, 512, 1024};
    float drive = 0.1f;
    for (int size : sizes)
    {
        stereo.setParameter ("drive", drive);
        drive += 0.17f;
        ASSERT_TRUE (stereo.process (size, {noteOn (0, 38, 100)})) << size;
    }
}

TEST (DriveStage, OutputGainScalesTheDrivenSignalAfterItsRamp)
{
    struct Case
    {
        float volume, gain;
    };
    const Case cases[] = {{-60.0f, 0.001f}, {-6.0f, 0.5011872f}, {0.0f, 1.0f}, {6.0f, 1.9952624f}};
    const std::vector<reference::Event> notes = {noteOn (0, 36, 127), noteOn (40, 42, 100),
                                                 noteOn (90, 37, 90)};

    AudioRig unity; // 0 dB from the start: the gain is exactly 1 throughout
    unity.setParameter ("volume", 0.0f);
    unity.prepare (44100.0);
    ASSERT_TRUE (unity.process (1024, notes));
    ASSERT_TRUE (unity.process (512));

    for (const auto& c : cases)
    {
        AudioRig rig;
        rig.setParameter ("volume", c.volume);
        rig.prepare (44100.0);
        ASSERT_TRUE (rig.process (1024, notes)); // longer than the 882-step ramp
        ASSERT_TRUE (rig.process (512));
        const float g = juce::Decibels::decibelsToGain (c.volume);
        EXPECT_NEAR (g, c.gain, c.gain * 1e-6f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (bitsOf (rig.buffer.getSample (ch, i)), bitsOf (unity.buffer.getSample (ch, i) * g))
                    << c.volume << " " << ch << " " << i;
    }
}

TEST (DriveStage, ThePeakIsMeasuredAfterTheGainOverAllChannels)
{
    AudioRig rig (2, 3);
    rig.prepare (48000.0);
    const std::vector<std::vector<reference::Event>> blocks = {
        {noteOn (0, 36, 127)}, {}, {noteOn (10, 46, 127), noteOn (11, 37, 127)}, {}, {}};
    for (const auto& events : blocks)
    {
        ASSERT_TRUE (rig.process (480, events));
        EXPECT_EQ (rig.processor.meterValues[1].load(), rig.buffer.getMagnitude (0, 480));
        EXPECT_GT (rig.processor.meterValues[1].load(), 0.0f);
    }
    EXPECT_EQ (rig.processor.meterValues[0].load(), 0.0f);
    EXPECT_EQ (rig.processor.meterValues[2].load(), 0.0f);
    ASSERT_TRUE (rig.process (0));
    EXPECT_EQ (rig.processor.meterValues[1].load(), 0.0f);
}

TEST (DriveStage, ABlockOfNoSamplesSetsTargetsButStepsNothing)
{
    AudioRig withEmptyBlock, without;
    for (auto* rig : {&withEmptyBlock, &without})
    {
        rig->prepare (48000.0);
        ASSERT_TRUE (rig->process (512, {noteOn (0, 45, 127)}));
        rig->setParameter ("drive", 0.7f);
        rig->setParameter ("volume", -20.0f);
    }
    ASSERT_TRUE (withEmptyBlock.process (0));
    ASSERT_TRUE (withEmptyBlock.process (512));
    ASSERT_TRUE (without.process (512));
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (channelOf (withEmptyBlock.buffer, ch), channelOf (without.buffer, ch));
}

// An input whose biased value is finite but whose log (cosh ()) overflows (from about 710 on) leaves
// the antiderivative infinite while the input stays finite: that memory is settled as well, so that
// the very next block is finite again.
TEST (DriveStage, AMemoryWhoseAntiderivativeOverflowedIsSettled)
{
    for (const float huge : {1e6f, -1e6f, std::numeric_limits<float>::max()})
    {
        SCOPED_TRACE (huge);
        Channel channel (drive::amountFor (1.0f));
        channel.settled().drive (huge);
        ASSERT_TRUE (std::isfinite (channel.input));
        ASSERT_FALSE (std::isfinite (channel.antiderivative));

        drive::settleIfNotFinite ({channel.input, channel.antiderivative});
        std::vector<float> block (64, 0.25f);
        drive::processChannel (block.data(), (int)block.size(), channel.amount,
                               {channel.input, channel.antiderivative});
        for (float sample : block)
            ASSERT_TRUE (std::isfinite (sample));
    }
}
