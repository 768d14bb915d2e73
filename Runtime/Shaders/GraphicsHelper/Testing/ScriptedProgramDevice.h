#pragma once
// Test support: a device of a chosen type (OpenGL Core, 17, unless told otherwise) that makes a
// plain program for every creation, failed when its code is one of a scripted set of texts, and
// records every creation, debugging name, program release, variant destruction and constant-buffer
// declaration. Optionally it reports a parameter table (one vector named 77 at location 3), a
// channel mask 0xB and the used name 77, as a device that reflects its programs does; or it makes
// its programs through the device layer's own factory. Creations may come from any thread.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

class ScriptedProgramDevice : public NullGfxDevice
{
public:
    struct Declaration
    {
        int nameIndex;
        int size;
    };

    explicit ScriptedProgramDevice(int renderer = kGfxRendererOpenGLCore) { m_Renderer = renderer; }

    GpuProgram* CreateGpuProgram(int type, const uint8_t* code, size_t size, GpuProgramCreateOutput& output) override
    {
        const std::string text(reinterpret_cast<const char*>(code), size);
        {
            std::lock_guard<std::mutex> lock(mutex);
            creations.push_back(text);
        }
        if (useFactory)
            return GfxDevice::CreateGpuProgram(type, code, size, output);
        if (reflect)
        {
            output.CreateParameters().AddVectorParam(77, 3, 0, 0, 4, -1, output.usedNames);
            output.parameters->MakeReady();
            output.CreateScratchWord() = 0xB;
        }
        void* storage = AllocateOrEndProcess(sizeof(GpuProgram), alignof(GpuProgram), kMemGfxDevice, __FILE__, __LINE__);
        GpuProgram* program = new (storage) GpuProgram(kMemGfxDevice);
        program->SetFailed(failing.count(text) != 0);
        return program;
    }
    void SetGpuProgramName(GpuProgram*, const char* name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(name);
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        if (program != nullptr)
            programsDestroyed.fetch_add(1);
        GfxDevice::DestroyGpuProgram(program);
    }
    void DestroySubProgram(ShaderSubProgram* subProgram) override
    {
        variantsDestroyed.fetch_add(1);
        NullGfxDevice::DestroySubProgram(subProgram);
    }
    void UpdateConstantBuffer(int nameIndex, int size, const void*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        declarations.push_back(Declaration{nameIndex, size});
    }
    int Creations(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const std::string& made : creations)
            count += made == text ? 1 : 0;
        return count;
    }

    std::set<std::string> failing;
    bool reflect = false;
    bool useFactory = false;
    std::mutex mutex;
    std::vector<std::string> creations;
    std::vector<std::string> names;
    std::vector<Declaration> declarations;
    std::atomic<int> programsDestroyed{0};
    std::atomic<int> variantsDestroyed{0};
};
