#pragma once
// The recording device with buffers that take writes, so that sprite tests can read back the
// transient geometry and benchmarks pay for real vertex writes.

#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/Testing/WritableBuffersDevice.h"

using SpriteWritableRecordingDevice = WritableBuffersDeviceOf<DrawRecordingDevice>;
