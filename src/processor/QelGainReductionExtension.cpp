/*
 * Both query methods answer a match through handOut, which returns this object itself, and set the
 * result pointer to null otherwise. Separately, publish stores a positive reduction in one atomic,
 * and the getter hands it to the host as a negative number.
 */
#include "QelGainReductionExtension.h"

#include <algorithm>
#include <cmath>

namespace
{
Steinberg::tresult handOut (Presonus::IGainReductionInfo& info, void** obj)
{
    info.addRef();
    *obj = &info;
    return Steinberg::kResultOk;
}
} // namespace

int32_t QelGainReductionExtension::queryIEditController (const Steinberg::TUID interfaceId, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;

    if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Presonus::IGainReductionInfo_iid))
        return handOut (*this, obj);

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API QelGainReductionExtension::queryInterface (const Steinberg::TUID interfaceId, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;

    // FUnknown, the base of VST3 interfaces, is matched here but not in queryIEditController.
    if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Presonus::IGainReductionInfo_iid)
        || Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown_iid))
        return handOut (*this, obj);

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API QelGainReductionExtension::addRef()  { return 1; }
Steinberg::uint32 PLUGIN_API QelGainReductionExtension::release() { return 1; }

double PLUGIN_API QelGainReductionExtension::getGainReductionValueInDecibels()
{
    return -(double) std::max (0.0f, reductionDb.load (std::memory_order_relaxed));
}

void QelGainReductionExtension::publish (float newReductionDb) noexcept
{
    // The finite test comes first because std::clamp would let a NaN through. 40 is stored as 35,
    // -2 as 0.
    const auto value = std::isfinite (newReductionDb) ? std::clamp (newReductionDb, 0.0f, maximumReductionDb) : 0.0f;
    reductionDb.store (value, std::memory_order_relaxed);
}
