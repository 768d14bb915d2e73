#pragma once
// Benchmark support: a pass of two stages on the null device, made current on this thread.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/ShaderProgramVariants.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/LogMessageOnce.h"

#include <cstring>

namespace PassBenchmarkScenes
{
// A pass whose vertex and fragment stages hold one variant each, its state record 0 made.
struct TwoStagePass
{
    TwoStagePass() : context(false), properties(kMemShader)
    {
        ExecuteRuntimeInitializations();
        CreateLogMessageOnceSet();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        pass = Pass::Create(kPassKindNormal);
        for (int stage : {kSerializedStageVertex, kSerializedStageFragment})
        {
            SerializedProgram stored;
            SerializedSubProgram& variant = stored.m_SubPrograms.emplace_back();
            const char* code = stage == kSerializedStageVertex ? "vertex" : "fragment";
            variant.m_GpuProgramType = 6;
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code),
                                  reinterpret_cast<const uint8_t*>(code) + strlen(code));
            ShaderVariantSource source;
            ShaderProgram* program = stored.CreateVariantSet(stage, -1, &pass->usedNames, source);
            pass->state.SetProgram(stage, program);
            program->Release();
        }
        pass->state.FinishPrograms();
        pass->state.PrepareStateObjects(0, nullptr, nullptr);
    }
    ~TwoStagePass()
    {
        pass->Release();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        DestroyLogMessageOnceSet();
    }

    NullGfxDevice device;
    ShaderPassContext context;
    ShaderPropertySheet properties;
    Pass* pass = nullptr;
};
} // namespace PassBenchmarkScenes
