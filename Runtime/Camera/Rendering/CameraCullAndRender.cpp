#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Camera/Culling/CameraCullData.h"

bool IsCameraInMemory(int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return instanceID != 0 && map != nullptr && map->Find(instanceID) != nullptr;
}

void ReleaseCameraCullData(CameraCullData& data)
{
    data.Release();
}
