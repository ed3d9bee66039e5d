#include "processor/StateGuard.h"
#include "processor/TambroProcessor.h"

#include <cmath>

namespace
{
// JUCE's parameter tree gives a parameter that no child of a new state names a child of its own,
// and on adding that child sets the parameter to its default. A restore leaves such a parameter
// as it was instead: before the tree is installed it gets a "PARAM" child for each of them, in id
// order after the existing children, holding the parameter's current value. A child of any type
// names a parameter by its "id" property.
void addChildrenForUnnamedParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts,
                                      const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray unnamed;

    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            unnamed.add (ranged->paramID);

    for (const auto& child : tree)
        unnamed.removeString (child.getProperty ("id").toString());

    unnamed.sort (false);

    for (const auto& id : unnamed)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", (double)apvts.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
}

// A parameter's "value" that is NaN or infinite (a corrupted project) would put NaN or infinity into
// the parameter and from there into the audio path, whose drive memory would keep it for good. Such a
// value is dropped, so that the parameter takes its default as for a child without a value. A finite
// value, however large, is a number like any other and is limited to the parameter's range. Children
// that name no parameter are kept as they are, whatever they hold.
void dropNonFiniteParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
        if (apvts.getParameter (child.getProperty ("id").toString()) != nullptr &&
            child.hasProperty ("value") && !std::isfinite ((double)child.getProperty ("value")))
            child.removeProperty ("value", nullptr);
}

// JUCE's parameter tree keeps a restored "value" as it came when the parameter already held the value
// that the restore gave it (a kick tune of -5 loaded while the tune is at 0, say), and would save it
// back so. Every child that names a parameter is saved with the value that the parameter plays with
// instead: inside its range, on its grid.
void writePlayedValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : state)
        if (const auto* played = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", (double)played->load(), nullptr);
}
} // namespace

void TambroProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    if (!state.isValid())
        return;

    writePlayedValues (state, apvts);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

// A blob that JUCE's reader could not take whole within its bytes (see StateGuard) is refused and
// changes nothing, as does one whose root type is empty.
void TambroProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0 || !StateGuard::isReadableTree (data, (size_t)sizeInBytes))
        return;

    juce::MemoryInputStream stream (data, (size_t)sizeInBytes, false);
    auto tree = juce::ValueTree::readFromStream (stream);

    if (!tree.isValid())
        return;

    dropNonFiniteParameterValues (tree, apvts);
    addChildrenForUnnamedParameters (tree, apvts, getParameters());
    apvts.replaceState (tree);
}
