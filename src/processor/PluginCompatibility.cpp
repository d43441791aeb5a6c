/*
 * Answers a host's compatibility query with a fixed JSON text and manages its own lifetime by
 * reference count.
 */
#include "PluginCompatibility.h"

#include <cstring>

Steinberg::tresult PLUGIN_API PluginCompatibility::getCompatibilityJSON (Steinberg::IBStream* stream)
{
    if (stream == nullptr)
        return Steinberg::kInvalidArgument;

    // The terminating zero is not counted: "[]" goes out as 2 bytes.
    const auto length = (Steinberg::int32) std::strlen (compatibilityJson);
    Steinberg::int32 written = 0;

    if (stream->write (const_cast<char*> (compatibilityJson), length, &written) != Steinberg::kResultOk || written != length)
        return Steinberg::kResultFalse;

    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API PluginCompatibility::queryInterface (const Steinberg::TUID interfaceId, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;

    if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::IPluginCompatibility_iid)
        || Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown_iid))
    {
        // The caller receives a reference of its own and must give it back through release.
        addRef();
        *obj = static_cast<Steinberg::IPluginCompatibility*> (this);
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API PluginCompatibility::addRef()
{
    return ++references;
}

Steinberg::uint32 PLUGIN_API PluginCompatibility::release()
{
    // The count starts at 1 for the creator; one queryInterface makes it 2, and the second release
    // deletes. The local carries the result past the delete, when references no longer exists.
    const auto remaining = --references;
    if (remaining == 0)
        delete this;
    return remaining;
}
