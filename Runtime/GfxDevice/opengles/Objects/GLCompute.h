#pragma once
// Compute on the OpenGL device: compute buffers by handle, the append/consume counters they carry
// (emulated through one shared atomic-counter buffer whose 256 four-byte slots move between the
// buffers bound at a counter offset), uniform buffers of kernels, kernels' programs, random-write
// targets, and the memory barriers that make GPU writes visible to later reads.
//
// Barriers are decided from write stamps: every GPU write gives the resource the barrier counter
// plus one, every barrier of a kind records the counter it was issued at, and a read needs a
// barrier of its kind only when the resource's stamp is newer. Pending bits collect what the next
// operation may need; a flush issues at most one glMemoryBarrier for the pending bits that matter
// to it.
//
// Owned by the OpenGL device; the thread that holds the device's GL context. Nothing here locks.
// Without compute support in the capabilities nothing is created and nothing reaches GL.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <cstddef>
#include <cstdint>

class DataBufferGLES;
class GLStateCache;
class GpuProgramParameters;
struct GLRenderStateBlock;

// Barrier kinds, in the order of the translation tables' barrier bits.
enum GLBarrierKind
{
    kGLBarrierVertexAttribArray = 0,
    kGLBarrierElementArray = 1,
    kGLBarrierUniform = 2,
    kGLBarrierTextureFetch = 3,
    kGLBarrierShaderImageAccess = 4,
    kGLBarrierCommand = 5,
    kGLBarrierPixelBuffer = 6,
    kGLBarrierTextureUpdate = 7,
    kGLBarrierBufferUpdate = 8,
    kGLBarrierFramebuffer = 9,
    kGLBarrierTransformFeedback = 10,
    kGLBarrierAtomicCounter = 11,
    kGLBarrierShaderStorage = 12,
};

// The GL barrier bits that matter to the next operation: after every flush (what any draw reads),
// before a dispatch, before an indirect draw (a draw's set plus the command bit).
enum : uint32_t
{
    kGLRelevantBarriersAfterFlush = 0x3C2F,
    kGLRelevantBarriersForDispatch = 0x382C,
    kGLRelevantBarriersForIndirectDraw = 0x3C6F,
};

// Buffer flags of the caller: append and counter buffers carry a counter; indirect-argument use.
enum : uint32_t
{
    kComputeBufferAppend = 1u << 1,
    kComputeBufferCounter = 1u << 2,
    kComputeBufferIndirectArguments = 1u << 8,
};

// The binding value that stands for "no storage binding" in BindStorageBuffer.
constexpr int32_t kGLNoStorageBinding = 0x7FFFFFFF;

struct ComputeBufferGLES
{
    DataBufferGLES* data;
    uint64_t elementCount;
    uint64_t stride;
    uint32_t flags;
    uint64_t writeStamp;
    // Only for append and counter buffers: the counter's own 4 bytes while no shared slot holds it.
    DataBufferGLES* counter;
    int32_t counterBinding;
    int32_t counterOffset;
    // The shared counter buffer's slot that holds the counter now; -1 none.
    int32_t counterSlot;
    uint64_t counterStamp;
};

// A kernel's program as CreateComputeProgram makes it (the object of a ComputeProgramHandle).
struct GLComputeProgram
{
    uint32_t program;
    int32_t threadGroupSize[3];
};

// One texture a kernel samples: id, texture unit, built-in sampler index (-1 none).
struct GLComputeTextureBinding
{
    TextureID texture;
    int32_t unit;
    int32_t samplerIndex;
};

// One buffer a kernel reads, or (in the image list) writes: its handle, storage binding and counter.
struct GLComputeBufferBinding
{
    ComputeBufferID buffer;
    int32_t binding;
    int32_t counterBinding;
    int32_t counterOffset;
};

// One image or writable buffer of a kernel: a non-negative image unit binds the texture as an image
// (layered when asked); a negative one binds the buffer for writing.
struct GLComputeImageBinding
{
    int32_t imageUnit;
    TextureID texture;
    bool layered;
    GLComputeBufferBinding buffer;
};

class GLComputeState
{
public:
    GLComputeState();
    ~GLComputeState();
    GLComputeState(const GLComputeState&) = delete;
    GLComputeState& operator=(const GLComputeState&) = delete;

    // Starts the state over the device's cache and render-state block; the counter-slot owners are
    // cleared. Without compute support every creating operation does nothing.
    void Init(GLStateCache& cache, GLRenderStateBlock& block, bool hasCompute);
    // Device end: frees every compute and uniform buffer record and the shared counter buffer.
    void Release();
    bool HasCompute() const { return m_HasCompute; }

    // --- Barriers ---
    // Whether a resource's stamp is newer than the last barrier of the kind.
    bool IsNewer(int kind, uint64_t stamp) const;
    // Adds the kind's bit to the pending bits when the stamp is newer.
    void PendingCheck(int kind, uint64_t stamp);
    // One glMemoryBarrier of the kind at once when the stamp is newer.
    void ImmediateBarrier(int kind, uint64_t stamp);
    // One glMemoryBarrier for the pending bits that are relevant (none when none are); the counter
    // always moves on and the relevant bits go back to the draw set.
    void FlushBarriers();
    void SetRelevantBarriers(uint32_t bits) { m_RelevantBarriers = bits; }
    uint32_t GetRelevantBarriers() const { return m_RelevantBarriers; }
    uint32_t GetPendingBarriers() const;
    uint64_t GetBarrierCounter() const;

    // --- Compute buffers ---
    // count × stride bytes, computed in 64 bits; a product past INT32_MAX makes no buffer (error
    // logged). An existing handle keeps its old record; handle 0 and the map's two reserved values
    // make nothing.
    void CreateComputeBuffer(ComputeBufferID handle, uint64_t count, uint64_t stride, uint32_t flags);
    void DestroyComputeBuffer(ComputeBufferID handle);
    void WriteComputeBuffer(ComputeBufferID handle, const void* data, uint64_t size);
    // Copies at most the buffer's size; nothing when the handle is unknown or mapping fails.
    void ReadComputeBuffer(ComputeBufferID handle, void* out, uint64_t size);
    void SetBufferCounter(ComputeBufferID handle, uint32_t value);
    // The source's counter into 4 bytes of the destination at the byte offset (which must lie inside
    // it).
    void CopyBufferCounter(ComputeBufferID source, ComputeBufferID destination, uint32_t offset);
    // Binds the data buffer at the storage binding (kGLNoStorageBinding: none) and, with a counter
    // binding and offset of 0 or more, moves the buffer's counter into the shared slot offset / 4.
    void BindStorageBuffer(ComputeBufferID handle, int32_t binding, int32_t counterBinding, int32_t counterOffset,
                           bool markUsed, bool forWriting);
    // The data buffer's GL name; 0 when unknown.
    uint32_t GetNativeComputeBufferPointer(ComputeBufferID handle) const;
    const ComputeBufferGLES* FindComputeBuffer(ComputeBufferID handle) const;
    size_t GetComputeBufferCount() const { return m_Buffers.size(); }
    // The shared counter buffer (null until first needed) and the record that owns a slot (null).
    const DataBufferGLES* GetSharedCounterBuffer() const { return m_SharedCounters; }
    const ComputeBufferGLES* GetCounterSlotOwner(int slot) const;

    // --- Kernel uniform buffers ---
    // A uniform buffer of size bytes under the handle (a compute buffer id of the device layer).
    void CreateUniformBuffer(ComputeBufferID handle, uint32_t size);
    void DestroyUniformBuffer(ComputeBufferID handle);
    // For each i with a non-negative binding point: uploads sizes[i] bytes from data + offsets[i]
    // when bit i of the dirty mask is set (replacing a buffer the GPU may still read), then binds
    // it as uniform buffer of that binding point. Ranges outside dataSize bytes are not uploaded.
    void UploadUniformBuffers(int count, const ComputeBufferID* handles, uint32_t dirtyMask, size_t dataSize,
                              const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                              const int32_t* bindingPoints);
    const DataBufferGLES* FindUniformBuffer(ComputeBufferID handle) const;

    // --- Kernels ---
    // Compiles the text (length bytes) as a compute shader through the state cache and links it; a
    // compile failure is reported by the compiler, a link failure as "ERROR: Unable to link compute
    // shader!". Null on failure or without compute. The caller owns the result.
    GLComputeProgram* CreateComputeProgram(const char* source, size_t length);
    // Deletes the GL program, frees the holder and clears the pointer; null is ignored.
    void DestroyComputeProgram(GLComputeProgram*& program);
    // Makes the program current, reads its work-group size into the holder and its uniforms, blocks,
    // storage buffers and counters into the table (which is made ready).
    void ReflectComputeProgram(GLComputeProgram& program, GpuProgramParameters& parameters, bool hasUniformBuffers);
    // One uniform of a kernel's program: the expected element count is columns × rows × array size
    // (0 counts as 1). More data warns and sets the expected count; less logs the error and sets
    // nothing.
    void SetComputeUniform(const GLComputeProgram& program, const ComputeShaderParam& uniform, size_t bytes,
                           const void* data);
    // Reflects the program and writes what it found into the stored kernel: the work-group size,
    // the kernel's constant buffers (a block the variant's list lacks is appended with its members,
    // their byte offsets and shapes), the loose uniforms with their locations as offsets, and,
    // unless resourcesResolved, its textures at their units and its images and storage buffers (with
    // their counters; -1 binds none) as read-write entries, the lists emptied first.
    void ResolveKernelResources(GLComputeProgram& program, ComputeShaderKernel& kernel,
                                dynamic_array<ComputeShaderCB>& constantBuffers,
                                dynamic_array<ComputeShaderParam>& looseParams, bool resourcesResolved,
                                bool hasUniformBuffers);
    // A dispatch's sections through BindComputeResources: textures with an id, the read buffers, and
    // each read-write entry as a buffer or, with bit 31 of its bind point and a texture, as an image
    // (layered for volume, cube and array textures). At most 16 entries of each section.
    void BindKernelResources(const ComputeResourceSections& sections);
    // Textures, storage buffers and images of a kernel, bound for the next dispatch.
    void BindComputeResources(int textureCount, const GLComputeTextureBinding* textures, int bufferCount,
                              const GLComputeBufferBinding* buffers, int imageCount,
                              const GLComputeImageBinding* images);
    // The program made current, the relevant bits those of a dispatch, pending barriers flushed,
    // then the dispatch. Nothing without a program (or, indirect, with an unknown argument buffer).
    void DispatchCompute(const GLComputeProgram* program, uint32_t x, uint32_t y, uint32_t z);
    void DispatchComputeIndirect(const GLComputeProgram* program, ComputeBufferID arguments, uint32_t offset);

    // --- Random-write targets ---
    // Indices 0-7; others warn "Random write target index out of bounds" and change nothing.
    void SetRandomWriteTexture(int index, TextureID texture);
    void SetRandomWriteBuffer(int index, ComputeBufferID buffer);
    void ClearRandomWriteTargets();
    bool HasRandomWriteTargets() const;
    // Before a draw: textures as image units after a pending image-access check, buffers with the
    // binding and counter binding of the bound program's buffer parameter at their index (when the
    // program has one there: programBufferCount entries), then the pending bits flushed when any are.
    void BindRandomWriteTargets(int programBufferCount, const GLComputeBufferBinding* programBuffers);

    // Makes a program current for drawing or dispatching; installed by the device so that the
    // program layer's current-program bookkeeping (and the device's matrix dirty bits) stay whole.
    typedef void (*ActivateProgramFunction)(void* user, uint32_t program);
    void SetActivateProgramFunction(ActivateProgramFunction function, void* user)
    {
        m_ActivateProgram = function;
        m_ActivateProgramUser = user;
    }

private:
    ComputeBufferGLES* Find(ComputeBufferID handle);
    bool EnsureSharedCounters();
    void BindTextureForCompute(const GLComputeTextureBinding& binding);
    void BindImageTexture(int unit, TextureID texture, bool layered);
    void Activate(const GLComputeProgram& program);
    static bool IsUsableHandle(ComputeBufferID handle);

    GLStateCache* m_Cache = nullptr;
    GLRenderStateBlock* m_Block = nullptr;
    bool m_HasCompute = false;
    uint32_t m_RelevantBarriers = kGLRelevantBarriersAfterFlush;

    OpenHashMap<ComputeBufferID, ComputeBufferGLES*> m_Buffers;
    OpenHashMap<ComputeBufferID, DataBufferGLES*> m_UniformBuffers;

    // 1024 bytes of atomic counters, made on first need; each slot remembers whose counter it holds.
    DataBufferGLES* m_SharedCounters = nullptr;
    ComputeBufferGLES* m_CounterSlotOwners[256] = {};

    ActivateProgramFunction m_ActivateProgram = nullptr;
    void* m_ActivateProgramUser = nullptr;
};
