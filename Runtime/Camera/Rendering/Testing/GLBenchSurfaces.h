#pragma once
// What the display benchmarks of this library share: the OpenGL device of a private X server made
// current for one benchmark run on four rasteriser threads (the caps copied to the texture device,
// the surface owner map, a frame begun), the built-in resource file the shader writer writes read
// as the player reads it, the sample cube uploaded, materials, the pool of temporary textures, and
// a node queue of cubes.
// What it made goes when the run ends, in the order the player tears it down; the device goes back
// to the bench's null device. Then the anchors' raw GL pieces and the driver that runs an engine
// pass beside its anchor. Include it last: Xlib's macros follow it.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/Matrix4x4.h"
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

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

namespace GLBenchSurfacesDetail
{
// The rasteriser's threads, fixed for every run unless the caller of the program chose them: left
// to itself the driver takes one per core, and on a machine shared with other work its figures then
// follow the load more than the drawing. The driver reads the count when the context is made, so a
// member made before the window sets it.
struct FixedRasteriserThreads
{
    FixedRasteriserThreads() { setenv("LP_NUM_THREADS", "4", 0); }
};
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
    // The window is 64 x 64 unless a benchmark draws a picture of its own size into it.
    explicit GLBenchSurfaces(bool withVertexLayouts, int windowWidth = 64, int windowHeight = 64)
        : m_Window(false, windowWidth, windowHeight), m_VertexLayouts(withVertexLayouts)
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

    // "Sample/LitShadowed" read under localID from a resource file written into a folder made from
    // folderPattern, the sample cube uploaded, the pool of temporary textures: a material of the
    // shader for the cubes, or null when one of them could not be made.
    Material* StartSampleCubes(const char* folderPattern, int64_t localID)
    {
        const bool loaded = LoadBuiltinResources(
            folderPattern, [localID](SerializedFileWriter& writer) { AddSampleLitShadowedShader(writer, localID); });
        Shader* shader = loaded ? BuiltinResourceShader(localID) : nullptr;
        if (UploadSampleCube() == nullptr || shader == nullptr)
            return nullptr;
        Material* material = MakeMaterial(shader);
        Pool();
        return material;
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

    GLBenchSurfacesDetail::FixedRasteriserThreads m_Threads;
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

// How many texels of a side x side depth texture something was drawn into (depth below the cleared
// 1), so that an engine run and its anchor show they cover the same part of the target.
inline double CoveredDepthTexels(const GLEntryPoints& gl, GLuint texture, int side)
{
    std::vector<float> depths(static_cast<size_t>(side) * static_cast<size_t>(side), 1.0f);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    size_t covered = 0;
    for (float depth : depths)
        covered += depth < 1.0f ? 1 : 0;
    return static_cast<double>(covered);
}

// The anchor of the depth benchmarks, in raw GL beside the device's state cache: a framebuffer of
// one side x side depth texture (depth 24, with stencil 8 packed when asked), one program that only
// places the vertices, and the sample cube's positions and indices as the engine's mesh holds them
// in buffers of their own. Made on the surfaces' device; the device's state is marked invalid when
// it goes.
class RawGLDepthCubes
{
public:
    RawGLDepthCubes(GLBenchSurfaces& surfaces, int side, bool packedStencil)
        : m_Surfaces(surfaces), m_GL(surfaces.Device().GetStateCache().gl), m_Side(side)
    {
        Mesh* cube = NewSampleCube();
        if (cube == nullptr)
            return;
        std::vector<Vector3f> vertices(cube->GetVertexCount());
        cube->GetVertices(vertices.data());
        std::vector<float> positions;
        for (const Vector3f& p : vertices)
            positions.insert(positions.end(), {p.x, p.y, p.z, 1.0f});
        dynamic_array<uint32_t> cubeIndices(kMemTempAlloc);
        cube->GetIndices(cubeIndices, 0);
        std::vector<uint16_t> indices;
        for (uint32_t index : cubeIndices)
            indices.push_back(static_cast<uint16_t>(index));
        DestroyObjectNow(cube);
        m_IndexCount = static_cast<GLsizei>(indices.size());

        const GLEntryPoints& gl = m_GL;
        gl.glGenTextures(1, &m_Depth);
        gl.glBindTexture(GL_TEXTURE_2D, m_Depth);
        if (packedStencil)
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, side, side, 0, GL_DEPTH_STENCIL,
                            GL_UNSIGNED_INT_24_8, nullptr);
        else
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, side, side, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                            nullptr);
        gl.glGenFramebuffers(1, &m_Framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, packedStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_TEXTURE_2D, m_Depth, 0);
        m_Program = gl.glCreateProgram();
        m_VertexShader = CompileStage(GL_VERTEX_SHADER, kVertexSource);
        m_FragmentShader = CompileStage(GL_FRAGMENT_SHADER, kFragmentSource);
        gl.glAttachShader(m_Program, m_VertexShader);
        gl.glAttachShader(m_Program, m_FragmentShader);
        gl.glBindAttribLocation(m_Program, 0, "position");
        gl.glLinkProgram(m_Program);
        gl.glUseProgram(m_Program);
        m_MvpLocation = gl.glGetUniformLocation(m_Program, "mvp");
        gl.glGenVertexArrays(1, &m_VertexArray);
        gl.glBindVertexArray(m_VertexArray);
        gl.glGenBuffers(2, m_Buffers);
        gl.glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
                        GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                        indices.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        Bind();
    }
    ~RawGLDepthCubes()
    {
        const GLEntryPoints& gl = m_GL;
        if (m_Program != 0)
        {
            gl.glBindVertexArray(0);
            gl.glDeleteVertexArrays(1, &m_VertexArray);
            gl.glDeleteBuffers(2, m_Buffers);
            gl.glUseProgram(0);
            gl.glDeleteProgram(m_Program);
            gl.glDeleteShader(m_VertexShader);
            gl.glDeleteShader(m_FragmentShader);
            gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.glDeleteFramebuffers(1, &m_Framebuffer);
            gl.glDeleteTextures(1, &m_Depth);
        }
        // The raw calls went around the device's state cache.
        m_Surfaces.Device().HandleInvalidState();
    }
    RawGLDepthCubes(const RawGLDepthCubes&) = delete;
    RawGLDepthCubes& operator=(const RawGLDepthCubes&) = delete;

    // False when the sample cube could not be made.
    bool Ready() const { return m_Program != 0; }

    // Makes the anchor's framebuffer, program, vertices and state current again, after other
    // drawing on the same device (the engine's, in an interleaved run).
    void Bind() const
    {
        const GLEntryPoints& gl = m_GL;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.glDrawBuffer(GL_NONE);
        gl.glUseProgram(m_Program);
        gl.glBindVertexArray(m_VertexArray);
        // The index buffer is the vertex array's, but the device's state reset unbinds it from
        // whichever array is bound.
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        gl.glViewport(0, 0, m_Side, m_Side);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_TRUE);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
        // The device's winding, so that both sides keep the same faces of each cube.
        gl.glFrontFace(GL_CW);
    }

    // One pass: the clear, then per cube its matrix and one indexed draw, waited for with glFinish.
    void DrawPass(GLbitfield clearMask, const std::vector<Matrix4x4f>& modelViewProjections) const
    {
        const GLEntryPoints& gl = m_GL;
        gl.glClear(clearMask);
        for (const Matrix4x4f& mvp : modelViewProjections)
        {
            gl.glUniformMatrix4fv(m_MvpLocation, 1, GL_FALSE, mvp.GetPtr());
            gl.glDrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        m_Surfaces.Finish();
    }

    double CoveredTexels() const { return CoveredDepthTexels(m_GL, m_Depth, m_Side); }

private:
    static constexpr const char* kVertexSource = R"(#version 330 core
uniform mat4 mvp;
in vec4 position;
void main()
{
    gl_Position = mvp * position;
}
)";
    static constexpr const char* kFragmentSource = R"(#version 330 core
layout(location = 0) out vec4 color;
void main()
{
    color = vec4(0.0);
}
)";

    GLuint CompileStage(GLenum stage, const char* source) const
    {
        const GLuint shader = m_GL.glCreateShader(stage);
        m_GL.glShaderSource(shader, 1, &source, nullptr);
        m_GL.glCompileShader(shader);
        return shader;
    }

    GLBenchSurfaces& m_Surfaces;
    const GLEntryPoints& m_GL;
    int m_Side = 0;
    GLsizei m_IndexCount = 0;
    GLuint m_Depth = 0;
    GLuint m_Framebuffer = 0;
    GLuint m_Program = 0;
    GLuint m_VertexShader = 0;
    GLuint m_FragmentShader = 0;
    GLint m_MvpLocation = -1;
    GLuint m_VertexArray = 0;
    GLuint m_Buffers[2] = {};
};

// What the deferred passes' anchors share, in raw GL beside the device's state cache.

// A program of the shader writer's GLSL form (the version line, then the text with its VERTEX and
// FRAGMENT sections), so that an anchor runs the very program the engine's pass runs; positions at
// attribute 0, normals at 1, as the engine binds its channels. 0 when it does not link.
inline GLuint LinkRawGLProgram(const GLEntryPoints& gl, const char* text)
{
    const std::string source = text;
    const size_t firstLine = source.find('\n') + 1;
    GLuint shaders[2] = {};
    const GLuint program = gl.glCreateProgram();
    for (int stage = 0; stage < 2; ++stage)
    {
        const std::string staged = source.substr(0, firstLine) + (stage == 0 ? "#define VERTEX\n" : "#define FRAGMENT\n") +
                                   source.substr(firstLine);
        const char* pointer = staged.c_str();
        shaders[stage] = gl.glCreateShader(stage == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        gl.glShaderSource(shaders[stage], 1, &pointer, nullptr);
        gl.glCompileShader(shaders[stage]);
        gl.glAttachShader(program, shaders[stage]);
    }
    gl.glBindAttribLocation(program, 0, "in_POSITION0");
    gl.glBindAttribLocation(program, 1, "in_NORMAL0");
    gl.glLinkProgram(program);
    for (GLuint shader : shaders)
        gl.glDeleteShader(shader);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

// A mesh's positions (w = 1) and normals (zero where it has none) in one buffer, attributes 0 and 1
// of a vertex array of its own, and its 16-bit indices, as the engine's mesh holds them in buffers;
// the mesh is destroyed once read. Made on the surfaces' device.
class RawGLMesh
{
public:
    RawGLMesh(const GLEntryPoints& gl, Mesh* mesh) : m_GL(gl)
    {
        if (mesh == nullptr)
            return;
        const int count = mesh->GetVertexCount();
        std::vector<Vector3f> positions(static_cast<size_t>(count));
        std::vector<Vector3f> normals(static_cast<size_t>(count), Vector3f(0, 0, 0));
        mesh->GetVertices(positions.data());
        mesh->GetNormals(normals.data());
        std::vector<float> vertices;
        for (int i = 0; i < count; ++i)
            vertices.insert(vertices.end(), {positions[i].x, positions[i].y, positions[i].z, 1.0f, normals[i].x,
                                             normals[i].y, normals[i].z});
        dynamic_array<uint32_t> meshIndices(kMemTempAlloc);
        mesh->GetIndices(meshIndices, 0);
        std::vector<uint16_t> indices;
        for (uint32_t index : meshIndices)
            indices.push_back(static_cast<uint16_t>(index));
        DestroyObjectNow(mesh);
        m_IndexCount = static_cast<GLsizei>(indices.size());
        gl.glGenVertexArrays(1, &m_VertexArray);
        gl.glBindVertexArray(m_VertexArray);
        gl.glGenBuffers(2, m_Buffers);
        gl.glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                        GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                        indices.data(), GL_STATIC_DRAW);
        const GLsizei stride = 7 * sizeof(float);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
        gl.glBindVertexArray(0);
    }
    ~RawGLMesh()
    {
        if (m_VertexArray == 0)
            return;
        m_GL.glBindVertexArray(0);
        m_GL.glDeleteVertexArrays(1, &m_VertexArray);
        m_GL.glDeleteBuffers(2, m_Buffers);
    }
    RawGLMesh(const RawGLMesh&) = delete;
    RawGLMesh& operator=(const RawGLMesh&) = delete;

    bool Ready() const { return m_VertexArray != 0 && m_IndexCount > 0; }
    void Bind() const
    {
        m_GL.glBindVertexArray(m_VertexArray);
        // The device's state reset unbinds the index buffer from whichever array is bound.
        m_GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
    }
    // One indexed draw of the whole mesh; bound first.
    void Draw() const { m_GL.glDrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, nullptr); }

private:
    const GLEntryPoints& m_GL;
    GLsizei m_IndexCount = 0;
    GLuint m_VertexArray = 0;
    GLuint m_Buffers[2] = {};
};

// A framebuffer of width x height colour textures of the given internal formats (RGBA8 or
// RGB10_A2, point-sampled) on attachments 0, 1, ..., all drawn to, and one packed depth-stencil
// renderbuffer (depth 24, stencil 8: the depth buffer of a pool texture with 24-bit depth on this
// device).
class RawGLTargets
{
public:
    RawGLTargets(const GLEntryPoints& gl, int width, int height, std::vector<GLenum> colorFormats)
        : m_GL(gl), m_Width(width), m_Height(height)
    {
        m_Colors.resize(colorFormats.size());
        gl.glGenFramebuffers(1, &m_Framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        if (!m_Colors.empty())
            gl.glGenTextures(static_cast<GLsizei>(m_Colors.size()), m_Colors.data());
        std::vector<GLenum> drawn;
        for (size_t i = 0; i < m_Colors.size(); ++i)
        {
            gl.glBindTexture(GL_TEXTURE_2D, m_Colors[i]);
            const bool tenBits = colorFormats[i] == GL_RGB10_A2;
            gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(colorFormats[i]), width, height, 0, GL_RGBA,
                            tenBits ? GL_UNSIGNED_INT_2_10_10_10_REV : GL_UNSIGNED_BYTE, nullptr);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, m_Colors[i], 0);
            drawn.push_back(attachment);
        }
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glGenRenderbuffers(1, &m_Depth);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_Depth);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Depth);
        gl.glDrawBuffers(static_cast<GLsizei>(drawn.size()), drawn.data());
        m_Complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.glViewport(0, 0, width, height);
    }
    ~RawGLTargets()
    {
        m_GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_GL.glDeleteFramebuffers(1, &m_Framebuffer);
        if (!m_Colors.empty())
            m_GL.glDeleteTextures(static_cast<GLsizei>(m_Colors.size()), m_Colors.data());
        m_GL.glDeleteRenderbuffers(1, &m_Depth);
    }
    RawGLTargets(const RawGLTargets&) = delete;
    RawGLTargets& operator=(const RawGLTargets&) = delete;

    bool Complete() const { return m_Complete; }
    GLuint Framebuffer() const { return m_Framebuffer; }
    GLuint Color(size_t index) const { return m_Colors[index]; }
    // The depth-stencil renderbuffer.
    GLuint Depth() const { return m_Depth; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

private:
    const GLEntryPoints& m_GL;
    int m_Width = 0;
    int m_Height = 0;
    GLuint m_Framebuffer = 0;
    std::vector<GLuint> m_Colors;
    GLuint m_Depth = 0;
    bool m_Complete = false;
};

// How many texels of a width x height colour texture differ from the colour it was cleared to
// (bytes of RGBA8, or the packed words of RGB10_A2), so that an engine run and its anchor show they
// drew the same pixels.
inline double ChangedColorTexels(const GLEntryPoints& gl, GLuint texture, int width, int height, uint32_t cleared)
{
    std::vector<uint32_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height), cleared);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, format == GL_RGB10_A2 ? GL_UNSIGNED_INT_2_10_10_10_REV : GL_UNSIGNED_BYTE,
                  texels.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    size_t changed = 0;
    for (uint32_t texel : texels)
        changed += texel != cleared ? 1 : 0;
    return static_cast<double>(changed);
}

// Both sides of a pair on one device, pass by pass, the engine first on even passes and the anchor
// first on odd ones, so that the load of a shared machine falls on both alike: apart, the two
// follow the load more than each other. enginePass draws one engine pass and waits for it (false
// when it could not: the run stops with failure as its error); anchorPass binds the anchor's state
// again, draws one pass and waits for it. The engine's pass is the benchmark's time (register the
// benchmark with UseManualTime), the anchor's the counter "rawGLms", and "ratio" the engine's total
// over the anchor's. The raw calls go around the device's state cache, which is marked invalid
// after each anchor pass. Each side runs once before the timed passes.
template<class EnginePass, class AnchorPass>
void RunBesideAnchor(benchmark::State& state, GfxDeviceGLES& device, const char* failure, EnginePass enginePass,
                     AnchorPass anchorPass)
{
    // One untimed pass of each side first: the engine links its programs when a pass first needs
    // them and the driver compiles a variant for each new combination of states, and neither
    // belongs in the passes measured.
    if (!enginePass())
    {
        state.SkipWithError(failure);
        return;
    }
    anchorPass();
    device.HandleInvalidState();
    using Clock = std::chrono::steady_clock;
    Clock::duration engineTime{};
    Clock::duration anchorTime{};
    bool engineFirst = true;
    for (auto _ : state)
    {
        Clock::duration engine{};
        bool drawn = true;
        for (int side = 0; side < 2; ++side)
        {
            const Clock::time_point start = Clock::now();
            if ((side == 0) == engineFirst)
            {
                drawn = enginePass();
                engine = Clock::now() - start;
            }
            else
            {
                anchorPass();
                anchorTime += Clock::now() - start;
                device.HandleInvalidState();
            }
        }
        if (!drawn)
        {
            state.SkipWithError(failure);
            break;
        }
        engineTime += engine;
        state.SetIterationTime(std::chrono::duration<double>(engine).count());
        engineFirst = !engineFirst;
    }
    const double passes = static_cast<double>(state.iterations());
    if (passes > 0)
        state.counters["rawGLms"] = std::chrono::duration<double, std::milli>(anchorTime).count() / passes;
    if (anchorTime.count() > 0)
        state.counters["ratio"] = std::chrono::duration<double>(engineTime) / std::chrono::duration<double>(anchorTime);
}
