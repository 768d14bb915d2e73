#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"

#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>

void PreparePassParameters(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                           const ShaderPropertySheet* globalProperties, const ShaderBuiltinValues& builtins,
                           dynamic_array<uint8_t>& buffer, PreparedPassParameters& prepared)
{
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const ShaderSubProgram* subProgram = programs.subPrograms[stage];
        GpuProgram* program = subProgram != nullptr ? subProgram->GetGpuProgram() : nullptr;
        const GpuProgramParameters* layout = program != nullptr ? programs.parameters[stage] : nullptr;
        prepared.programs[stage] = program;
        prepared.layouts[stage] = layout;
        prepared.valueOffsets[stage] = -1;
        if (layout == nullptr)
            continue;
        prepared.valueOffsets[stage] = static_cast<int64_t>(buffer.size());
        layout->PrepareValues(properties, globalProperties, builtins, buffer);
    }
}

void SetPassShaders(GfxDevice& device, const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                    const ShaderPropertySheet* globalProperties)
{
    // Every pass applied on the main thread comes here: its device resolves values itself and never
    // reads the built-in value tables, so they are gathered only for a threadable device.
    if (!device.IsThreadable())
    {
        device.SetShadersMainThread(programs, properties, globalProperties);
        return;
    }
    SetPassShaders(device, programs, properties, globalProperties, GetShaderBuiltinValues(device));
}

void SetPassShaders(GfxDevice& device, const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                    const ShaderPropertySheet* globalProperties, const ShaderBuiltinValues& builtins)
{
    if (!device.IsThreadable())
    {
        device.SetShadersMainThread(programs, properties, globalProperties);
        return;
    }
    // Only devices derived from the threadable device set the flag.
    ThreadableGfxDevice& threadable = static_cast<ThreadableGfxDevice&>(device);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    PreparedPassParameters prepared;
    PreparePassParameters(programs, properties, globalProperties, builtins, buffer, prepared);
    // The buffer no longer grows: the value pointers stay valid for the call.
    const uint8_t* values[kShaderStageCount];
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        values[stage] = prepared.valueOffsets[stage] >= 0 ? buffer.data() + prepared.valueOffsets[stage] : nullptr;
    threadable.SetShaders(prepared.programs, prepared.layouts, values);
}

namespace
{
// Installed on the main thread while the engine starts.
constinit ShaderTimeSource g_ShaderTimeSource = nullptr;

enum
{
    kBuiltinVectorTime = 70,
    kBuiltinVectorSinTime = 71,
    kBuiltinVectorCosTime = 72,
    kBuiltinVectorPiTime = 73,
    kBuiltinVectorDeltaTime = 74,
};

float ClampDelta(float value)
{
    if (!(value >= 0.005f))
        return 0.005f;
    return value > 0.2f ? 0.2f : value;
}
} // namespace

void SetShaderTimeSource(ShaderTimeSource source)
{
    g_ShaderTimeSource = source;
}

void SetShaderTimeParameters(GfxDevice& device, float time)
{
    const ShaderTimeValues clock = g_ShaderTimeSource != nullptr ? g_ShaderTimeSource() : ShaderTimeValues{0.0, 0.0f, 0.0f};
    const float t = (time < 0.0f || time != time) ? static_cast<float>(clock.time) : time;
    const float dt = ClampDelta(clock.deltaTime);
    const float sdt = ClampDelta(clock.smoothDeltaTime);
    const float pi = 3.1415927f;
    device.GetBuiltinVector(kBuiltinVectorTime) = Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t);
    device.GetBuiltinVector(kBuiltinVectorSinTime) = Vector4f(sinf(t / 8.0f), sinf(t / 4.0f), sinf(t / 2.0f), sinf(t));
    device.GetBuiltinVector(kBuiltinVectorCosTime) = Vector4f(cosf(t / 8.0f), cosf(t / 4.0f), cosf(t / 2.0f), cosf(t));
    device.GetBuiltinVector(kBuiltinVectorPiTime) =
        Vector4f(fmodf(t, pi), fmodf(2.0f * t, pi), fmodf(3.0f * t, pi), fmodf(4.0f * t, pi));
    device.GetBuiltinVector(kBuiltinVectorDeltaTime) = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);
}

void SetShaderTimeParameters(float time)
{
    if (GfxDevice* device = GetGfxDevice())
        SetShaderTimeParameters(*device, time);
}
