#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/Camera/Rendering/CameraCullData.h"

void ReleaseCameraCullData(CameraCullData& data)
{
    data.Release();
}
