#pragma once

// A bounded reader of the plug-in's saved state as a host sees it: JUCE's binary value-tree format
// (a type name, properties and children, each property a name and a typed value), followed by
// whatever the client appends. It finds the numbers that the root's children save under "value"
// for the parameter named by their "id", and where each double lies, so that a fuzzer can check
// them and write other values in their place.

#include "FuzzOracle.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tambro::fuzz
{

struct SavedNumber
{
    std::string id;
    double value = 0.0;
    std::optional<std::size_t> doubleOffset; // where the value's 8 bytes lie, when it is a double
};

// The root's children that hold an "id" string, with their "value" as a number (NaN when that is
// missing or no number); nothing when the bytes do not start with a whole tree.
std::optional<std::vector<SavedNumber>> readSavedNumbers (const Bytes& bytes);

// The saved value of each of the plug-in's parameters, against that parameter's range (a missing
// parameter reads NaN), for checkParameters.
std::vector<ParameterReading> savedParameterReadings (const std::vector<SavedNumber>& saved);

} // namespace tambro::fuzz
