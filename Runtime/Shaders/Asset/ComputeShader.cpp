#include "Runtime/Shaders/Asset/ComputeShader.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/ComputeShaderTransfer.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char kKernelNotFoundFormat[] = "Kernel '%s' not found";
const char kKernelIndexOutOfRangeFormat[] = "Kernel index (%i) out of range";
const char kKernelInvalidFormat[] = "Kernel at index (%i) is invalid";
const char kNoComputeSupportMessage[] = "Platform does not support compute shaders";
const char kTableOverflowFormat[] = "Compute shader '%s' lists more than 16 resources of one kind in a kernel, or more "
                                    "than 16 constant buffers; only the first 16 of each are used.";

constexpr int64_t kLargestBlock = 0x7FFFFFFF;

struct RunningDevice
{
    int type;
    int level;
};

// A shader read without a device chooses as the null device does.
RunningDevice GetRunningDevice()
{
    const GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return RunningDevice{kGfxRendererNull, 0};
    return RunningDevice{device->GetRenderer(), device->GetContextLevel()};
}

bool IsGLFamily(int deviceType)
{
    return deviceType == kGfxRendererOpenGLES20 || deviceType == kGfxRendererOpenGLES3x ||
           deviceType == kGfxRendererOpenGLCore;
}

bool IsESLevel(int level)
{
    return level >= kGfxLevelES20 && level <= kGfxLevelES31AEP;
}

// The running device's rule: an exact level at once, else the highest level below it within the
// same family (ES 1-4 or desktop 5-12); the earlier of two equal levels. -1 when none fits.
int ChooseGLVariant(const dynamic_array<ComputeShaderVariant>& variants, int deviceType, int level)
{
    const int lowest = IsESLevel(level) ? kGfxLevelES20 : kGfxLevelGL32;
    const int highest = IsESLevel(level) ? kGfxLevelES31AEP : kGfxLevelGL45;
    int best = -1;
    int bestLevel = -1;
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const ComputeShaderVariant& variant = variants[i];
        if (variant.targetRenderer != deviceType)
            continue;
        if (variant.targetLevel == level)
            return static_cast<int>(i);
        if (variant.targetLevel >= lowest && variant.targetLevel <= highest && variant.targetLevel < level &&
            variant.targetLevel > bestLevel)
        {
            best = static_cast<int>(i);
            bestLevel = variant.targetLevel;
        }
    }
    return best;
}

int FindFirstOfType(const dynamic_array<ComputeShaderVariant>& variants, int deviceType)
{
    for (size_t i = 0; i < variants.size(); ++i)
    {
        if (variants[i].targetRenderer == deviceType)
            return static_cast<int>(i);
    }
    return -1;
}

// Cuts a list to the tables' length; true when something was cut.
template<class T>
bool CutToTable(dynamic_array<T>& list)
{
    if (list.size() <= kComputeTableEntries)
        return false;
    list.resize(kComputeTableEntries);
    return true;
}

bool CutKernelLists(ComputeShaderKernel& kernel)
{
    bool cut = CutToTable(kernel.cbs);
    cut = CutToTable(kernel.textures) || cut;
    cut = CutToTable(kernel.builtinSamplers) || cut;
    cut = CutToTable(kernel.inBuffers) || cut;
    cut = CutToTable(kernel.outBuffers) || cut;
    return cut;
}

int TableCount(size_t count)
{
    return count < kComputeTableEntries ? static_cast<int>(count) : static_cast<int>(kComputeTableEntries);
}
} // namespace

ComputeShader::ComputeShader(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), variants(kMemShader), kernelStates(nullptr), kernelCount(0), builtVariant(-1),
      cbCount(0), cbData(nullptr), cbTotalSize(0), cbDirty(0), cbOffsets(), cbSizes(), cbHandles()
{
}

ComputeShader::~ComputeShader()
{
    for (int i = 0; i < kernelCount; ++i)
        kernelStates[i].~ComputeKernelState();
    ZANTH_FREE(kMemShader, kernelStates);
    ZANTH_FREE(kMemShader, cbData);
}

const ClassRecord* ComputeShader::GetClassRecord() const
{
    return &g_ComputeShaderClassRecord;
}

void ComputeShader::InstallClassHooks()
{
    InstallCoreClassHooks(g_ComputeShaderClassRecord,
                          CoreClassHooks{&ObjectFactory<ComputeShader>, nullptr, nullptr, nullptr});
}

void ComputeShader::PrepareForDestruction()
{
    ReleaseDeviceObjects();
}

void ComputeShader::AfterLoad(int32_t mode)
{
    (void)mode;
    DestroyKernels();
    CreateKernels();
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(variants, "variants");
}

IMPLEMENT_OBJECT_SERIALIZE(ComputeShader);

// --- Variants ---

int ComputeShader::FindVariantIndex(int deviceType, int level)
{
    int found;
    if (deviceType == kRunningDeviceType)
    {
        const RunningDevice running = GetRunningDevice();
        deviceType = running.type;
        if (IsGLFamily(deviceType))
        {
            level = running.level;
            found = ChooseGLVariant(variants, deviceType, level);
        }
        else
            found = FindFirstOfType(variants, deviceType);
    }
    else if (IsGLFamily(deviceType))
    {
        found = -1;
        for (size_t i = 0; i < variants.size() && found < 0; ++i)
        {
            if (variants[i].targetRenderer == deviceType && variants[i].targetLevel == level)
                found = static_cast<int>(i);
        }
    }
    else
        found = FindFirstOfType(variants, deviceType);
    if (found >= 0)
        return found;
    ComputeShaderVariant& added = variants.emplace_back();
    added.targetRenderer = deviceType;
    added.targetLevel = level;
    return static_cast<int>(variants.size() - 1);
}

ComputeShaderVariant& ComputeShader::FindVariant(int deviceType, int level)
{
    return variants[static_cast<size_t>(FindVariantIndex(deviceType, level))];
}

ComputeShaderVariant& ComputeShader::GetActiveVariant()
{
    // Level 0 is what a device outside the OpenGL family records; the family's running level
    // replaces it.
    return FindVariant(kRunningDeviceType, 0);
}

const dynamic_array<ComputeShaderKernel>& ComputeShader::GetKernels(int deviceType, int level)
{
    return FindVariant(deviceType, level).kernels;
}

const dynamic_array<ComputeShaderCB>& ComputeShader::GetConstantBuffers(int deviceType, int level)
{
    return FindVariant(deviceType, level).constantBuffers;
}

bool ComputeShader::GetResourcesResolved(int deviceType, int level)
{
    return FindVariant(deviceType, level).resourcesResolved;
}

// --- Device objects ---

void ComputeShader::CreateKernels()
{
    GfxDevice* device = GetGfxDevice();
    const int deviceType = GetRunningDevice().type;
    builtVariant = FindVariantIndex(kRunningDeviceType, 0);
    ComputeShaderVariant& variant = variants[static_cast<size_t>(builtVariant)];
    // The OpenGL device rebuilds the buffers from the linked programs.
    if (IsGLFamily(deviceType))
        variant.constantBuffers.clear();
    bool cut = CutToTable(variant.constantBuffers);

    const size_t count = variant.kernels.size();
    kernelStates = static_cast<ComputeKernelState*>(
        ZANTH_MALLOC(kMemShader, sizeof(ComputeKernelState) * (count > 0 ? count : 1)));
    kernelCount = kernelStates != nullptr ? static_cast<int32_t>(count) : 0;
    for (int i = 0; i < kernelCount; ++i)
    {
        ComputeShaderKernel& kernel = variant.kernels[static_cast<size_t>(i)];
        ComputeKernelState& state = *new (&kernelStates[i]) ComputeKernelState();
        if (device != nullptr)
        {
            state.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size());
            device->ResolveComputeProgramResources(state.program, kernel, variant.constantBuffers, state.looseParams,
                                                   variant.resourcesResolved);
        }
        cut = CutKernelLists(kernel) || cut;
        cut = CutToTable(variant.constantBuffers) || cut;
        FillKernelState(kernel, variant, state);
    }

    // The buffers lie back to back; a block no GL buffer could hold is not made at all.
    cbCount = TableCount(variant.constantBuffers.size());
    int64_t total = 0;
    for (int j = 0; j < cbCount; ++j)
    {
        const int32_t size = variant.constantBuffers[static_cast<size_t>(j)].byteSize;
        cbSizes[j] = static_cast<uint32_t>(size > 0 ? size : 0);
        cbOffsets[j] = static_cast<uint32_t>(total);
        total += cbSizes[j];
    }
    cbDirty = 0;
    cbTotalSize = 0;
    if (total > 0 && total <= kLargestBlock)
    {
        cbData = static_cast<uint8_t*>(ZANTH_MALLOC(kMemShader, static_cast<size_t>(total)));
        if (cbData != nullptr)
        {
            memset(cbData, 0, static_cast<size_t>(total));
            cbTotalSize = static_cast<int32_t>(total);
        }
    }
    // Without a block nothing is uploaded and no value is kept.
    if (cbData == nullptr)
    {
        for (int j = 0; j < cbCount; ++j)
            cbSizes[j] = cbOffsets[j] = 0;
    }
    for (ComputeBufferID& handle : cbHandles)
        handle = 0;
    if (device != nullptr)
        device->CreateComputeConstantBuffers(cbCount, cbSizes, cbHandles);

    if (cut)
    {
        char message[400];
        snprintf(message, sizeof(message), kTableOverflowFormat, GetName());
        LogError(message);
    }
}

void ComputeShader::FillKernelState(const ComputeShaderKernel& kernel, const ComputeShaderVariant& variant,
                                    ComputeKernelState& state) const
{
    for (int32_t& bindPoint : state.cbBindPoints)
        bindPoint = -1;
    // A later entry for the same buffer overwrites; an entry naming no buffer binds nothing.
    for (const ComputeShaderResource& entry : kernel.cbs)
    {
        for (int j = 0; j < TableCount(variant.constantBuffers.size()); ++j)
        {
            if (variant.constantBuffers[static_cast<size_t>(j)].name == entry.name)
            {
                state.cbBindPoints[j] = entry.bindPoint;
                break;
            }
        }
    }
    for (int i = 0; i < TableCount(kernel.textures.size()); ++i)
    {
        state.textureBindPoints[i] = kernel.textures[static_cast<size_t>(i)].bindPoint;
        state.textureIds[i] = 0;
        state.textureDimensions[i] = kTexDim2D;
    }
    for (int i = 0; i < TableCount(kernel.builtinSamplers.size()); ++i)
    {
        const ComputeShaderBuiltinSampler& sampler = kernel.builtinSamplers[static_cast<size_t>(i)];
        state.builtinSamplerCodes[i] = (static_cast<uint32_t>(sampler.sampler) << 16) | static_cast<uint32_t>(sampler.bindPoint);
    }
    for (int i = 0; i < TableCount(kernel.inBuffers.size()); ++i)
    {
        const ComputeShaderResource& entry = kernel.inBuffers[static_cast<size_t>(i)];
        state.inBufferBindPoints[i] = entry.bindPoint;
        state.inBufferCounters[i] = entry.counter;
        state.inBufferHandles[i] = 0;
    }
    for (int i = 0; i < TableCount(kernel.outBuffers.size()); ++i)
    {
        const ComputeShaderResource& entry = kernel.outBuffers[static_cast<size_t>(i)];
        state.outBindPoints[i] = static_cast<uint32_t>(entry.bindPoint) & ~kComputeOutTextureBit;
        state.outBufferCounters[i] = entry.counter;
        state.outBufferHandles[i] = 0;
        state.outTextureIds[i] = 0;
        state.outTextureDimensions[i] = kTexDim2D;
    }
}

void ComputeShader::ReleaseDeviceObjects()
{
    GfxDevice* device = GetGfxDevice();
    for (int i = 0; i < kernelCount; ++i)
    {
        if (device != nullptr)
            device->DestroyComputeProgram(kernelStates[i].program);
        kernelStates[i].program = ComputeProgramHandle{};
        kernelStates[i].looseParams.clear();
    }
    if (device != nullptr)
        device->DestroyComputeConstantBuffers(cbCount, cbHandles);
    for (ComputeBufferID& handle : cbHandles)
        handle = 0;
}

void ComputeShader::DestroyKernels()
{
    ReleaseDeviceObjects();
    for (int i = 0; i < kernelCount; ++i)
        kernelStates[i].~ComputeKernelState();
    ZANTH_FREE(kMemShader, kernelStates);
    ZANTH_FREE(kMemShader, cbData);
    kernelStates = nullptr;
    cbData = nullptr;
    kernelCount = 0;
    cbCount = 0;
    cbTotalSize = 0;
    cbDirty = 0;
    builtVariant = -1;
}

// --- Kernels ---

bool ComputeShader::IsKernelIndexValid(int kernel) const
{
    // Unsigned, so that negative indices from scripts fail too.
    return static_cast<uint32_t>(kernel) < static_cast<uint32_t>(kernelCount);
}

const ComputeShaderVariant* ComputeShader::BuiltVariant() const
{
    if (builtVariant < 0 || static_cast<size_t>(builtVariant) >= variants.size())
        return nullptr;
    return &variants[static_cast<size_t>(builtVariant)];
}

const ComputeShaderKernel* ComputeShader::BuiltKernel(int kernel) const
{
    const ComputeShaderVariant* built = BuiltVariant();
    if (built == nullptr || static_cast<uint32_t>(kernel) >= built->kernels.size())
        return nullptr;
    return &built->kernels[static_cast<size_t>(kernel)];
}

const ComputeKernelState* ComputeShader::GetKernelState(int kernel) const
{
    return IsKernelIndexValid(kernel) ? &kernelStates[kernel] : nullptr;
}

void ComputeShader::LogError(const char* message) const
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

int ComputeShader::FindKernel(FastPropertyName name)
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetActiveVariant().kernels;
    for (size_t i = 0; i < kernels.size(); ++i)
    {
        if (kernels[i].name == name)
            return static_cast<int>(i);
    }
    char message[300];
    snprintf(message, sizeof(message), kKernelNotFoundFormat, name.GetName());
    LogError(message);
    return -1;
}

bool ComputeShader::HasKernel(FastPropertyName name)
{
    for (const ComputeShaderKernel& kernel : GetActiveVariant().kernels)
    {
        if (kernel.name == name)
            return true;
    }
    return false;
}

bool ComputeShader::GetKernelThreadGroupSizes(int kernel, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const dynamic_array<ComputeShaderKernel>& kernels = GetActiveVariant().kernels;
    if (static_cast<uint32_t>(kernel) >= kernels.size())
        return false;
    const ComputeShaderKernel& found = kernels[static_cast<size_t>(kernel)];
    x = found.threadGroupSize[0];
    y = found.threadGroupSize[1];
    z = found.threadGroupSize[2];
    return true;
}

// --- Values and bindings ---

bool ComputeShader::SetValueParam(FastPropertyName name, int byteCount, const void* data)
{
    const int64_t given = byteCount > 0 && data != nullptr ? byteCount : 0;
    if (const ComputeShaderVariant* built = BuiltVariant())
    {
        const dynamic_array<ComputeShaderCB>& buffers = built->constantBuffers;
        const int held = cbCount < static_cast<int>(buffers.size()) ? cbCount : static_cast<int>(buffers.size());
        for (int j = 0; j < held; ++j)
        {
            for (const ComputeShaderParam& param : buffers[static_cast<size_t>(j)].params)
            {
                if (!(param.name == name))
                    continue;
                cbDirty |= 1u << (j % 32);
                // Never past the buffer: stored offsets and sizes are not trusted.
                const int64_t room = static_cast<int64_t>(cbSizes[j]) - param.offset;
                if (cbData != nullptr && param.offset >= 0 && room > 0)
                {
                    int64_t copied = GetComputeParamPackedSize(param);
                    copied = copied < given ? copied : given;
                    copied = copied < room ? copied : room;
                    if (copied > 0)
                        memcpy(cbData + cbOffsets[j] + static_cast<uint32_t>(param.offset), data,
                               static_cast<size_t>(copied));
                }
                return true;
            }
        }
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    for (int i = 0; i < kernelCount; ++i)
    {
        for (const ComputeShaderParam& param : kernelStates[i].looseParams)
        {
            if (param.name == name)
                device->SetComputeUniform(kernelStates[i].program, param, static_cast<size_t>(given), data);
        }
    }
    return true;
}

bool ComputeShader::SetBuffer(int kernel, FastPropertyName name, ComputeBufferID buffer)
{
    if (!IsKernelIndexValid(kernel))
    {
        char message[100];
        snprintf(message, sizeof(message), kKernelIndexOutOfRangeFormat, kernel);
        LogError(message);
        return false;
    }
    const ComputeShaderKernel* stored = BuiltKernel(kernel);
    if (stored == nullptr)
        return true;
    ComputeKernelState& state = kernelStates[kernel];
    for (int i = 0; i < TableCount(stored->inBuffers.size()); ++i)
    {
        if (stored->inBuffers[static_cast<size_t>(i)].name == name)
        {
            state.inBufferHandles[i] = buffer;
            break;
        }
    }
    for (int i = 0; i < TableCount(stored->outBuffers.size()); ++i)
    {
        if (stored->outBuffers[static_cast<size_t>(i)].name == name)
        {
            state.outBufferHandles[i] = buffer;
            state.outBindPoints[i] &= ~kComputeOutTextureBit;
            break;
        }
    }
    return true;
}

bool ComputeShader::SetTexture(int kernel, FastPropertyName name, TextureID texture, int dimension)
{
    if (!IsKernelIndexValid(kernel))
        return false;
    const ComputeShaderKernel* stored = BuiltKernel(kernel);
    if (stored == nullptr)
        return true;
    ComputeKernelState& state = kernelStates[kernel];
    for (int i = 0; i < TableCount(stored->textures.size()); ++i)
    {
        if (stored->textures[static_cast<size_t>(i)].name == name)
        {
            state.textureIds[i] = texture;
            state.textureDimensions[i] = dimension;
        }
    }
    for (int i = 0; i < TableCount(stored->outBuffers.size()); ++i)
    {
        if (stored->outBuffers[static_cast<size_t>(i)].name == name)
        {
            state.outTextureIds[i] = texture;
            state.outBindPoints[i] |= kComputeOutTextureBit;
            state.outTextureDimensions[i] = dimension;
            break;
        }
    }
    return true;
}

// --- Dispatch ---

bool ComputeShader::PrepareKernel(int kernel)
{
    if (!IsKernelIndexValid(kernel))
    {
        char message[100];
        snprintf(message, sizeof(message), kKernelIndexOutOfRangeFormat, kernel);
        LogError(message);
        return false;
    }
    ComputeKernelState& state = kernelStates[kernel];
    if (!state.program.IsValid())
    {
        char message[100];
        snprintf(message, sizeof(message), kKernelInvalidFormat, kernel);
        LogError(message);
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    device->SetComputeProgram(state.program);
    device->UpdateComputeConstantBuffers(cbCount, cbHandles, cbDirty, static_cast<size_t>(cbTotalSize), cbData, cbSizes,
                                         cbOffsets, state.cbBindPoints);

    // The counts are the stored lists' (none when the variants were read again since the build).
    ComputeResourceSections sections;
    if (const ComputeShaderKernel* stored = BuiltKernel(kernel))
    {
        sections.textureCount = TableCount(stored->textures.size());
        sections.builtinSamplerCount = TableCount(stored->builtinSamplers.size());
        sections.inBufferCount = TableCount(stored->inBuffers.size());
        sections.outCount = TableCount(stored->outBuffers.size());
    }
    sections.textureIds = state.textureIds;
    sections.textureDimensions = state.textureDimensions;
    sections.textureBindPoints = state.textureBindPoints;
    sections.builtinSamplers = state.builtinSamplerCodes;
    sections.inBufferIds = state.inBufferHandles;
    sections.inBufferBindPoints = state.inBufferBindPoints;
    sections.inBufferCounters = state.inBufferCounters;
    sections.outBufferIds = state.outBufferHandles;
    sections.outTextureIds = state.outTextureIds;
    sections.outTextureDimensions = state.outTextureDimensions;
    sections.outBindPoints = state.outBindPoints;
    sections.outBufferCounters = state.outBufferCounters;
    device->SetComputeResources(sections);
    return true;
}

bool ComputeShader::PrepareKernelIfSupported(int kernel)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || !caps->hasComputeShaders)
        return false;
    return PrepareKernel(kernel);
}

bool ComputeShader::Dispatch(int kernel, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || !caps->hasComputeShaders)
    {
        LogError(kNoComputeSupportMessage);
        return false;
    }
    if (!PrepareKernel(kernel))
        return false;
    GetGfxDevice()->DispatchComputeProgram(kernelStates[kernel].program, threadGroupsX, threadGroupsY, threadGroupsZ);
    ClearKernelDirtyBits(kernel);
    return true;
}

bool ComputeShader::DispatchIndirect(int kernel, ComputeBufferID arguments, uint32_t argumentOffset)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || !caps->hasComputeShaders)
    {
        LogError(kNoComputeSupportMessage);
        return false;
    }
    if (!PrepareKernel(kernel))
        return false;
    GetGfxDevice()->DispatchComputeProgramIndirect(kernelStates[kernel].program, arguments, argumentOffset);
    ClearKernelDirtyBits(kernel);
    return true;
}

void ComputeShader::ClearKernelDirtyBits(int kernel)
{
    if (!IsKernelIndexValid(kernel))
        return;
    const ComputeKernelState& state = kernelStates[kernel];
    for (int j = 0; j < cbCount; ++j)
    {
        if (state.cbBindPoints[j] >= 0)
            cbDirty &= ~(1u << j);
    }
}
