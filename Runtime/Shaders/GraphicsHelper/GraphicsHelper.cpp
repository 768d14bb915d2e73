#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

void PreparePassParameters(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                           const ShaderPropertySheet* globalProperties, dynamic_array<uint8_t>& buffer,
                           PreparedPassParameters& prepared)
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
        layout->PrepareValues(properties, globalProperties, buffer);
    }
}

void SetPassShaders(GfxDevice& device, const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                    const ShaderPropertySheet* globalProperties)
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
    PreparePassParameters(programs, properties, globalProperties, buffer, prepared);
    // The buffer no longer grows: the value pointers stay valid for the call.
    const uint8_t* values[kShaderStageCount];
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        values[stage] = prepared.valueOffsets[stage] >= 0 ? buffer.data() + prepared.valueOffsets[stage] : nullptr;
    threadable.SetShaders(prepared.programs, prepared.layouts, values);
}
