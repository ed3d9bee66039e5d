#pragma once

#include "tambro/host/HostContext.h"
#include "tambro/host/HostError.h"
#include "tambro/host/Tuid.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <filesystem>
#include <string>

namespace tambro::host
{

// What the factory reports about itself, raw and as UTF-8.
struct FactoryInfo
{
    Steinberg::PFactoryInfo raw{};
    std::string vendor, url, email;
    Steinberg::int32 flags = 0;
};

// What the factory reports about one class, through each of its three getters. Each `*Code` is the
// result of that getter; its record stays zero-filled when the getter failed or the factory does
// not offer that interface (then the code is kNoInterface).
struct ClassInfo
{
    Steinberg::tresult basicCode = Steinberg::kNoInterface;
    Steinberg::PClassInfo basic{};
    Steinberg::tresult extendedCode = Steinberg::kNoInterface;
    Steinberg::PClassInfo2 extended{};
    Steinberg::tresult unicodeCode = Steinberg::kNoInterface;
    Steinberg::PClassInfoW unicode{};

    // From the plain record:
    ClassId id() const;
    std::string idText() const; // the 32-digit form, see Tuid.h
    std::string category() const;
    std::string name() const;
    Steinberg::int32 cardinality() const;
    // From the extended record:
    std::string subCategories() const;
    std::string vendor() const;
    std::string version() const;
    std::string sdkVersion() const;
    Steinberg::uint32 classFlags() const;
    // From the Unicode record, converted to UTF-8:
    std::string unicodeName() const;
    std::string unicodeVendor() const;
    std::string unicodeVersion() const;
    std::string unicodeSdkVersion() const;
};

// A loaded VST3 module: the shared library, its entry points and its plug-in factory.
//
// Loading: the path may name a bundle folder ("X.vst3", whose library is
// Contents/<architecture>-linux/X.so) or the library itself. The library is opened with dlopen,
// its ModuleEntry (the Linux entry point) is called with the library handle and its factory
// fetched with GetPluginFactory. A factory with IPluginFactory3 gets the host context. Any
// failure throws HostError with a one-line message naming the path and the step.
// Unloading (destructor): the factory is released, ModuleExit called and the library closed.
// Every PluginInstance created from a module must be destroyed before the module.
class Module
{
public:
    explicit Module (const std::filesystem::path& bundleOrLibrary);
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // The library inside a bundle, or `bundleOrLibrary` itself when it is a file. Throws HostError
    // when there is no such file.
    static std::filesystem::path findLibrary (const std::filesystem::path& bundleOrLibrary);

    const std::filesystem::path& libraryPath() const { return library; }

    // The raw factory interfaces, for calls the wrappers below do not make (for example with null
    // arguments). factory2/factory3 are null when the factory does not offer them.
    Steinberg::IPluginFactory* factory() const { return factory1.get(); }
    Steinberg::IPluginFactory2* factory2() const { return factoryV2.get(); }
    Steinberg::IPluginFactory3* factory3() const { return factoryV3.get(); }

    // setHostContext's result, or kNoInterface without IPluginFactory3.
    Steinberg::tresult hostContextCode() const { return hostContextResult; }

    HostApplication& hostApplication() const { return *host; }

    Result<FactoryInfo> factoryInfo() const;
    Steinberg::int32 classCount() const;
    ClassInfo classInfo (Steinberg::int32 index) const;

    // The id of the first class with this category ("Audio Module Class" for the audio
    // component); throws HostError when there is none.
    ClassId findClass (const std::string& category) const;

private:
    void closeLibrary();

    std::filesystem::path library;
    void* handle = nullptr;
    bool entered = false; // ModuleEntry succeeded, so ModuleExit is due
    Steinberg::IPtr<HostApplication> host;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory1;
    Steinberg::IPtr<Steinberg::IPluginFactory2> factoryV2;
    Steinberg::IPtr<Steinberg::IPluginFactory3> factoryV3;
    Steinberg::tresult hostContextResult = Steinberg::kNoInterface;
};

} // namespace tambro::host
