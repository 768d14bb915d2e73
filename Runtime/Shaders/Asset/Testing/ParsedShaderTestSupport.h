#pragma once
// Test support for parsed shaders: a device that records what pass application and state creation
// ask of it (interning state descriptions the way real devices do), capabilities scripted per test,
// the console captured, stored shaders built in memory, and the built-in error shader loaded from a
// built-in resource file the shader writer writes into a scratch folder.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/ShaderWriter/SampleShaders.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ParsedShaderTesting
{
inline std::string& ConsoleText()
{
    static std::string text;
    return text;
}

inline bool CaptureConsole(int, const char* format, va_list arguments)
{
    char line[4096];
    vsnprintf(line, sizeof(line), format, arguments);
    ConsoleText() += line;
    return false;
}

// Interns descriptions like a real device and records every call pass application makes.
class RecordingPassDevice : public ScriptedProgramDevice
{
public:
    RecordingPassDevice() : ScriptedProgramDevice(kGfxRendererOpenGLCore) {}

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        Record("create blend");
        return reinterpret_cast<DeviceBlendState*>(const_cast<GfxBlendState*>(Intern(blends, state)));
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        Record("create depth");
        return reinterpret_cast<DeviceDepthState*>(const_cast<GfxDepthState*>(Intern(depths, state)));
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        Record("create stencil");
        return reinterpret_cast<DeviceStencilState*>(const_cast<GfxStencilState*>(Intern(stencils, state)));
    }
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        Record("create raster");
        return reinterpret_cast<DeviceRasterState*>(const_cast<GfxRasterState*>(Intern(rasters, state)));
    }
    void SetBlendState(const DeviceBlendState*) override { Record("blend"); }
    void SetRasterState(const DeviceRasterState*) override { Record("raster"); }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Record("depth");
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        lastDepth = reinterpret_cast<const GfxDepthState*>(state);
    }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        Record("stencil " + std::to_string(reference));
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        lastStencil = reinterpret_cast<const GfxStencilState*>(state);
    }
    void SetStencilRefWhenDisabled(int reference) override
    {
        Record("user reference " + std::to_string(reference));
        GfxDevice::SetStencilRefWhenDisabled(reference);
    }
    void AddSetPassCall() override
    {
        Record("set pass");
        // Threads that share this device count their passes into its one statistics record.
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        GfxDevice::AddSetPassCall();
    }
    void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet*, const ShaderPropertySheet*) override
    {
        Record("bind main thread");
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        for (int stage = 0; stage < 6; ++stage)
        {
            bound[stage] = programs.subPrograms[stage];
            boundParameters[stage] = programs.parameters[stage];
        }
    }
    void SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const[6], const uint8_t* const[6]) override
    {
        Record("bind threadable");
        (void)programs;
    }
    // Instanced draws: the instance count of each range and the matrix count of each shared sheet.
    void DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const void*) override
    {
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        for (int i = 0; i < rangeCount; ++i)
            drawnInstances.push_back(ranges[i].instanceCount);
    }
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        sharedSheets.push_back(&sheet);
    }
    void SetThreadable(bool threadable) { m_Threadable = threadable; }
    // Render jobs apply passes at once.
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_CallsMutex);
        calls.push_back(call);
    }

    template<class T>
    static const T* Intern(std::deque<T>& table, const T& state)
    {
        for (const T& existing : table)
        {
            if (memcmp(&existing, &state, sizeof(T)) == 0)
                return &existing;
        }
        table.push_back(state);
        return &table.back();
    }

    std::vector<std::string> calls;
    std::deque<GfxBlendState> blends;
    std::deque<GfxDepthState> depths;
    std::deque<GfxStencilState> stencils;
    std::deque<GfxRasterState> rasters;
    const GfxDepthState* lastDepth = nullptr;
    const GfxStencilState* lastStencil = nullptr;
    const ShaderSubProgram* bound[6] = {};
    const GpuProgramParameters* boundParameters[6] = {};
    std::vector<uint32_t> drawnInstances;
    // Valid only while the call that handed them over runs.
    std::vector<const ShaderPropertySheet*> sharedSheets;

private:
    std::mutex m_CallsMutex;
};

// A stored sub-program of the GLSL type with its code in itself.
inline SerializedSubProgram StoredVariant(const std::string& code, std::initializer_list<int> keywords = {})
{
    SerializedSubProgram stored;
    stored.m_GpuProgramType = 6;
    stored.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                         reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    for (int keyword : keywords)
        stored.m_KeywordSet.Enable(keyword);
    return stored;
}

// A normal pass with a LightMode tag (none for null) and, per stage bit of the mask, one variant
// whose code names the pass and the stage.
inline SerializedPass StoredPass(const char* name, const char* lightMode, uint32_t programMask = 6)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name.assign(name);
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID(lightMode);
    pass.m_ProgramMask = programMask;
    for (int stage = 1; stage < kSerializedStageSlotCount; ++stage)
    {
        if ((programMask & (1u << stage)) != 0)
            pass.m_Programs[stage].m_SubPrograms.push_back(StoredVariant(std::string(name) + " stage " + std::to_string(stage)));
    }
    return pass;
}

inline SerializedSubShader StoredSubShader(std::initializer_list<SerializedPass> passes, int lod = 0)
{
    SerializedSubShader subShader;
    for (const SerializedPass& pass : passes)
        subShader.m_Passes.push_back(pass);
    subShader.m_LOD = lod;
    return subShader;
}

// The capabilities these tests rely on, put back afterwards, the device current, the console
// captured, the shaders made destroyed.
class ParsedShaderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.activeTier = 2;
        caps.supportedProgramTypes[0] = 6;
        caps.supportedProgramTypeCount = 1;
        caps.maxTexImageUnits = 8;
        caps.npotRenderTextureSupport = 2;
        caps.hasSeparateAlphaBlend = true;
        caps.hasBlendSubtract = true;
        caps.hasBlendMinMax = true;
        caps.hasDeferredShading = true;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        m_PreviousConsole = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&CaptureConsole);
        ConsoleText().clear();
    }
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroyObjectNow(shader);
        SetConsolePrintfOverride(m_PreviousConsole);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
    }

    Shader* NewShader()
    {
        Shader* shader =
            static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Shaders.push_back(shader);
        return shader;
    }
    // A shader read with the stored form and loaded: the parsed form built.
    Shader* LoadShader(const char* name, std::initializer_list<SerializedSubShader> subShaders,
                       const char* fallback = "")
    {
        Shader* shader = NewShader();
        PrepareStored(*shader, name, subShaders, fallback);
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        return shader;
    }
    static void PrepareStored(Shader& shader, const char* name, std::initializer_list<SerializedSubShader> subShaders,
                              const char* fallback)
    {
        SerializedShader& stored = *shader.GetStoredForm();
        stored.m_Name.assign(name);
        stored.m_FallbackName.assign(fallback);
        for (const SerializedSubShader& subShader : subShaders)
            stored.m_SubShaders.push_back(subShader);
        shader.SetName(name);
    }
    void Forget(Shader* shader) { m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), shader)); }

    RecordingPassDevice device;
    std::vector<Shader*> m_Shaders;

private:
    GraphicsCaps m_SavedCaps;
    ConsolePrintfOverride m_PreviousConsole = nullptr;
};

// The built-in resources of a scratch folder, with the shader writer's error shader, loaded once per
// test suite on a device of the OpenGL Core type, and released at its end.
class BuiltinErrorShader
{
public:
    static void Load(GfxDevice& device)
    {
        s_Folder = new SerializeFileFixtures::ScratchFolder();
        const std::string file = s_Folder->File("zanth default resources");
        ASSERT_TRUE(WriteBuiltinResourceFile(file));
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", file);
        manager->Unlock();
        InitializeBuiltinResources();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        const ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride([](int, const char*, va_list) { return false; });
        LoadErrorShader();
        SetConsolePrintfOverride(previous);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    static void Release(GfxDevice& device)
    {
        // The error shader's variants go through the current device.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        CleanupErrorShader();
        GetBuiltinResourceManager()->DestroyAllResources();
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->UnloadStream("Library/zanth default resources", true);
        manager->RemoveInstanceIDsOfPath("Library/zanth default resources");
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", "");
        manager->Unlock();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        delete s_Folder;
        s_Folder = nullptr;
    }

private:
    static inline SerializeFileFixtures::ScratchFolder* s_Folder = nullptr;
};
} // namespace ParsedShaderTesting
