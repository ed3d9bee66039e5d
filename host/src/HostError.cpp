/*
 * Turns a VST3 result code into the name of its constant for error messages; any code outside the
 * eight listed appears as "result " followed by its number, for example "result 42".
 */
#include "tambro/host/HostError.h"

namespace tambro::host
{

std::string resultName (Steinberg::tresult code)
{
    using namespace Steinberg;

    switch (code)
    {
    case kResultOk:
        return "kResultOk";
    case kResultFalse:
        return "kResultFalse";
    case kNoInterface:
        return "kNoInterface";
    case kInvalidArgument:
        return "kInvalidArgument";
    case kNotImplemented:
        return "kNotImplemented";
    case kInternalError:
        return "kInternalError";
    case kNotInitialized:
        return "kNotInitialized";
    case kOutOfMemory:
        return "kOutOfMemory";
    default:
        return "result " + std::to_string (code);
    }
}

} // namespace tambro::host
