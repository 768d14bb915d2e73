#include "Runtime/Camera/Rendering/Lighting/ActiveLights.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>
#include <new>

SharedLightData* SharedLightData::Create()
{
    void* memory = MallocWithLabel(sizeof(SharedLightData), 16, kMemRenderer, kAllocateOptionNone, __FILE__, __LINE__);
    SharedLightData* data = static_cast<SharedLightData*>(memory);
    std::memset(static_cast<void*>(data), 0, sizeof(SharedLightData));
    data->worldToLightMatrix = Matrix4x4f::kIdentity;
    data->refCount = 1;
    return data;
}

void SharedLightData::Release()
{
    if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) == 0)
        FreeWithLabel(this, kMemRenderer);
}

void ActiveLightList::CopyTo(ActiveLightList& destination) const
{
    destination.lights.reserve(destination.lights.size() + lights.size());
    for (const ActiveLight& light : lights)
    {
        if (light.light != nullptr)
            light.light->AddRef();
        destination.lights.push_back(light);
    }
    std::memcpy(destination.counts, counts, sizeof(counts));
    destination.hasLights = hasLights;
    destination.hasLightsSecond = hasLightsSecond;
}

void ActiveLightList::ReleaseLights()
{
    for (ActiveLight& light : lights)
        if (light.light != nullptr)
            light.light->Release();
    lights.clear();
}

LightList& GetLightList()
{
    static LightList list;
    return list;
}
