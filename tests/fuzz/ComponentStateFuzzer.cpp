// libFuzzer target: any bytes as the component state that a host hands to the built bundle
// (IComponent::setState, then the controller's setComponentState), followed by a save. Each input
// starts from the state of a new instance.

#include "tambro/host/Module.h"
#include "tambro/host/PluginInstance.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
struct Fixture
{
    tambro::host::Module module{TAMBRO_VST3_BUNDLE};
    tambro::host::PluginInstance plugin{module, module.findClass ("Audio Module Class")};
    std::vector<std::uint8_t> initialState = plugin.componentState().value;
};

// Made before the first input. It is destroyed by an exit handler registered after it was made, so
// before the static objects that JUCE created while making it.
Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();
    std::atexit ([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& plugin = fixture->plugin;
    const std::vector<std::uint8_t> bytes (data, data + size);

    plugin.setComponentState (bytes);
    plugin.setControllerComponentState (bytes);
    plugin.componentState();

    plugin.setComponentState (fixture->initialState);
    plugin.setControllerComponentState (fixture->initialState);
    return 0;
}
