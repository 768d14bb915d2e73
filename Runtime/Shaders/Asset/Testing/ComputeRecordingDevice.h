#pragma once
// Test support: a null device of a chosen type and GL level that records what the compute shader
// and compute buffers ask of it (programs, constant-buffer uploads, resource sections, dispatches
// and buffer calls). Programs are made for any kernel with code.

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ComputeShaderData.h"

#include <cstring>
#include <string>
#include <vector>

class ComputeRecordingDevice : public NullGfxDevice
{
public:
    ComputeRecordingDevice(int type, int level) : level(level) { m_Renderer = type; }

    int GetContextLevel() const override { return level; }

    ComputeProgramHandle CreateComputeProgram(const uint8_t*, size_t codeSize) override
    {
        ++programsCreated;
        return ComputeProgramHandle{codeSize > 0 ? &programTag : nullptr};
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override { program.object = nullptr; }
    void CreateComputeConstantBuffers(int count, const uint32_t*, ComputeBufferID* outBuffers) override
    {
        for (int i = 0; i < count; ++i)
            outBuffers[i] = static_cast<ComputeBufferID>(100 + i);
    }
    void UpdateComputeConstantBuffers(int count, const ComputeBufferID*, uint32_t changedMask, size_t, const uint8_t*,
                                      const uint32_t* sizes, const uint32_t*, const int32_t* bindPoints) override
    {
        uploadMasks.push_back(changedMask);
        for (int i = 0; i < count; ++i)
        {
            if (bindPoints[i] >= 0 && (changedMask & (1u << i)) != 0)
                uploadedBytes += sizes[i];
        }
    }
    void SetComputeResources(const ComputeResourceSections& resources) override { sections.push_back(resources); }
    void DispatchComputeProgram(ComputeProgramHandle, int x, int y, int z) override
    {
        dispatches.push_back({x, y, z});
    }
    void SetComputeUniform(ComputeProgramHandle, const ComputeShaderParam& uniform, size_t size, const void*) override
    {
        uniforms.push_back({uniform.offset, size});
    }

    void FreeComputeBufferID(ComputeBufferID buffer) override { freedIds.push_back(buffer); }
    void CreateComputeBuffer(ComputeBufferID buffer, size_t, size_t, uint32_t) override { created.push_back(buffer); }
    void DestroyComputeBuffer(ComputeBufferID buffer) override { destroyed.push_back(buffer); }
    void SetComputeBufferData(ComputeBufferID, const void*, size_t size) override { dataSizes.push_back(size); }
    void GetComputeBufferData(ComputeBufferID, void* destination, size_t size) override
    {
        memset(destination, 0xAB, size);
        dataSizes.push_back(size);
    }
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t) override { counterCalls.push_back(buffer); }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID, uint32_t) override
    {
        counterCalls.push_back(source);
    }

    int level;
    int programTag = 0;
    int programsCreated = 0;
    std::vector<uint32_t> uploadMasks;
    uint64_t uploadedBytes = 0;
    std::vector<ComputeResourceSections> sections;
    std::vector<std::vector<int>> dispatches;
    std::vector<std::pair<int32_t, size_t>> uniforms;
    std::vector<ComputeBufferID> freedIds, created, destroyed, counterCalls;
    std::vector<size_t> dataSizes;
};
