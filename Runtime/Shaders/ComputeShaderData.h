#pragma once
// The stored form of a compute shader's compiled kernels and the run-time state of one kernel.
//
// A compute shader holds one ComputeShaderVariant per device type and GL feature level; a variant
// holds its kernels (with the resources each binds and its compiled code) and the constant buffers
// its kernels share. Each structure has one Transfer template (ComputeShaderTransfer.h) for every
// transfer kind. The graphics device reads a kernel while it makes its program and may rewrite its
// lists (ResolveComputeProgramResources); a ComputeKernelState holds what a dispatch binds.
//
// Plain values owned by whoever holds them: copies are deep. Property names are FastPropertyName
// indices in memory and their texts in files.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Shaders/ComputeShaderTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// GL feature levels of variants (targetLevel): 1-4 the ES family, 5-12 the desktop family.
enum GfxDeviceLevelGL
{
    kGfxLevelGLNone = 0,
    kGfxLevelES20 = 1,
    kGfxLevelES30 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelGL32 = 5,
    kGfxLevelGL33 = 6,
    kGfxLevelGL40 = 7,
    kGfxLevelGL41 = 8,
    kGfxLevelGL42 = 9,
    kGfxLevelGL43 = 10,
    kGfxLevelGL44 = 11,
    kGfxLevelGL45 = 12,
};

// One resource a kernel binds: the name scripts bind by, its generated name, its device slot and,
// for a buffer, where its counter lives.
struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;

    static const char* GetTypeName() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A fixed sampler state a kernel needs: a sampler state code for the device and its slot.
struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeName() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One value of a constant buffer: its byte offset there (or, for a loose parameter the device
// found outside every buffer, the device's location of it), scalar type code, array size (0 or
// less: no array), rows (2 or more: a matrix) and columns.
struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;

    static const char* GetTypeName() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The bytes a value takes in its buffer: a matrix a 16-byte column each, an array a 16-byte
// element each, a plain value 4 bytes a column. Counts below zero count 0; 64 bits, so no stored
// count overflows it.
int64_t GetComputeParamPackedSize(const ComputeShaderParam& param);

// A constant buffer shared by a variant's kernels: its name, its size in bytes and its values.
struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemShader};

    static const char* GetTypeName() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    // Constant buffers it reads (by name: a buffer of the variant), textures, built-in samplers,
    // buffers it reads and its read-write entries (a buffer or a texture each).
    dynamic_array<ComputeShaderResource> cbs{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    // The compiled program, handed to the device unchanged.
    dynamic_array<uint8_t> code{kMemDynamicArray};
    uint32_t threadGroupSize[3] = {0, 0, 0};

    static const char* GetTypeName() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The kernels of one device type and GL feature level; a kernel's index in `kernels` is its kernel
// index, a buffer's index in `constantBuffers` its buffer index.
struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemShader};
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    // False asks the device to rebuild the kernels' bind points and resource lists from their
    // compiled programs.
    bool resourcesResolved = false;

    static const char* GetTypeName() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What one kernel binds at a dispatch. Entry i of a resource table belongs to entry i of the
// kernel's stored list of that kind; cbBindPoints is by buffer index (-1: the kernel does not use
// that buffer). Zero-initialised by its creator, then filled from the kernel.
struct ComputeKernelState
{
    // Null: the kernel is invalid.
    ComputeProgramHandle program;
    int32_t cbBindPoints[kComputeTableEntries];
    int32_t textureBindPoints[kComputeTableEntries];
    TextureID textureIds[kComputeTableEntries];
    int32_t textureDimensions[kComputeTableEntries];
    uint32_t builtinSamplerCodes[kComputeTableEntries];
    int32_t inBufferBindPoints[kComputeTableEntries];
    ComputeBufferCounter inBufferCounters[kComputeTableEntries];
    ComputeBufferID inBufferHandles[kComputeTableEntries];
    // Bit 31 (kComputeOutTextureBit) set while a texture is bound there.
    uint32_t outBindPoints[kComputeTableEntries];
    ComputeBufferCounter outBufferCounters[kComputeTableEntries];
    ComputeBufferID outBufferHandles[kComputeTableEntries];
    TextureID outTextureIds[kComputeTableEntries];
    int32_t outTextureDimensions[kComputeTableEntries];
    // Program parameters the device found outside the constant buffers; offset is their location.
    dynamic_array<ComputeShaderParam> looseParams{kMemShader};
};
