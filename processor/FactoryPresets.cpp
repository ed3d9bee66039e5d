#include "processor/TambroProcessor.h"

// Programs: not yet provided; the processor offers a single unnamed program.
int TambroProcessor::getNumPrograms()
{
    return 1;
}

int TambroProcessor::getCurrentProgram()
{
    return currentProgram;
}

void TambroProcessor::setCurrentProgram(int) {}

const juce::String TambroProcessor::getProgramName(int)
{
    return {};
}

void TambroProcessor::changeProgramName(int, const juce::String&) {}
