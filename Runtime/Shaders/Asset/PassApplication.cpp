// Applying a pass: program selection with its retries, binding, render states, and the value hash
// materials keep for their shadow-caster pass.

#include "Runtime/Shaders/Asset/ParsedShader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/Asset/GrabPass.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderFixups.h"
#include "Runtime/Shaders/Asset/ShaderMessages.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Utilities/MurmurHash.h"

#include <cstring>

namespace
{
// Attempts 1 to 9 restart the selection; the tenth gives up.
constexpr int kMaxSelectionAttempts = 9;
// The OpenGL program type the device takes from the vertex stage only.
constexpr int kVertexLinkedProgramType = 6;
constexpr uint32_t kValuesHashSeed = 0x9747b28cu;

// The error shader's programs for the pass's stages, made on the device when missing.
void SelectErrorShaderPrograms(ShaderSubProgram* selected[kPassStageSlotCount])
{
    for (int stage = 0; stage < kPassStageSlotCount; ++stage)
        selected[stage] = nullptr;
    // Render jobs may end up here: only a shader loaded at graphics start-up is taken.
    Shader* errorShader = GetLoadedErrorShader();
    const ParsedShader* parsed = errorShader != nullptr ? errorShader->GetParsedShader() : nullptr;
    const SubShader* subShader = parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
    if (subShader == nullptr || subShader->passes.empty())
        return;
    const PassState& state = subShader->passes[0]->state;
    for (int stage = 0; stage < kPassStageSlotCount; ++stage)
    {
        ShaderProgram* program = state.programs[stage];
        if (program == nullptr || program->GetVariantCount() == 0)
            continue;
        selected[stage] = program->GetVariant(0);
        if (selected[stage]->GetGpuProgram() == nullptr)
            EnsureGpuProgram(*selected[stage]);
    }
}

void ClearSelection(ShaderSubProgram* selected[kPassStageSlotCount])
{
    for (int stage = 0; stage < kPassStageSlotCount; ++stage)
        selected[stage] = nullptr;
}
} // namespace

void PassState::SelectPrograms(Shader* shader, const ShaderPassContext& context,
                               ShaderSubProgram* selected[kPassStageSlotCount])
{
    const ShaderKeywordSet& requested = context.globalKeywords;
    ShaderKeywordSet failedOut;
    int attempts = 0;
    bool changed = false;
    bool failed = false;
    bool useErrorShader = false;
    for (bool restart = true; restart;)
    {
        restart = false;
        for (int stage = 0; stage < kPassStageSlotCount; ++stage)
        {
            ShaderProgram* program = programs[stage];
            if (program == nullptr)
            {
                selected[stage] = nullptr;
                continue;
            }
            int status = kShaderVariantUsable;
            selected[stage] = program->FindVariant(requested, &failedOut, status);
            if (status != kShaderVariantUnsupported)
                continue;
            // A combination that fails in one stage cannot draw in any.
            for (ShaderProgram* other : programs)
            {
                if (other == nullptr)
                    continue;
                other->AddFailedKeywordSet(requested);
                other->AddFailedKeywordSet(failedOut);
            }
            ClearSelection(selected);
            ++attempts;
            changed = true;
            if (attempts <= kMaxSelectionAttempts)
            {
                restart = true;
                break;
            }
            failed = true;
        }
        if (restart || !changed)
            continue;

        for (ShaderProgram* program : programs)
        {
            if (program != nullptr)
                MergeFailedKeywordSets(*program);
        }
        bool remove;
        {
            ReadWriteSpinLock::AutoReadLock guard(failedKeywordSetsLock);
            remove = AnyStageHasFailedSet();
        }
        if (remove && context.graphicsJobs)
        {
            // Other jobs may be drawing with these variants right now.
            EmitLogMessage(kJobifiedRemovalMessage, 0, "", 0, kLogModeWarning, 0, 0, 0);
            remove = false;
        }
        else if (remove)
        {
            {
                ReadWriteSpinLock::AutoReadLock guard(failedKeywordSetsLock);
                if (AnyStageHasFailedSet())
                {
                    for (ShaderProgram* program : programs)
                    {
                        if (program == nullptr)
                            continue;
                        program->RemoveVariants(failedKeywordSets.data(), failedKeywordSets.size());
                        if (!program->HasUsableVariants())
                            hasUnsupportedProgram.store(1, std::memory_order_relaxed);
                    }
                }
            }
            failed = failed || hasUnsupportedProgram.load(std::memory_order_relaxed) != 0;
            if (attempts > kMaxSelectionAttempts)
                useErrorShader = true;
            else
                restart = true;
            continue;
        }
        failed = failed || hasUnsupportedProgram.load(std::memory_order_relaxed) != 0;
    }

    if (!useErrorShader && !failed)
    {
        if (selected[1] != nullptr)
            return;
        const ShaderSubProgram* fragment = selected[2];
        if (fragment == nullptr || fragment->GetGpuProgram() == nullptr ||
            fragment->GetProgramType() != kVertexLinkedProgramType)
            return;
    }
    SelectErrorShaderPrograms(selected);
    if (changed)
        QueueShaderForSubShaderRemoval(shader);
    else
        QueueShaderForErrorShader(shader);
}

namespace
{
const uint32_t* SetShadersOnDevice(GfxDevice* device, PassState& state, uint32_t stateKey,
                                   const ShaderPropertySheet* local, ShaderPassContext& context, Shader* shader,
                                   ShaderSubProgram** outPrograms)
{
    ShaderSubProgram* selected[kPassStageSlotCount] = {};
    state.SelectPrograms(shader, context, selected);
    if (outPrograms != nullptr)
    {
        for (int stage = 0; stage < kPassStageSlotCount; ++stage)
            outPrograms[stage] = selected[stage];
    }
    if (device == nullptr)
        return nullptr;

    GfxPassPrograms programs;
    for (int stage = 0; stage < kPassStageSlotCount; ++stage)
    {
        programs.subPrograms[stage] = selected[stage];
        programs.parameters[stage] = selected[stage] != nullptr ? &selected[stage]->GetParameters() : nullptr;
    }
    SetPassShaders(*device, programs, local, &context.globalProperties);

    if (state.perDrawStates)
    {
        PassStateObjects fresh;
        fresh.key = stateKey;
        state.BuildStateObjects(*device, local, &context.globalProperties, fresh);
        state.SetStates(*device, context, local, fresh);
    }
    else
    {
        const PassStateObjects* record = state.stateObjects.Find(stateKey);
        if (record == nullptr && !state.stateObjects.empty())
            record = &state.stateObjects[0];
        if (record != nullptr)
            state.SetStates(*device, context, local, *record);
    }
    return selected[1] != nullptr ? selected[1]->GetChannelMaskAddress() : nullptr;
}
} // namespace

namespace GraphicsHelper
{
const uint32_t* SetShaders(PassState& state, uint32_t stateKey, const ShaderPropertySheet* local,
                           ShaderPassContext& context, Shader* shader, Pass& pass, ShaderSubProgram** outPrograms)
{
    (void)pass;
    return SetShadersOnDevice(GetGfxDeviceForThreadOrMain(), state, stateKey, local, context, shader, outPrograms);
}
} // namespace GraphicsHelper

const uint32_t* Pass::ApplyPass(Pass& pass, uint32_t stateKey, const ShaderPropertySheet* local,
                                ShaderPassContext& context, Shader* shader, int passIndex, void* preparedGrabs,
                                ShaderSubProgram** outPrograms)
{
    (void)passIndex;
    GfxDevice* device = GetGfxDeviceForThreadOrMain();
    if (device != nullptr)
        device->AddSetPassCall();
    if (pass.kind == kPassKindNormal)
        return SetShadersOnDevice(device, pass.state, stateKey, local, context, shader, outPrograms);
    if (pass.kind == kPassKindGrab)
    {
        if (preparedGrabs != nullptr)
            ApplyPreparedGrab(pass.grabTextureName, context, *static_cast<PreparedGrabs*>(preparedGrabs));
        else
            GrabPassTexture(pass.grabTextureName, context);
    }
    // Grab passes and use-passes bind nothing and set no state.
    if (outPrograms != nullptr)
    {
        for (int stage = 0; stage < kPassStageSlotCount; ++stage)
            outPrograms[stage] = nullptr;
    }
    return nullptr;
}

uint32_t Pass::ComputeValuesHash(const Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* local,
                                 const ShaderPassContext& context)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(sizeof(pass.serial) + sizeof(keywords));
    memcpy(buffer.data(), &pass.serial, sizeof(pass.serial));
    memcpy(buffer.data() + sizeof(pass.serial), &keywords, sizeof(keywords));
    const GfxDevice* device = GetGfxDeviceForThreadOrMain();
    const ShaderBuiltinValues builtins = device != nullptr ? GetShaderBuiltinValues(*device) : ShaderBuiltinValues();
    for (ShaderProgram* program : pass.state.programs)
    {
        if (program == nullptr)
            continue;
        int status = kShaderVariantUsable;
        const ShaderSubProgram* variant = program->FindVariant(keywords, nullptr, status);
        if (variant != nullptr)
            variant->GetParameters().PrepareValues(local, &context.globalProperties, builtins, buffer);
    }
    return MurmurHash2A(buffer.data(), static_cast<int>(buffer.size()), kValuesHashSeed);
}
