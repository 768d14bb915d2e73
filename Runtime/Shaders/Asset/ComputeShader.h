#pragma once
// ComputeShader (class 72): compiled compute kernels for every graphics platform a shader was built
// for, one variant per device type and GL feature level. After loading, the variant that fits the
// running device is turned into device programs with one binding state per kernel, and its
// constant buffers into one block of memory plus device buffers. Scripts find kernels by name, set
// values (written straight into that block; a write only marks its buffer for upload), bind buffers
// and textures, and dispatch.
//
// Main thread: the script calls and the object system's after-load and before-destruction steps.
// Device calls go to the calling thread's device, which records the tables and bytes it is given.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/ComputeShaderData.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ComputeShader : public NamedObject
{
public:
    // No variants, no kernel states, no constant-buffer block.
    ComputeShader(MemoryLabel label, ObjectCreationMode mode);
    // Frees the states, the block and the variants without calling the device (object slot 2 has
    // released the device objects by then).
    ~ComputeShader() override;

    const ClassRecord* GetClassRecord() const override;
    // Releases the device objects.
    void PrepareForDestruction() override;
    // Rebuilds everything from the active variant: all values and bindings are forgotten.
    void AfterLoad(int32_t mode) override;

    // After the object name: "variants".
    DECLARE_OBJECT_SERIALIZE();

    // --- Variants ---
    // The variant for the running device; an empty one {type, level} is appended when none fits,
    // which every later call then finds.
    ComputeShaderVariant& GetActiveVariant();
    // The variant of a device type (kRunningDeviceType: the running device, as GetActiveVariant)
    // and level; for an explicit type of the OpenGL family only an exact match, for other types
    // the first of that type. Appended when none fits.
    ComputeShaderVariant& FindVariant(int deviceType, int level);
    const dynamic_array<ComputeShaderKernel>& GetKernels(int deviceType, int level);
    const dynamic_array<ComputeShaderCB>& GetConstantBuffers(int deviceType, int level);
    bool GetResourcesResolved(int deviceType, int level);
    dynamic_array<ComputeShaderVariant>& GetVariants() { return variants; }

    // --- Device objects ---
    // Programs, kernel states, the zeroed block and the device's constant buffers from the active
    // variant. Lists longer than the tables are cut to 16 entries (one error names the shader).
    void CreateKernels();
    void ReleaseDeviceObjects();
    // ReleaseDeviceObjects, then the states and the block are freed.
    void DestroyKernels();

    // --- Kernels ---
    // The first kernel of that name in the active variant; -1 (and an error) when none.
    int FindKernel(FastPropertyName name);
    bool HasKernel(FastPropertyName name);
    // False (values untouched) for an index outside the active variant's kernels.
    bool GetKernelThreadGroupSizes(int kernel, uint32_t& x, uint32_t& y, uint32_t& z);

    // --- Values and bindings ---
    // Copies at most the parameter's packed size (and never past its buffer) into the first
    // constant-buffer parameter of that name and marks its buffer; without one, the bytes go to the
    // device for every kernel's loose parameter of that name. Always true.
    bool SetValueParam(FastPropertyName name, int byteCount, const void* data);
    // The first read buffer and the first read-write entry of that name take the buffer (the entry
    // binds it as a buffer). False with an error for an index out of range.
    bool SetBuffer(int kernel, FastPropertyName name, ComputeBufferID buffer);
    // Every texture of that name and the first read-write entry of that name take the texture (the
    // entry binds it as an image). False, silently, for an index out of range.
    bool SetTexture(int kernel, FastPropertyName name, TextureID texture, int dimension);

    // --- Dispatch ---
    // The program, the marked constant buffers the kernel uses and its resources to the device;
    // false with an error for an index out of range or a kernel without a program.
    bool PrepareKernel(int kernel);
    // The device's compute support first, silently.
    bool PrepareKernelIfSupported(int kernel);
    // False with an error without compute support, or when the kernel cannot be prepared; group
    // counts and offsets reach the device unchecked.
    bool Dispatch(int kernel, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
    bool DispatchIndirect(int kernel, ComputeBufferID arguments, uint32_t argumentOffset);
    // Clears the marks of the constant buffers the kernel uses.
    void ClearKernelDirtyBits(int kernel);

    // --- The built state, for diagnostics and tests ---
    int GetKernelCount() const { return kernelCount; }
    const ComputeKernelState* GetKernelState(int kernel) const;
    uint32_t GetConstantBufferDirtyMask() const { return cbDirty; }
    const uint8_t* GetConstantBufferData() const { return cbData; }
    int32_t GetConstantBufferTotalSize() const { return cbTotalSize; }
    int GetConstantBufferCount() const { return cbCount; }
    const uint32_t* GetConstantBufferOffsets() const { return cbOffsets; }
    const uint32_t* GetConstantBufferSizes() const { return cbSizes; }
    const ComputeBufferID* GetConstantBufferHandles() const { return cbHandles; }

    // The factory of class 72, installed before the core classes register.
    static void InstallClassHooks();

    // The device type that stands for the running device in FindVariant and the getters.
    static constexpr int kRunningDeviceType = 22;

private:
    int FindVariantIndex(int deviceType, int level);
    // The variant the states were built from and its stored kernel; null when they were not built
    // or the variants were read again since.
    const ComputeShaderVariant* BuiltVariant() const;
    const ComputeShaderKernel* BuiltKernel(int kernel) const;
    bool IsKernelIndexValid(int kernel) const;
    void LogError(const char* message) const;
    void FillKernelState(const ComputeShaderKernel& kernel, const ComputeShaderVariant& variant,
                         ComputeKernelState& state) const;

    dynamic_array<ComputeShaderVariant> variants;

    // Built from the active variant (index builtVariant; -1 before CreateKernels): one state per
    // kernel, the contents of its first cbCount constant buffers back to back in cbData, a mark
    // per buffer written since its last upload, and each buffer's place, size and device buffer.
    ComputeKernelState* kernelStates;
    int32_t kernelCount;
    int32_t builtVariant;
    int32_t cbCount;
    uint8_t* cbData;
    int32_t cbTotalSize;
    uint32_t cbDirty;
    uint32_t cbOffsets[kComputeTableEntries];
    uint32_t cbSizes[kComputeTableEntries];
    ComputeBufferID cbHandles[kComputeTableEntries];
};
