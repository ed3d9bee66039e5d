// libFuzzer target: any bytes as the component state that a host hands to the built bundle
// (IComponent::setState, then the controller's setComponentState), once through a stream that
// offers ISizeableStream and once through a plain one, which the client reads another way. After
// each restore every parameter reads a finite value inside its range, the bypass reads 0 or 1,
// and a save survives its own restore. Each restore starts from the state of a new instance.

#include "FuzzOracle.h"
#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <cstddef>
#include <cstdint>

namespace
{
using namespace tambro::fuzz;
using Steinberg::Vst::ParameterInfo;
using tambro::host::StreamKind;

struct Fixture
{
    tambro::host::Module module{TAMBRO_VST3_BUNDLE};
    tambro::host::PluginInstance plugin{module, module.findClass ("Audio Module Class")};
    Bytes initialState = plugin.componentState().value;
    std::vector<tambro::host::ParameterDescription> ownParameters; // neither bypass nor program
    Steinberg::Vst::ParamID bypassId = 0;

    Fixture()
    {
        for (const auto& p : plugin.parameters())
        {
            if ((p.raw.flags & ParameterInfo::kIsBypass) != 0)
                bypassId = p.raw.id;
            else if ((p.raw.flags & ParameterInfo::kIsProgramChange) == 0)
                ownParameters.push_back (p);
        }
    }

    void restore (const Bytes& bytes)
    {
        plugin.setComponentState (bytes);
        plugin.setControllerComponentState (bytes);
    }

    // The values that the controller reports, normalised.
    std::vector<ParameterReading> readParameters() const
    {
        std::vector<ParameterReading> readings;

        for (const auto& p : ownParameters)
            readings.push_back ({p.title, plugin.paramNormalized (p.raw.id), 0.0, 1.0});

        return readings;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return FuzzFixture<Fixture>::make();
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& fixture = *FuzzFixture<Fixture>::instance;
    const Bytes bytes (data, data + size);

    for (const auto kind : {StreamKind::sizeable, StreamKind::plain})
    {
        fixture.plugin.setStreamKind (kind);
        fixture.restore (bytes);

        checkParameters (fixture.readParameters());
        checkBypass (fixture.plugin.paramNormalized (fixture.bypassId));
        checkSaveSurvivesRestore ([&] { return fixture.plugin.componentState().value; },
                                  [&] (const Bytes& saved) { fixture.restore (saved); });

        fixture.restore (fixture.initialState);
    }

    return 0;
}
