#pragma once
// What the display benchmarks of this library share: the OpenGL device of a private X server made
// current for one benchmark run (the caps copied to the texture device, the surface owner map, a
// frame begun), the built-in resource file the shader writer writes read as the player reads it,
// the sample cube uploaded, materials, the pool of temporary textures, and a node queue of cubes.
// What it made goes when the run ends, in the order the player tears it down; the device goes back
// to the bench's null device. Include it last: Xlib's macros follow it.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/MeshDrawing.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/SampleMeshes/SampleCube.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderWriter/SampleShaders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

namespace GLBenchSurfacesDetail
{
// Xlib names DestroyAll as a macro: the call is made here, before Xlib is seen.
inline void DestroyPooledTextures()
{
    GetTempRenderTexturePool()->DestroyAll();
}
} // namespace GLBenchSurfacesDetail

#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

class GLBenchSurfaces
{
public:
    // withVertexLayouts: the meshes draw through vertex layouts of this device, as the player
    // installs them at start-up. Without a private X server HasDevice() is false and nothing is made.
    explicit GLBenchSurfaces(bool withVertexLayouts) : m_VertexLayouts(withVertexLayouts)
    {
        RenderBenchDevice();
        if (m_Window.Device() == nullptr)
            return;
        m_Device = m_Window.Device();
        m_Device->HandleInvalidState();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        CopyGraphicsCapsToTextureDeviceCaps();
        InitRenderSurfaceOwnerMap();
        m_Device->BeginFrame();
        if (m_VertexLayouts)
        {
            InstallVertexLayoutDeviceHooks();
            ClearDeclarationCaches(GetVertexLayoutRegistry());
        }
    }
    ~GLBenchSurfaces()
    {
        if (m_Device == nullptr)
            return;
        RenderTexture::SetActive(nullptr);
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        if (m_Cube != nullptr)
            DestroyObjectNow(m_Cube);
        if (m_OwnsPool)
        {
            GLBenchSurfacesDetail::DestroyPooledTextures();
            DestroyTempRenderTexturePool();
        }
        if (!m_ResourceFile.empty())
        {
            GetBuiltinResourceManager()->DestroyAllResources();
            PersistentObjectManager* manager = GetPersistentObjectManager();
            manager->UnloadStream(kBuiltinResourcePath, true);
            manager->RemoveInstanceIDsOfPath(kBuiltinResourcePath);
            manager->Lock();
            manager->SetPathRemap(kBuiltinResourceRemapKey, "");
            manager->Unlock();
            unlink(m_ResourceFile.c_str());
            rmdir(m_Folder.c_str());
        }
        // The declarations belong to this device.
        if (m_VertexLayouts)
            ClearDeclarationCaches(GetVertexLayoutRegistry());
        m_Device->EndFrame();
        CleanupRenderSurfaceOwnerMap();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(RenderBenchDevice());
    }
    GLBenchSurfaces(const GLBenchSurfaces&) = delete;
    GLBenchSurfaces& operator=(const GLBenchSurfaces&) = delete;

    bool HasDevice() const { return m_Device != nullptr; }
    GfxDeviceGLES& Device() const { return *m_Device; }
    void Finish() const { m_Device->GetStateCache().gl.glFinish(); }

    // Writes the built-in resource file, with what addObjects adds beside the built-in shaders, into
    // a new folder made from folderPattern (mkdtemp's "XXXXXX" at its end), points the built-in path
    // at it and reads its resources; false when the folder or the file cannot be made.
    template<class AddObjects>
    bool LoadBuiltinResources(const char* folderPattern, AddObjects addObjects)
    {
        // The file layer the resource file is written and read through, for the program.
        if (!HasFileSystem())
            CreateFileSystem();
        if (GetAsyncReadManager() == nullptr)
            CreateAsyncReadManager();
        std::string pattern = folderPattern;
        const char* made = mkdtemp(pattern.data());
        if (made == nullptr)
            return false;
        m_Folder = made;
        m_ResourceFile = m_Folder + "/zanth default resources";
        SerializedFileWriter writer;
        addObjects(writer);
        if (!WriteBuiltinResourceFile(m_ResourceFile, writer))
            return false;
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap(kBuiltinResourceRemapKey, m_ResourceFile);
        manager->Unlock();
        InitializeBuiltinResources();
        return true;
    }

    // The shader stored under localID in the loaded resource file, or null.
    Shader* BuiltinResourceShader(int64_t localID) const
    {
        Object* shader =
            ResolveObject(GetPersistentObjectManager()->InstanceIDFromPathAndFileID(kBuiltinResourcePath, localID));
        return shader != nullptr && shader->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(shader) : nullptr;
    }

    // The sample cube uploaded to the device, destroyed with the surfaces; null when it could not be made.
    Mesh* UploadSampleCube()
    {
        m_Cube = NewSampleCube();
        if (m_Cube != nullptr)
            m_Cube->UploadMeshData(false);
        return m_Cube;
    }

    // A material of the shader with its properties built, destroyed with the surfaces.
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->GetProperties();
        m_Materials.push_back(material);
        return material;
    }

    // The pool of temporary textures, made (and destroyed with the surfaces) when none exists.
    TempRenderTexturePool& Pool()
    {
        if (GetTempRenderTexturePool() == nullptr)
        {
            CreateTempRenderTexturePool();
            m_OwnsPool = true;
        }
        return *GetTempRenderTexturePool();
    }

    // count nodes appended to the queue, each the uploaded cube at centre(i) drawn by draw with the
    // material (its data word points at the cube, so draw reaches it), with no lightmap; the node of
    // a shadow caster says so. Each node holds one reference of the material's shared data, which
    // the queue drops when it is cleaned up.
    using CubeDrawFunction = void (*)(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int);
    template<class Centre>
    void AddCubeNodes(RenderNodeQueue& queue, int count, Material& material, Centre centre, CubeDrawFunction draw,
                      bool castShadows)
    {
        for (int i = 0; i < count; ++i)
        {
            SharedMaterialData* data = material.GetSharedMaterialData();
            data->AddRef();
            m_Slots.push_back(RenderNodeMaterial{data, -1});
            const int index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            const Vector3f at = centre(i);
            node.block.worldMatrix.MakeTranslation(at);
            node.block.worldAABB = AABB(at, Vector3f(0.5f, 0.5f, 0.5f));
            if (castShadows)
                node.block.castShadows = 1;
            else
            {
                node.block.lightmapIndex = 0xFFFF;
                node.block.realtimeLightmapIndex = 0xFFFF;
            }
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(m_Cube);
            node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(draw);
            node.materialCount = 1;
            node.materials = &m_Slots.back();
        }
    }

private:
    static constexpr const char* kBuiltinResourcePath = "Library/zanth default resources";
    // The persistent manager matches remapped paths in lower case.
    static constexpr const char* kBuiltinResourceRemapKey = "library/zanth default resources";

    PrivateServerGLDevice m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    bool m_VertexLayouts = false;
    Mesh* m_Cube = nullptr;
    std::vector<Material*> m_Materials;
    // A deque, so the slot pointers the nodes hold stay put as slots are added.
    std::deque<RenderNodeMaterial> m_Slots;
    std::string m_Folder;
    std::string m_ResourceFile;
    bool m_OwnsPool = false;
};
