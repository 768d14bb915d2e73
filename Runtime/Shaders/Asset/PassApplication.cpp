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
static_assert(sizeof(GfxPassPrograms::subPrograms) == kPassStageSlotCount * sizeof(ShaderSubProgram*),
              "application selects straight into the device's program list");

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

// A combination that fails in one stage cannot draw in any.
void MarkKeywordSetsFailed(ShaderProgram* const programs[kPassStageSlotCount], const ShaderKeywordSet& requested,
                           const ShaderKeywordSet& failedOut)
{
    for (int stage = 0; stage < kPassStageSlotCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        programs[stage]->AddFailedKeywordSet(requested);
        programs[stage]->AddFailedKeywordSet(failedOut);
    }
}

// SelectPrograms' common case, inlined into pass application: nearly every application finds a
// usable variant in each stage at once. The retries live apart so that this loop, run for every
// pass drawn, keeps its few values in registers. Each variant also goes to `parameters` and
// `outPrograms` (either may be null) as it is found: reading the selection back in wide loads
// right after its narrow stores stalls. Returns false when the selection took another path, which
// leaves those two lists unwritten.
[[gnu::always_inline]] inline bool SelectProgramsFirstTry(PassState& state, Shader* shader,
                                                          const ShaderPassContext& context,
                                                          ShaderSubProgram* selected[kPassStageSlotCount],
                                                          const GpuProgramParameters** parameters,
                                                          ShaderSubProgram** outPrograms)
{
    const ShaderKeywordSet& requested = context.globalKeywords;
    ShaderKeywordSet failedOut;
    for (int stage = 0; stage < kPassStageSlotCount; ++stage)
    {
        ShaderProgram* program = state.programs[stage];
        ShaderSubProgram* variant = nullptr;
        if (program != nullptr)
        {
            int status = kShaderVariantUsable;
            variant = program->FindVariant(requested, &failedOut, status);
            if (status == kShaderVariantUnsupported)
            {
                state.SelectProgramsAfterFailure(shader, context, failedOut, selected);
                return false;
            }
        }
        selected[stage] = variant;
        if (parameters != nullptr)
            parameters[stage] = variant != nullptr ? &variant->GetParameters() : nullptr;
        if (outPrograms != nullptr)
            outPrograms[stage] = variant;
    }
    if (selected[1] != nullptr)
        return true;
    const ShaderSubProgram* fragment = selected[2];
    if (fragment == nullptr || fragment->GetGpuProgram() == nullptr ||
        fragment->GetProgramType() != kVertexLinkedProgramType)
        return true;
    SelectErrorShaderPrograms(selected);
    QueueShaderForErrorShader(shader);
    return false;
}
} // namespace

void PassState::SelectPrograms(Shader* shader, const ShaderPassContext& context,
                               ShaderSubProgram* selected[kPassStageSlotCount])
{
    SelectProgramsFirstTry(*this, shader, context, selected, nullptr, nullptr);
}

void PassState::SelectProgramsAfterFailure(Shader* shader, const ShaderPassContext& context,
                                           ShaderKeywordSet& failedOut, ShaderSubProgram* selected[kPassStageSlotCount])
{
    const ShaderKeywordSet& requested = context.globalKeywords;
    // The first failure, met by the caller, counts as the first attempt.
    MarkKeywordSetsFailed(programs, requested, failedOut);
    ClearSelection(selected);
    int attempts = 1;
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
            MarkKeywordSetsFailed(programs, requested, failedOut);
            ClearSelection(selected);
            ++attempts;
            if (attempts <= kMaxSelectionAttempts)
            {
                restart = true;
                break;
            }
            failed = true;
        }
        if (restart)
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
    QueueShaderForSubShaderRemoval(shader);
}

namespace
{
[[gnu::always_inline]] inline const uint32_t* SetShadersOnDevice(GfxDevice* device, PassState& state,
                                                                 uint32_t stateKey, const ShaderPropertySheet* local,
                                                                 ShaderPassContext& context, Shader* shader,
                                                                 ShaderSubProgram** outPrograms)
{
    GfxPassPrograms programs;
    ShaderSubProgram** selected = programs.subPrograms;
    if (!SelectProgramsFirstTry(state, shader, context, selected, programs.parameters, outPrograms))
    {
        for (int stage = 0; stage < kPassStageSlotCount; ++stage)
        {
            programs.parameters[stage] = selected[stage] != nullptr ? &selected[stage]->GetParameters() : nullptr;
            if (outPrograms != nullptr)
                outPrograms[stage] = selected[stage];
        }
    }
    if (device == nullptr)
        return nullptr;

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
