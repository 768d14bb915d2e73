#pragma once
// The process-wide texture-id counter behind GfxDevice::AllocTextureID. The texture classes mint
// their ids here too while no device exists, so that an id is never handed out twice, whether it
// was minted before the device was made or by it. Any thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The next id; the first is 11.
TextureID MintTextureID();
