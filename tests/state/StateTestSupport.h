#pragma once

#include "processor/TambroProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tambro::test
{

// The parameter ids in the order of the parameter layout.
inline const std::vector<std::string> layoutOrderIds{
    "kick_level", "kick_tune", "kick_decay", "snare_level", "snare_tune", "snare_decay",
    "clap_level", "clap_tune", "clap_decay", "chat_level",  "chat_tune",  "chat_decay",
    "ohat_level", "ohat_tune", "ohat_decay", "tom_level",   "tom_tune",   "tom_decay",
    "rim_level",  "rim_tune",  "rim_decay",  "drive",       "volume"};

// A parameter holds a value on its grid, start + k × interval in single precision, which for a
// value like 0.12f is the neighbouring float. Comparisons with a figure from a table allow for that.
inline constexpr float gridTolerance = 1.0e-6f;

// One notification that reached the processor's listeners (the route by which the VST3 client
// tells the host about a parameter change).
struct ParameterNotification
{
    std::string id;
    float normalisedValue;
};

class NotificationRecorder : public juce::AudioProcessorListener
{
public:
    explicit NotificationRecorder (TambroProcessor& processorToWatch)
        : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~NotificationRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor* source, int index, float newValue) override
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (source->getParameters()[index]);
        notifications.push_back ({parameter->paramID.toStdString(), newValue});
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::string> ids() const
    {
        std::vector<std::string> result;
        for (const auto& n : notifications)
            result.push_back (n.id);
        return result;
    }

    std::vector<ParameterNotification> notifications;

private:
    TambroProcessor& processor;
};

inline juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
    }
    return block;
}

inline juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

inline juce::ValueTree paramChild (const std::string& id, const juce::var& v)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", juce::String (id), nullptr);
    if (!v.isVoid())
        child.setProperty ("value", v, nullptr);
    return child;
}

// A new processor and the operations the tests apply to processors.
class ProcessorTest : public ::testing::Test
{
protected:
    std::unique_ptr<TambroProcessor> processor = std::make_unique<TambroProcessor>();

    static float value (TambroProcessor& p, const std::string& id)
    {
        return p.apvts.getRawParameterValue (juce::String (id))->load();
    }

    static std::map<std::string, float> allValues (TambroProcessor& p)
    {
        std::map<std::string, float> values;
        for (const auto& id : layoutOrderIds)
            values[id] = value (p, id);
        return values;
    }

    // Sets a parameter to a plain value as a host or knob would.
    static void set (TambroProcessor& p, const std::string& id, float plainValue)
    {
        auto* parameter = p.apvts.getParameter (juce::String (id));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static juce::MemoryBlock save (TambroProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static void restore (TambroProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int)block.getSize());
    }
};

} // namespace tambro::test
