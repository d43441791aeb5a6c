/*
 * Presents the client's class list to the host with one more class appended at its end. acquire
 * hands out a shared, reference-counted object, and the constructor asks the client once for its
 * newer interfaces and builds the extra class's entry. Index queries then split on the client's
 * current class count: lower indices are forwarded and the index equal to the count is answered
 * from the stored entry. createInstance splits on the class id instead. The final release deletes
 * the object, which clears the shared pointer so that a later acquire can build a new factory.
 */
#include "ModuleFactory.h"

#include "processor/PluginCompatibility.h"

#include <algorithm>
#include <cstring>

namespace
{
// Compares 16 raw bytes, so both pointers must refer to a full id, not to a terminated string.
bool sameId (const void* a, const void* b) noexcept
{
    return Steinberg::FUnknownPrivate::iidEqual (a, b);
}
} // namespace

ModuleFactory* ModuleFactory::instance = nullptr;

// Hosts ask for the factory from their main thread; like every VST3 module, this one keeps a
// single factory per loaded module and counts the host's references to it.
Steinberg::IPluginFactory* ModuleFactory::acquire (ClientFactoryFunction makeClientFactory)
{
    if (instance != nullptr)
    {
        instance->addRef();
        return instance;
    }

    // A missing function or a null result leaves instance unset, so the next call tries again.
    auto* clientFactory = makeClientFactory != nullptr ? makeClientFactory() : nullptr;
    if (clientFactory == nullptr)
        return nullptr;

    // The reference count starts at 1, and that first reference belongs to this caller, hence no
    // addRef here.
    instance = new ModuleFactory (clientFactory);
    return instance;
}

ModuleFactory::ModuleFactory (Steinberg::IPluginFactory* clientFactory)
    : client (clientFactory)
{
    // Each successful query yields a reference of its own, which the destructor gives back. On
    // failure the pointer stays null, and the methods that need it report kNotImplemented.
    void* asked = nullptr;
    if (client->queryInterface (Steinberg::IPluginFactory2_iid, &asked) == Steinberg::kResultOk)
        client2 = static_cast<Steinberg::IPluginFactory2*> (asked);

    asked = nullptr;
    if (client->queryInterface (Steinberg::IPluginFactory3_iid, &asked) == Steinberg::kResultOk)
        client3 = static_cast<Steinberg::IPluginFactory3*> (asked);

    Steinberg::TUID id;
    compatibilityClassId (id);
    compatibilityClass = Steinberg::PClassInfo2 (id, Steinberg::PClassInfo::kManyInstances,
                                                 PluginCompatibility::classCategory, JucePlugin_Name,
                                                 0, "", JucePlugin_Manufacturer, JucePlugin_VersionString,
                                                 kVstVersionString);
}

ModuleFactory::~ModuleFactory()
{
    // The constructor is public, so an object that is not the shared one must leave the shared
    // pointer alone.
    if (instance == this)
        instance = nullptr;

    if (client3 != nullptr)
        client3->release();
    if (client2 != nullptr)
        client2->release();
    client->release();
}

void ModuleFactory::compatibilityClassId (Steinberg::TUID id) noexcept
{
    // INLINE_UID orders the bytes to suit the platform, so the id has to be built through it to
    // match what hosts there expect.
    const Steinberg::TUID bytes = INLINE_UID (0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    std::memcpy (id, bytes, sizeof (Steinberg::TUID));
}

//==================================================================================================
Steinberg::tresult PLUGIN_API ModuleFactory::getFactoryInfo (Steinberg::PFactoryInfo* info)
{
    if (info == nullptr)
        return Steinberg::kInvalidArgument;

    return client->getFactoryInfo (info);
}

Steinberg::int32 ModuleFactory::clientClassCount()
{
    // A negative count is treated as 0, which keeps the added class at a valid index.
    return std::max (0, (int) client->countClasses());
}

Steinberg::int32 PLUGIN_API ModuleFactory::countClasses()
{
    // With two client classes this gives 3: indices 0 and 1 go to the client, 2 is the added
    // class.
    return clientClassCount() + 1;
}

Steinberg::tresult PLUGIN_API ModuleFactory::getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info)
{
    if (info == nullptr)
        return Steinberg::kInvalidArgument;

    if (isClientIndex (index))
        return client->getClassInfo (index, info);

    *info = {};
    // Negative indices and those past the added class end here, with the caller's struct already
    // cleared.
    if (! isCompatibilityIndex (index))
        return Steinberg::kInvalidArgument;

    // PClassInfo lacks the later fields of PClassInfo2, so the shared ones are copied one by one.
    std::memcpy (info->cid, compatibilityClass.cid, sizeof (Steinberg::TUID));
    info->cardinality = compatibilityClass.cardinality;
    std::memcpy (info->category, compatibilityClass.category, sizeof (info->category));
    std::memcpy (info->name, compatibilityClass.name, sizeof (info->name));
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API ModuleFactory::getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info)
{
    if (info == nullptr)
        return Steinberg::kInvalidArgument;

    if (isClientIndex (index))
        return client2 != nullptr ? client2->getClassInfo2 (index, info) : Steinberg::kNotImplemented;

    *info = {};
    if (! isCompatibilityIndex (index))
        return Steinberg::kInvalidArgument;

    *info = compatibilityClass;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API ModuleFactory::getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info)
{
    if (info == nullptr)
        return Steinberg::kInvalidArgument;

    if (isClientIndex (index))
        return client3 != nullptr ? client3->getClassInfoUnicode (index, info) : Steinberg::kNotImplemented;

    *info = {};
    if (! isCompatibilityIndex (index))
        return Steinberg::kInvalidArgument;

    // Widens the stored 8-bit text to the UTF-16 fields of PClassInfoW.
    info->fromAscii (compatibilityClass);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API ModuleFactory::createInstance (Steinberg::FIDString cid, Steinberg::FIDString interfaceId, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;

    *obj = nullptr;
    if (cid == nullptr || interfaceId == nullptr)
        return Steinberg::kInvalidArgument;

    // Ids unknown to both sides also go to the client, whose error code reaches the host.
    if (! sameId (cid, compatibilityClass.cid))
        return client->createInstance (cid, interfaceId, obj);

    auto* compatibility = new PluginCompatibility();
    Steinberg::TUID wanted;
    // interfaceId is typed as a string but holds 16 raw bytes, so it is copied by size.
    std::memcpy (wanted, interfaceId, sizeof (Steinberg::TUID));
    const auto result = compatibility->queryInterface (wanted, obj);
    // Drops the creation reference: after a successful query the host's reference keeps the object
    // alive, after a failed one this frees it.
    compatibility->release();
    return result;
}

Steinberg::tresult PLUGIN_API ModuleFactory::setHostContext (Steinberg::FUnknown* context)
{
    return client3 != nullptr ? client3->setHostContext (context) : Steinberg::kNotImplemented;
}

//==================================================================================================
Steinberg::tresult PLUGIN_API ModuleFactory::queryInterface (const Steinberg::TUID interfaceId, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;

    // The three factory interfaces form a single inheritance chain, so one pointer serves all four
    // ids. Version 3 is offered even when the client lacks it.
    if (sameId (interfaceId, Steinberg::IPluginFactory3_iid) || sameId (interfaceId, Steinberg::IPluginFactory2_iid)
        || sameId (interfaceId, Steinberg::IPluginFactory_iid) || sameId (interfaceId, Steinberg::FUnknown_iid))
    {
        addRef();
        *obj = static_cast<Steinberg::IPluginFactory3*> (this);
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API ModuleFactory::addRef()
{
    return ++references;
}

Steinberg::uint32 PLUGIN_API ModuleFactory::release()
{
    // The count is kept in a local because the member no longer exists after the delete.
    const auto remaining = --references;
    if (remaining == 0)
        delete this;
    return remaining;
}
