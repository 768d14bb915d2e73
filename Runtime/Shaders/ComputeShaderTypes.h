#pragma once
// The compute records that cross the graphics device interface: the handle of a kernel's device
// program, where a buffer's counter lives, and the four counted resource sections a dispatch binds.
// The compute shader fills them from its kernel states (ComputeShaderData.h) and the devices read
// them; the threaded client copies the sections into its command ring entry by entry. Plain
// records of fixed layout, no lock.

#include <cstdint>

// The device layer's ids (the same types as in GfxDeviceTypes.h).
typedef uint32_t TextureID;
typedef uint32_t ComputeBufferID;

// Every table of a kernel state holds this many entries, and a variant this many constant buffers.
enum { kComputeTableEntries = 16 };

// The device program of one compute kernel; null names none (devices without compute support, or a
// kernel whose code did not compile).
struct ComputeProgramHandle
{
    void* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};

// Where the counter of a buffer bound at a resource lives: its binding and its byte offset.
struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;

    static const char* GetTypeName() { return "ComputeBufferCounter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The resources of one dispatch, as four counted sections whose columns point into the kernel
// state (counts at most kComputeTableEntries): textures, built-in samplers, buffers the kernel
// reads, and its read-write entries, each of which binds a buffer, or a texture as an image while
// bit 31 of its bind point is set.
struct ComputeResourceSections
{
    int textureCount = 0;
    const TextureID* textureIds = nullptr;
    const int32_t* textureDimensions = nullptr;
    const int32_t* textureBindPoints = nullptr;

    int builtinSamplerCount = 0;
    // (sampler state code << 16) | bind point.
    const uint32_t* builtinSamplers = nullptr;

    int inBufferCount = 0;
    const ComputeBufferID* inBufferIds = nullptr;
    const int32_t* inBufferBindPoints = nullptr;
    const ComputeBufferCounter* inBufferCounters = nullptr;

    int outCount = 0;
    const ComputeBufferID* outBufferIds = nullptr;
    const TextureID* outTextureIds = nullptr;
    const int32_t* outTextureDimensions = nullptr;
    const uint32_t* outBindPoints = nullptr;
    const ComputeBufferCounter* outBufferCounters = nullptr;
};

// Bit 31 of a read-write entry's bind point: a texture, not a buffer, is bound there.
constexpr uint32_t kComputeOutTextureBit = 0x80000000u;

struct ComputeShaderKernel;
struct ComputeShaderCB;
struct ComputeShaderParam;
