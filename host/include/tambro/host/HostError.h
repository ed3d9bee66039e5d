#pragma once

#include <pluginterfaces/base/funknown.h>

#include <stdexcept>
#include <string>

namespace tambro::host
{

// Thrown when a plug-in cannot be loaded or set up: a missing bundle, missing entry points,
// a factory or a plug-in object that refuses a step that a host cannot do without.
class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A VST3 call's result code together with what the call delivered. The code is kept as the
// plug-in returned it, so that callers can check exact codes (kResultFalse, kInvalidArgument...).
template <typename T>
struct Result
{
    Steinberg::tresult code = Steinberg::kResultFalse;
    T value{};

    bool ok() const { return code == Steinberg::kResultOk; }
};

// The symbolic name of a tresult ("kResultOk", "kNotImplemented"...) or its number.
std::string resultName (Steinberg::tresult code);

} // namespace tambro::host
