#include "processor/TambroProcessor.h"

// State: not yet saved or restored.
void TambroProcessor::getStateInformation(juce::MemoryBlock&) {}

void TambroProcessor::setStateInformation(const void*, int) {}
