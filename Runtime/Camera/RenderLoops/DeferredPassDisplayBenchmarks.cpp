// The deferred paths' passes on the OpenGL device under a private X server (the software
// rasteriser), each beside raw GL doing the same work on the GPU with the same GLSL (programs this
// file writes through the shader writer, so that a pair compares the engine's work and not two
// shaders). The scene: 1,000 sample cubes on a 40 x 25 grid 1.5 units apart in the plane z = 5,
// before a camera at the origin looking down +z through an orthographic projection that holds the
// grid; the camera's targets are the bench screen's 1024 x 768, its depth that of a pool texture
// with 24-bit depth (a packed depth-stencil renderbuffer on this device). The lights: 100 point
// lights of range 2.5 on a 10 x 10 grid at the cubes' front faces (z = 4.5), between the camera
// planes and small on screen, so that each is tagged in the stencil first and then lit through the
// coarse sphere ("icosahedron.fbx").
//
// - RenderGBuffer: the four G-buffer targets (two RGBA8, two RGB10_A2) and the camera depth
//   cleared, then each cube's "DEFERRED" pass under the G-buffer stencil state (replace, write
//   mask 0xEF; reference 192: drawn, no baked lighting). The anchor: one framebuffer of the same
//   four textures and a packed depth-stencil renderbuffer, the same clear, then per cube its
//   matrix and one indexed draw with the one program writing all four targets, depth
//   less-or-equal with writes, back faces culled, the same stencil state.
// - RenderDeferredLights: 100 point lights into G-buffer target 3 over the G-buffer drawn once
//   before. Per light its parameters, then the tagging pass (no colour, no culling, depth
//   less-or-equal without writes, stencil bit 4 inverted where the depth test fails, reference
//   192) and the light pass (stencil equal 144 under read mask 0x90, every operation zeroing bit 4,
//   back faces culled, depth less-or-equal without writes, the colour multiplied: DstColor, Zero),
//   each over the light's sphere. The anchor: a framebuffer of the same light and depth-stencil
//   buffers (filled once as the engine's are), then per light the same two draws of the same
//   sphere under the same states: the tagging draw with a program that only places the vertices
//   (the colour is masked off, as the engine's stencil-write pass is), the light draw with the
//   light program, its matrix, colour and the normals texture on unit 0.
// - RenderNormalsSpecularPass: the normals-and-specular target (RGBA8) and the camera depth
//   cleared, then each cube's "PREPASSBASE" pass under the same stencil state as the G-buffer's.
//   The anchor: one framebuffer of an RGBA8 texture and a packed depth-stencil renderbuffer, the
//   same clear, per cube its matrix and one indexed draw with the same program and states.
// - RenderLightBuffer: the light buffer (RGBA8) taken, cleared white, then the 100 lights as above
//   with the legacy lighting material's pass 0 over the base pass drawn once before. The anchor:
//   the same clear of a light-buffer texture beside the same depth-stencil buffer, then the same
//   two draws per light.
//
// Each run is waited for with glFinish; wall time, since the rasteriser's threads do the work. Every
// run draws one pass before its timed ones: the engine links a pass's programs when it first draws
// with them (the anchors link theirs as they are made) and the driver compiles a variant for each
// new combination of states, which the first pass of a run would otherwise carry.
// Goal of every pair: the engine within 1.3x of its anchor. Apart, the two runs of a pair follow the
// machine's load more than each other; each pair's interleaved run ("Beside") alternates them pass
// by pass on one device and gives the ratio.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_RenderGBuffer_ThousandCubes_GL <= 1.3 x BM_RawGL_ThousandCubesIntoFourTargets
// goal BM_RenderDeferredLights_HundredPointLights_GL <= 1.3 x BM_RawGL_HundredLightSpheresIntoLightTarget
// goal BM_RenderNormalsSpecularPass_ThousandCubes_GL <= 1.3 x BM_RawGL_ThousandCubesIntoNormalsTarget
// goal BM_RenderLightBuffer_HundredPointLights_GL <= 1.3 x BM_RawGL_HundredLightSpheresIntoLightBuffer
// goal BM_RenderGBufferBesideRawGL_ThousandCubes <= 1.3 x :rawGLms[ms]
// goal BM_RenderDeferredLightsBesideRawGL_HundredPointLights <= 1.3 x :rawGLms[ms]
// goal BM_RenderNormalsSpecularPassBesideRawGL_ThousandCubes <= 1.3 x :rawGLms[ms]
// goal BM_RenderLightBufferBesideRawGL_HundredPointLights <= 1.3 x :rawGLms[ms]

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderLoops/GBufferPass.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLoop.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/RenderLoops/NormalsSpecularPass.h"
#include "Runtime/Camera/RenderLoops/PrePassLighting.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Tools/SampleMeshes/LightVolumeMeshes.h"
#include "Tools/SampleMeshes/SampleCube.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderWriter/SampleShaders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// The bench screen, whose size the pool gives the camera-sized targets.
constexpr int kTargetWidth = 1024;
constexpr int kTargetHeight = 768;
constexpr int kCubes = 1000;
constexpr int kLights = 100;
constexpr float kLightRange = 2.5f;
// The pool's 24-bit depth and its ARGB32 format.
constexpr int kDepth24 = 2;
constexpr int kFormatARGB32 = 0;
// Drawn, with no baked lighting, inside the shadow distance, of no excluded layer.
constexpr int kObjectStencilRef = 192;
// The light pass of a tagged light of no baked lighting: drawn, inside the volume.
constexpr int kLightStencilRef = 144;
constexpr unsigned kLightStencilReadMask = 0x90;
constexpr unsigned kInsideVolumeBit = 16;

// Local ids of the benchmark's shaders in the resource file, and the built-in table's rows of the
// light meshes.
constexpr int64_t kGBufferShaderLocalID = 700;
constexpr int64_t kBasePassShaderLocalID = 701;
constexpr int64_t kDeferredLightShaderLocalID = 702;
constexpr int64_t kLegacyLightShaderLocalID = 703;
constexpr int64_t kIcosphereMeshLocalID = 10211;
constexpr int64_t kIcosahedronMeshLocalID = 10212;
constexpr int64_t kPyramidMeshLocalID = 10213;
constexpr uint32_t kChannelPosition = 0;
constexpr uint32_t kChannelNormal = 1;

// The G-buffer: albedo and occlusion, specular and smoothness, the world normal (the cubes are
// only moved), ambient light.
const char* const kGBufferProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_NORMAL0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx
        + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
    vs_NORMAL0 = in_NORMAL0;
}
#endif
#ifdef FRAGMENT
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
void main()
{
    vec3 normal = normalize(vs_NORMAL0);
    SV_Target0 = vec4(1.0, 0.5, 0.25, 1.0);
    SV_Target1 = vec4(0.2, 0.2, 0.2, 0.5);
    SV_Target2 = vec4(normal * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(0.1, 0.05, 0.025, 1.0);
}
#endif
)";

// The light pre-pass base pass: the normal and the specular power.
const char* const kBasePassProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_NORMAL0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx
        + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
    vs_NORMAL0 = in_NORMAL0;
}
#endif
#ifdef FRAGMENT
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.5);
}
#endif
)";

// Both paths' light: the light's colour by how much the stored normal faces the camera (down -z).
const char* const kLightProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _LightColor;
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx
        + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraNormalsTexture;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 normal = texelFetch(_CameraNormalsTexture, ivec2(gl_FragCoord.xy), 0).xyz * 2.0 - 1.0;
    SV_Target0 = vec4(_LightColor.xyz * max(0.0, -normal.z), 1.0);
}
#endif
)";

// The anchor's tagging draw: positions only, its colour masked off.
const char* const kPlaceOnlyProgram = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx
        + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
)";

OwnProgramPass SurfacePass(const char* lightMode, const char* text)
{
    OwnProgramPass pass;
    pass.lightMode = lightMode;
    pass.text = text;
    pass.channels = {kChannelPosition, kChannelNormal};
    pass.matrices = {"glstate_matrix_mvp"};
    return pass;
}

// A light pass with its point-light variant, blended by the material's "_SrcBlend" and "_DstBlend".
OwnProgramPass LightPass()
{
    OwnProgramPass pass;
    pass.lightMode = "Always";
    pass.text = kLightProgram;
    pass.channels = {kChannelPosition};
    pass.matrices = {"glstate_matrix_mvp"};
    pass.vectors = {"_LightColor"};
    pass.textures = {"_CameraNormalsTexture"};
    pass.variantKeywords = {nullptr, "POINT"};
    pass.depthWrite = false;
    pass.sourceBlendProperty = "_SrcBlend";
    pass.destinationBlendProperty = "_DstBlend";
    return pass;
}

void AddShader(SerializedFileWriter& writer, int64_t localID, StoredShader shader)
{
    writer.AddObject(localID, kStoredShaderClassID, shader);
}

Vector3f CubeCentre(int i)
{
    return Vector3f(static_cast<float>(i % 40) * 1.5f - 29.25f, static_cast<float>(i / 40) * 1.5f - 18.0f, 5.0f);
}
Vector3f LightCentre(int i)
{
    return Vector3f(static_cast<float>(i % 10) * 6.0f - 27.0f, static_cast<float>(i / 10) * 3.6f - 16.2f, 4.5f);
}
// The camera looks down +z as the engine's cameras do: its view turns z around.
Matrix4x4f View()
{
    Matrix4x4f view = Matrix4x4f::kIdentity;
    view.Get(2, 2) = -1.0f;
    return view;
}
Matrix4x4f Projection()
{
    Matrix4x4f projection;
    projection.MakeOrtho(-31.0f, 31.0f, -20.0f, 20.0f, 0.1f, 20.0f);
    return projection;
}

// The nodes' data word points at the shared cube; each draws it with its own world matrix.
void DrawCube(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    const RenderNode& node = nodes.GetNode(nodeIndex);
    Mesh* cube = reinterpret_cast<Mesh*>(node.kindWords[kRenderNodeDataKindWord]);
    DrawMeshWithWorldMatrix(channels, *cube, node.block.worldMatrix, 0, 0);
}

// The bench camera, current while a benchmark runs, so that the pool sizes the targets by it.
Camera* BenchCamera()
{
    static Camera* camera = MakeRenderBenchCamera();
    return camera;
}
} // namespace

// Xlib's headers last.
#include "Runtime/Camera/Rendering/Testing/GLBenchSurfaces.h"

namespace
{
// The engine's side: the OpenGL device made current, the benchmark's shaders and the light meshes
// read from a resource file the shader writer writes, the cubes as render nodes and sorted objects
// of one render of the bench camera, the camera's target from the pool, and the lights.
class DeferredPassScene
{
public:
    DeferredPassScene() : m_Surfaces(true)
    {
        m_Ready = m_Surfaces.HasDevice() && Start();
    }
    ~DeferredPassScene()
    {
        ShaderPassContext* state = GetDefaultShaderPassContext();
        if (state != nullptr)
            state->stencilStateEnabled = 1;
        for (ActiveLight& light : m_Lights.lights)
            light.lightData->Release();
        ReleaseTargets();
        if (m_CameraTarget != nullptr)
            GetTempRenderTexturePool()->Release(m_CameraTarget);
        if (m_JobTemplate != nullptr)
            m_JobTemplate->Release();
        if (m_Loop != nullptr)
            m_Loop->Release();
        m_LegacyLoop.reset();
        m_RenderLoop.EndFrame();
        if (m_Shared != nullptr)
            m_Shared->Release();
        ReleasePrePassMaterial();
        if (m_Settings != nullptr)
        {
            SetGlobalManager(kGraphicsSettingsSlot, m_PreviousSettings);
            DestroyObjectNow(m_Settings);
        }
        if (m_Mapper != nullptr)
        {
            DestroyObjectNow(GetStencilWriteMaterial());
            ClearBuiltinMaterialCaches();
            SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
            DestroyObjectNow(m_Mapper);
        }
        if (GetCameraManager() != nullptr)
            GetCameraManager()->SetCurrentCamera(nullptr);
        if (m_OwnsRenderManager)
            DestroyRenderManager();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
    }
    DeferredPassScene(const DeferredPassScene&) = delete;
    DeferredPassScene& operator=(const DeferredPassScene&) = delete;

    bool Ready() const { return m_Ready; }
    GfxDeviceGLES& Device() const { return m_Surfaces.Device(); }
    GLBenchSurfaces& Surfaces() { return m_Surfaces; }
    void Finish() const { m_Surfaces.Finish(); }

    // The G-buffer of the cubes; false when the pool gives no target.
    bool DrawGBuffer()
    {
        ReleaseTargets();
        Device().SetViewMatrix(View());
        Device().SetProjectionMatrix(Projection());
        JobToken dependency = {};
        return RenderGBuffer(*m_Loop, m_CameraTarget, m_GBuffer, false, dependency, *m_JobTemplate) == kGBufferTargetCount;
    }
    void DrawDeferredLights()
    {
        RenderDeferredLights(*m_Loop, LightList(), m_CameraTarget, m_GBuffer, kGBufferTargetCount,
                             Vector4f(1, 1, 0, 0), m_Table, false, *m_DeferredLightMaterial, false);
    }
    // The normals-and-specular target of the cubes; false when the pool gives none.
    bool DrawBasePass()
    {
        ReleaseTargets();
        Device().SetViewMatrix(View());
        Device().SetProjectionMatrix(Projection());
        m_Leftovers.clear();
        bool receiversFound = false;
        MinMaxAABB receiverBounds;
        m_NormalsTarget = RenderNormalsSpecularPass(*m_LegacyLoop, m_CameraTarget, m_Table, m_Leftovers, receiversFound,
                                                    receiverBounds);
        return m_NormalsTarget != nullptr && m_Leftovers.empty();
    }
    // The light buffer of the lights over the base pass; false when none was made.
    bool DrawLightBuffer()
    {
        ReleaseLightBuffer();
        m_LightBuffer = RenderLightBuffer(*m_RenderLoop.GetContext(), LightList(), m_CameraTarget, m_NormalsTarget, 0,
                                          Vector4f(1, 1, 0, 0), m_Table, false, 0, 0);
        return m_LightBuffer != nullptr;
    }
    void ReleaseLightBuffer()
    {
        if (m_LightBuffer != nullptr)
            GetTempRenderTexturePool()->Release(m_LightBuffer);
        m_LightBuffer = nullptr;
    }

    GLuint TextureName(RenderTexture* texture) const
    {
        const GLTextureRecord* record = texture != nullptr ? Device().FindTextureRecord(texture->GetTextureID()) : nullptr;
        return record != nullptr ? record->name : 0;
    }
    RenderTexture* GBufferTarget(int index) const { return m_GBuffer[index]; }
    RenderTexture* NormalsTarget() const { return m_NormalsTarget; }
    RenderTexture* LightBuffer() const { return m_LightBuffer; }

private:
    bool Start()
    {
        // The deferred caps derive from the device's, as the player's device selection derives
        // them; without them the "DEFERRED" passes are dropped as the shaders load.
        FinalizeGraphicsCaps(*GetGraphicsCaps());
        if (!GetGraphicsCaps()->hasDeferredShading)
            return false;
        const bool loaded = m_Surfaces.LoadBuiltinResources("/tmp/zanth-deferred-bench-XXXXXX", [](SerializedFileWriter& writer) {
            AddShader(writer, kGBufferShaderLocalID,
                      MakeOwnProgramShader("Bench/GBuffer", {SurfacePass("Deferred", kGBufferProgram)}));
            AddShader(writer, kBasePassShaderLocalID,
                      MakeOwnProgramShader("Bench/PrePassBase", {SurfacePass("PrePassBase", kBasePassProgram)}));
            AddShader(writer, kDeferredLightShaderLocalID, MakeOwnProgramShader("Bench/DeferredLights", {LightPass()}));
            AddShader(writer, kLegacyLightShaderLocalID,
                      MakeOwnProgramShader("Bench/PrePassLighting", {LightPass(), LightPass()}));
            const std::pair<int64_t, Mesh*> meshes[] = {{kIcosphereMeshLocalID, NewLightIcosphereMesh()},
                                                        {kIcosahedronMeshLocalID, NewLightIcosahedronMesh()},
                                                        {kPyramidMeshLocalID, NewLightPyramidMesh()}};
            for (const auto& mesh : meshes)
                if (mesh.second != nullptr)
                {
                    writer.AddObject(mesh.first, g_MeshClassRecord.classID, *mesh.second);
                    DestroyObjectNow(mesh.second);
                }
        });
        Shader* gbuffer = loaded ? m_Surfaces.BuiltinResourceShader(kGBufferShaderLocalID) : nullptr;
        Shader* basePass = loaded ? m_Surfaces.BuiltinResourceShader(kBasePassShaderLocalID) : nullptr;
        Shader* deferredLight = loaded ? m_Surfaces.BuiltinResourceShader(kDeferredLightShaderLocalID) : nullptr;
        Shader* legacyLight = loaded ? m_Surfaces.BuiltinResourceShader(kLegacyLightShaderLocalID) : nullptr;
        Shader* stencilWrite = loaded ? m_Surfaces.BuiltinResourceShader(kStencilWriteShaderLocalID) : nullptr;
        if (gbuffer == nullptr || basePass == nullptr || deferredLight == nullptr || legacyLight == nullptr ||
            stencilWrite == nullptr || m_Surfaces.UploadSampleCube() == nullptr)
            return false;
        m_Surfaces.Pool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }

        // The stencil-write material finds its shader by name; the legacy lighting material comes
        // from the graphics settings.
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Mapper->GetShaders().Add(*stencilWrite);
        ClearBuiltinMaterialCaches();
        m_PreviousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
        m_Settings = static_cast<GraphicsSettings*>(
            Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kGraphicsSettingsSlot, m_Settings);
        m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferred) = BuiltinShaderSettings{legacyLight->GetInstanceID(), 1};
        Material* legacyLightMaterial = UpdatePrePassMaterial();
        if (legacyLightMaterial == nullptr)
            return false;
        // The light buffer's lights multiply into it, as the G-buffer's light target's do.
        legacyLightMaterial->SetFloat(PropertyNameToIndex("_SrcBlend"), 2.0f);
        legacyLightMaterial->SetFloat(PropertyNameToIndex("_DstBlend"), 0.0f);
        m_DeferredLightMaterial = m_Surfaces.MakeMaterial(deferredLight);

        Camera* camera = BenchCamera();
        if (GetCameraManager() == nullptr)
        {
            CreateRenderManager();
            m_OwnsRenderManager = true;
        }
        GetCameraManager()->SetCurrentCamera(camera);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Shared = new (memory) SharedRenderData();
        m_RenderLoop.BeginFrame(*camera, m_Shared);
        RenderLoopContext& context = *m_RenderLoop.GetContext();
        context.worldToCamera = View();
        // The benchmark hands every target back to the pool itself, run by run.
        context.loop = nullptr;
        RenderNodeQueue& queue = m_Shared->queues[0];
        Material* gbufferMaterial = m_Surfaces.MakeMaterial(gbuffer);
        m_Surfaces.AddCubeNodes(queue, kCubes, *gbufferMaterial, &CubeCentre, &DrawCube, false);
        m_GBufferObjects = MakeObjects(*gbuffer, *gbufferMaterial);
        m_BaseObjects = MakeObjects(*basePass, *gbufferMaterial);
        FillLayerStencilTable(0, m_Table);

        void* loopMemory = MallocWithLabel(sizeof(DeferredShadingLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Loop = new (loopMemory) DeferredShadingLoop(context);
        m_Loop->objects.assign(m_GBufferObjects.begin(), m_GBufferObjects.end());
        m_Loop->objectFlags.resize(m_Loop->objects.size(), kDeferredObjectInShadowRange);
        m_Loop->leftovers = &m_Leftovers;
        m_Loop->layerStencilTable = m_Table;
        for (int i = 0; i < kCubes; ++i)
            m_Loop->order.push_back(i);
        void* jobMemory = MallocWithLabel(sizeof(GBufferJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_JobTemplate = new (jobMemory) GBufferJobData(*GetDefaultShaderPassContext(), context);

        m_LegacyLoop = std::make_unique<LegacyDeferredLoopState>();
        m_LegacyLoop->context = &context;
        m_LegacyLoop->objects = &m_BaseObjects;
        m_LegacyLoop->shadowDistance = 100.0f;
        for (int i = 0; i < kCubes; ++i)
            m_LegacyLoop->order.push_back(i);

        m_CameraTarget = GetTempRenderTexturePool()->Get(kTargetWidth, kTargetHeight, kDepth24, kFormatARGB32, 0, 0, 0, 1);
        if (m_CameraTarget == nullptr || !m_CameraTarget->Create())
            return false;
        for (int i = 0; i < kLights; ++i)
            AddLight(LightCentre(i));
        // As the loops run their passes: the passes hand over only their stencil references.
        GetDefaultShaderPassContext()->stencilStateEnabled = 0;
        return true;
    }

    // The cubes' sorted objects, one per node in node order. The nodes hold the G-buffer material;
    // neither shader has properties, so the base pass's objects draw with it as well.
    static dynamic_array<RenderObject> MakeObjects(Shader& shader, Material& material)
    {
        dynamic_array<RenderObject> objects(kMemTempAlloc);
        for (int i = 0; i < kCubes; ++i)
        {
            RenderObject object = {};
            object.shader = &shader;
            object.materialSortKey = static_cast<uint32_t>(material.GetInstanceID());
            object.nodeIndex = static_cast<uint32_t>(i);
            object.renderQueue = 2000;
            object.subShaderIndex = -1;
            object.sortingDistance = 5.0f;
            object.negatedViewDepth = 5.0f;
            objects.push_back(object);
        }
        return objects;
    }

    void AddLight(const Vector3f& centre)
    {
        ActiveLight light = {};
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = kLightPoint;
        data->m_Range = kLightRange;
        data->m_Color = ColorRGBA(1.0f, 0.9f, 0.8f, 1.0f);
        data->m_Intensity = 1.0f;
        data->m_BakedIndex = -1;
        data->m_Cookie = 0;
        data->m_Shadows.m_Type = 0;
        data->m_LightToWorld.MakeTranslation(centre);
        Matrix4x4f::InvertAffine(data->m_LightToWorld, data->m_WorldToLight);
        Light::UpdateDerivedData(*data);
        light.lightData = data;
        light.shadowCullIndex = -1;
        light.isVisible = true;
        light.cullingMask = 0xFFFFFFFFu;
        light.type = kLightPoint;
        light.position = centre;
        light.range = kLightRange;
        light.fade = 1.0f;
        // Small on screen: the coarse sphere.
        light.screenRects[0] = Rectf(0.0f, 0.0f, 0.1f, 0.15f);
        m_Lights.lights.push_back(light);
        ++m_Lights.pointCount;
    }

    PrePassLightList LightList() const
    {
        PrePassLightList list;
        for (const ActiveLight& light : m_Lights.lights)
            list.entries.push_back(PrePassLightEntry{&light, nullptr, nullptr});
        return list;
    }

    void ReleaseTargets()
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        for (RenderTexture*& target : m_GBuffer)
        {
            if (target != nullptr)
                pool->Release(target);
            target = nullptr;
        }
        if (m_NormalsTarget != nullptr)
            pool->Release(m_NormalsTarget);
        m_NormalsTarget = nullptr;
        ReleaseLightBuffer();
    }

    GLBenchSurfaces m_Surfaces;
    bool m_Ready = false;
    bool m_OwnsPassContext = false;
    bool m_OwnsRenderManager = false;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Material* m_DeferredLightMaterial = nullptr;
    SharedRenderData* m_Shared = nullptr;
    RenderLoop m_RenderLoop;
    dynamic_array<RenderObject> m_GBufferObjects{kMemTempAlloc};
    dynamic_array<RenderObject> m_BaseObjects{kMemTempAlloc};
    dynamic_array<RenderObject> m_Leftovers{kMemTempAlloc};
    LayerStencilTable m_Table = {};
    DeferredShadingLoop* m_Loop = nullptr;
    GBufferJobData* m_JobTemplate = nullptr;
    std::unique_ptr<LegacyDeferredLoopState> m_LegacyLoop;
    RenderTexture* m_CameraTarget = nullptr;
    RenderTexture* m_GBuffer[kGBufferTargetCount] = {};
    RenderTexture* m_NormalsTarget = nullptr;
    RenderTexture* m_LightBuffer = nullptr;
    ActiveLights m_Lights;
};
} // namespace

namespace
{
// Texels of a width x height colour texture that some light changed: neither the cleared 0 nor the
// value most texels of the drawn surfaces hold (the colour no light reached).
double LitTexels(const GLEntryPoints& gl, GLuint texture, int width, int height)
{
    std::vector<uint32_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, format == GL_RGB10_A2 ? GL_UNSIGNED_INT_2_10_10_10_REV : GL_UNSIGNED_BYTE,
                  texels.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    std::unordered_map<uint32_t, size_t> counts;
    for (uint32_t texel : texels)
        if (texel != 0)
            ++counts[texel];
    size_t unlit = 0;
    size_t drawn = 0;
    for (const auto& count : counts)
    {
        unlit = std::max(unlit, count.second);
        drawn += count.second;
    }
    return static_cast<double>(drawn - unlit);
}

// The anchors' side: the same cubes and sphere as the engine's meshes hold them, the same programs
// linked straight from the GLSL, the cubes' and lights' matrices, and the framebuffers of each pair.
class RawGLDeferredScene
{
public:
    explicit RawGLDeferredScene(GLBenchSurfaces& surfaces)
        : m_Surfaces(surfaces), m_GL(surfaces.Device().GetStateCache().gl), m_Cube(m_GL, NewSampleCube()),
          m_Sphere(m_GL, NewLightIcosahedronMesh())
    {
        const GLEntryPoints& gl = m_GL;
        m_GBufferProgram = LinkRawGLProgram(gl, kGBufferProgram);
        m_BasePassProgram = LinkRawGLProgram(gl, kBasePassProgram);
        m_LightProgram = LinkRawGLProgram(gl, kLightProgram);
        m_PlaceOnlyProgram = LinkRawGLProgram(gl, kPlaceOnlyProgram);
        if (m_LightProgram != 0)
        {
            m_LightColorLocation = gl.glGetUniformLocation(m_LightProgram, "_LightColor");
            gl.glUseProgram(m_LightProgram);
            gl.glUniform1i(gl.glGetUniformLocation(m_LightProgram, "_CameraNormalsTexture"), 0);
        }
        Matrix4x4f projection;
        MultiplyMatrices4x4(Projection(), View(), projection);
        for (int i = 0; i < kCubes; ++i)
        {
            Matrix4x4f world;
            world.MakeTranslation(CubeCentre(i));
            MultiplyMatrices4x4(projection, world, m_CubeMatrices.emplace_back());
        }
        for (int i = 0; i < kLights; ++i)
        {
            const Vector3f centre = LightCentre(i);
            Matrix4x4f world = Matrix4x4f::kIdentity;
            world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = kLightRange;
            world.Get(0, 3) = centre.x;
            world.Get(1, 3) = centre.y;
            world.Get(2, 3) = centre.z;
            MultiplyMatrices4x4(projection, world, m_LightMatrices.emplace_back());
        }
    }
    ~RawGLDeferredScene()
    {
        const GLEntryPoints& gl = m_GL;
        gl.glUseProgram(0);
        for (GLuint program : {m_GBufferProgram, m_BasePassProgram, m_LightProgram, m_PlaceOnlyProgram})
            if (program != 0)
                gl.glDeleteProgram(program);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_LightFramebuffer != 0)
            gl.glDeleteFramebuffers(1, &m_LightFramebuffer);
        if (m_LightBuffer != 0)
            gl.glDeleteTextures(1, &m_LightBuffer);
        // The raw calls went around the device's state cache.
        m_Surfaces.Device().HandleInvalidState();
    }
    RawGLDeferredScene(const RawGLDeferredScene&) = delete;
    RawGLDeferredScene& operator=(const RawGLDeferredScene&) = delete;

    bool Ready() const
    {
        return m_Cube.Ready() && m_Sphere.Ready() && m_GBufferProgram != 0 && m_BasePassProgram != 0 &&
               m_LightProgram != 0 && m_PlaceOnlyProgram != 0;
    }
    const GLEntryPoints& GL() const { return m_GL; }

    // The cleared targets, then the cubes with the program under the objects' stencil state.
    void DrawCubes(const RawGLTargets& targets, bool gbuffer) const
    {
        const GLEntryPoints& gl = m_GL;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, targets.Framebuffer());
        gl.glViewport(0, 0, targets.Width(), targets.Height());
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        gl.glStencilMask(0xFF);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClearDepth(1.0);
        gl.glClearStencil(0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDisable(GL_BLEND);
        gl.glEnable(GL_CULL_FACE);
        gl.glFrontFace(GL_CW);
        gl.glCullFace(GL_BACK);
        gl.glEnable(GL_STENCIL_TEST);
        gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, kObjectStencilRef, 0xFF);
        gl.glStencilOpSeparate(GL_FRONT_AND_BACK, GL_KEEP, GL_KEEP, GL_REPLACE);
        gl.glStencilMask(0xEF);
        const GLuint program = gbuffer ? m_GBufferProgram : m_BasePassProgram;
        gl.glUseProgram(program);
        const GLint mvp = gl.glGetUniformLocation(program, "hlslcc_mtx4x4glstate_matrix_mvp");
        m_Cube.Bind();
        for (const Matrix4x4f& matrix : m_CubeMatrices)
        {
            gl.glUniform4fv(mvp, 4, matrix.GetPtr());
            m_Cube.Draw();
        }
    }

    // A framebuffer of a light target (the G-buffer's, or an RGBA8 light buffer of this scene's
    // when lightTarget is 0) over the targets' depth and stencil.
    void MakeLightFramebuffer(const RawGLTargets& targets, GLuint lightTarget)
    {
        const GLEntryPoints& gl = m_GL;
        if (lightTarget == 0)
        {
            gl.glGenTextures(1, &m_LightBuffer);
            gl.glBindTexture(GL_TEXTURE_2D, m_LightBuffer);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targets.Width(), targets.Height(), 0, GL_RGBA,
                            GL_UNSIGNED_BYTE, nullptr);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.glBindTexture(GL_TEXTURE_2D, 0);
            lightTarget = m_LightBuffer;
        }
        m_LightTarget = lightTarget;
        m_LightWidth = targets.Width();
        m_LightHeight = targets.Height();
        gl.glGenFramebuffers(1, &m_LightFramebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_LightFramebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, lightTarget, 0);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, targets.Depth());
        gl.glDrawBuffer(GL_COLOR_ATTACHMENT0);
    }
    GLuint LightTarget() const { return m_LightTarget; }

    // Every light into the light framebuffer: the tagging draw, then the light draw over the
    // normals texture; the light buffer cleared white first when asked.
    void DrawLights(GLuint normals, bool clearWhite) const
    {
        const GLEntryPoints& gl = m_GL;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_LightFramebuffer);
        // What the engine's passes leave behind in an interleaved run.
        gl.glViewport(0, 0, m_LightWidth, m_LightHeight);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
        if (clearWhite)
        {
            gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.glClearColor(1, 1, 1, 1);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, normals);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_FALSE);
        gl.glEnable(GL_STENCIL_TEST);
        gl.glStencilMask(kInsideVolumeBit);
        gl.glFrontFace(GL_CW);
        gl.glCullFace(GL_BACK);
        const GLint placeMvp = gl.glGetUniformLocation(m_PlaceOnlyProgram, "hlslcc_mtx4x4glstate_matrix_mvp");
        const GLint lightMvp = gl.glGetUniformLocation(m_LightProgram, "hlslcc_mtx4x4glstate_matrix_mvp");
        const float color[4] = {1.0f, 0.9f, 0.8f, 1.0f};
        m_Sphere.Bind();
        for (const Matrix4x4f& matrix : m_LightMatrices)
        {
            gl.glUseProgram(m_PlaceOnlyProgram);
            gl.glUniform4fv(placeMvp, 4, matrix.GetPtr());
            gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            gl.glDisable(GL_BLEND);
            gl.glDisable(GL_CULL_FACE);
            gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, kObjectStencilRef, 0xFF);
            gl.glStencilOpSeparate(GL_FRONT_AND_BACK, GL_KEEP, GL_INVERT, GL_KEEP);
            m_Sphere.Draw();

            gl.glUseProgram(m_LightProgram);
            gl.glUniform4fv(lightMvp, 4, matrix.GetPtr());
            gl.glUniform4fv(m_LightColorLocation, 1, color);
            gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl.glEnable(GL_BLEND);
            gl.glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO);
            gl.glEnable(GL_CULL_FACE);
            gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_EQUAL, kLightStencilRef, kLightStencilReadMask);
            gl.glStencilOpSeparate(GL_FRONT_AND_BACK, GL_ZERO, GL_ZERO, GL_ZERO);
            m_Sphere.Draw();
        }
    }

private:
    GLBenchSurfaces& m_Surfaces;
    const GLEntryPoints& m_GL;
    RawGLMesh m_Cube;
    RawGLMesh m_Sphere;
    GLuint m_GBufferProgram = 0;
    GLuint m_BasePassProgram = 0;
    GLuint m_LightProgram = 0;
    GLuint m_PlaceOnlyProgram = 0;
    GLint m_LightColorLocation = -1;
    std::vector<Matrix4x4f> m_CubeMatrices;
    std::vector<Matrix4x4f> m_LightMatrices;
    GLuint m_LightFramebuffer = 0;
    GLuint m_LightBuffer = 0;
    GLuint m_LightTarget = 0;
    int m_LightWidth = 0;
    int m_LightHeight = 0;
};

// The G-buffer's formats on this device: targets 2 and 3 take ten-bit channels.
std::vector<GLenum> GBufferFormats()
{
    return {GL_RGBA8, GL_RGBA8, GL_RGB10_A2, GL_RGB10_A2};
}

// A raw-GL anchor's scene and its targets of the given formats on the benchmark's surfaces.
struct RawGLPass
{
    RawGLPass(GLBenchSurfaces& surfaces, std::vector<GLenum> formats)
        : scene(surfaces), targets(scene.GL(), kTargetWidth, kTargetHeight, std::move(formats))
    {
    }
    // False, the benchmark skipped, when the programs, meshes or framebuffer could not be made.
    bool ReadyOr(benchmark::State& state) const
    {
        if (scene.Ready() && targets.Complete())
            return true;
        state.SkipWithError("the programs, meshes or framebuffer could not be made");
        return false;
    }

    RawGLDeferredScene scene;
    RawGLTargets targets;
};

// As every separate run here: one pass before the timed ones, so that neither side's program links
// nor the driver's first state variants are measured; a pass that draws nothing ends the run with
// the reason.
template<class Pass, class Finish>
void TimeEachPass(benchmark::State& state, Pass pass, Finish finish, const char* failure = "")
{
    pass();
    finish();
    for (auto _ : state)
    {
        if (!pass())
        {
            state.SkipWithError(failure);
            break;
        }
        finish();
    }
}

void BM_RenderGBuffer_ThousandCubes_GL(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    TimeEachPass(state, [&] { return scene.DrawGBuffer(); },
                 [&] { scene.Finish(); }, "the pool gave no G-buffer target");
    const GLEntryPoints& gl = scene.Device().GetStateCache().gl;
    RenderTexture* albedo = scene.GBufferTarget(0);
    if (albedo != nullptr)
    {
        state.counters["width"] = albedo->GetDataWidth();
        state.counters["coveredTexels"] =
            ChangedColorTexels(gl, scene.TextureName(albedo), albedo->GetDataWidth(), albedo->GetDataHeight(), 0);
    }
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderGBuffer_ThousandCubes_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGL_ThousandCubesIntoFourTargets(benchmark::State& state)
{
    GLBenchSurfaces surfaces(true);
    if (!surfaces.HasDevice())
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    RawGLPass raw(surfaces, GBufferFormats());
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    TimeEachPass(state, [&] { anchor.DrawCubes(targets, true); return true; }, [&] { surfaces.Finish(); });
    state.counters["width"] = kTargetWidth;
    state.counters["coveredTexels"] = ChangedColorTexels(anchor.GL(), targets.Color(0), kTargetWidth, kTargetHeight, 0);
}
BENCHMARK(BM_RawGL_ThousandCubesIntoFourTargets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderDeferredLights_HundredPointLights_GL(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready() || !scene.DrawGBuffer())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    TimeEachPass(state, [&] { scene.DrawDeferredLights(); return true; }, [&] { scene.Finish(); });
    RenderTexture* light = scene.GBufferTarget(3);
    state.counters["litTexels"] = LitTexels(scene.Device().GetStateCache().gl, scene.TextureName(light),
                                            light->GetDataWidth(), light->GetDataHeight());
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderDeferredLights_HundredPointLights_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGL_HundredLightSpheresIntoLightTarget(benchmark::State& state)
{
    GLBenchSurfaces surfaces(true);
    if (!surfaces.HasDevice())
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    RawGLPass raw(surfaces, GBufferFormats());
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    anchor.DrawCubes(targets, true);
    anchor.MakeLightFramebuffer(targets, targets.Color(3));
    TimeEachPass(state, [&] { anchor.DrawLights(targets.Color(2), false); return true; }, [&] { surfaces.Finish(); });
    state.counters["litTexels"] = LitTexels(anchor.GL(), anchor.LightTarget(), kTargetWidth, kTargetHeight);
}
BENCHMARK(BM_RawGL_HundredLightSpheresIntoLightTarget)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderNormalsSpecularPass_ThousandCubes_GL(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    TimeEachPass(state, [&] { return scene.DrawBasePass(); },
                 [&] { scene.Finish(); }, "the pool gave no normals target, or cubes were left over");
    RenderTexture* normals = scene.NormalsTarget();
    if (normals != nullptr)
        state.counters["coveredTexels"] = ChangedColorTexels(scene.Device().GetStateCache().gl, scene.TextureName(normals),
                                                             normals->GetDataWidth(), normals->GetDataHeight(), 0);
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderNormalsSpecularPass_ThousandCubes_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGL_ThousandCubesIntoNormalsTarget(benchmark::State& state)
{
    GLBenchSurfaces surfaces(true);
    if (!surfaces.HasDevice())
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    RawGLPass raw(surfaces, {GL_RGBA8});
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    TimeEachPass(state, [&] { anchor.DrawCubes(targets, false); return true; }, [&] { surfaces.Finish(); });
    state.counters["coveredTexels"] = ChangedColorTexels(anchor.GL(), targets.Color(0), kTargetWidth, kTargetHeight, 0);
}
BENCHMARK(BM_RawGL_ThousandCubesIntoNormalsTarget)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderLightBuffer_HundredPointLights_GL(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready() || !scene.DrawBasePass())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    TimeEachPass(state, [&] { return scene.DrawLightBuffer(); },
                 [&] { scene.Finish(); }, "the pool gave no light buffer");
    RenderTexture* buffer = scene.LightBuffer();
    if (buffer != nullptr)
        state.counters["litTexels"] =
            ChangedColorTexels(scene.Device().GetStateCache().gl, scene.TextureName(buffer), buffer->GetDataWidth(),
                               buffer->GetDataHeight(), 0xFFFFFFFFu);
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderLightBuffer_HundredPointLights_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGL_HundredLightSpheresIntoLightBuffer(benchmark::State& state)
{
    GLBenchSurfaces surfaces(true);
    if (!surfaces.HasDevice())
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    RawGLPass raw(surfaces, {GL_RGBA8});
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    anchor.DrawCubes(targets, false);
    anchor.MakeLightFramebuffer(targets, 0);
    TimeEachPass(state, [&] { anchor.DrawLights(targets.Color(0), true); return true; }, [&] { surfaces.Finish(); });
    state.counters["litTexels"] =
        ChangedColorTexels(anchor.GL(), anchor.LightTarget(), kTargetWidth, kTargetHeight, 0xFFFFFFFFu);
}
BENCHMARK(BM_RawGL_HundredLightSpheresIntoLightBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pairs interleaved: each engine pass beside its anchor's on one device.
void BM_RenderGBufferBesideRawGL_ThousandCubes(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    RawGLPass raw(scene.Surfaces(), GBufferFormats());
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    scene.Device().HandleInvalidState();
    RunBesideAnchor(
        state, scene.Device(), "the pool gave no G-buffer target",
        [&] {
            const bool drawn = scene.DrawGBuffer();
            scene.Finish();
            return drawn;
        },
        [&] {
            anchor.DrawCubes(targets, true);
            scene.Finish();
        });
    const GLEntryPoints& gl = scene.Device().GetStateCache().gl;
    RenderTexture* albedo = scene.GBufferTarget(0);
    if (albedo != nullptr)
        state.counters["coveredTexels"] =
            ChangedColorTexels(gl, scene.TextureName(albedo), albedo->GetDataWidth(), albedo->GetDataHeight(), 0);
    state.counters["rawGLCoveredTexels"] = ChangedColorTexels(gl, targets.Color(0), kTargetWidth, kTargetHeight, 0);
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderGBufferBesideRawGL_ThousandCubes)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_RenderDeferredLightsBesideRawGL_HundredPointLights(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready() || !scene.DrawGBuffer())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    RawGLPass raw(scene.Surfaces(), GBufferFormats());
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    anchor.DrawCubes(targets, true);
    anchor.MakeLightFramebuffer(targets, targets.Color(3));
    scene.Finish();
    scene.Device().HandleInvalidState();
    RunBesideAnchor(
        state, scene.Device(), "",
        [&] {
            scene.DrawDeferredLights();
            scene.Finish();
            return true;
        },
        [&] {
            anchor.DrawLights(targets.Color(2), false);
            scene.Finish();
        });
    const GLEntryPoints& gl = scene.Device().GetStateCache().gl;
    RenderTexture* light = scene.GBufferTarget(3);
    state.counters["litTexels"] =
        LitTexels(gl, scene.TextureName(light), light->GetDataWidth(), light->GetDataHeight());
    state.counters["rawGLLitTexels"] = LitTexels(gl, anchor.LightTarget(), kTargetWidth, kTargetHeight);
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderDeferredLightsBesideRawGL_HundredPointLights)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

void BM_RenderNormalsSpecularPassBesideRawGL_ThousandCubes(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    RawGLPass raw(scene.Surfaces(), {GL_RGBA8});
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    scene.Device().HandleInvalidState();
    RunBesideAnchor(
        state, scene.Device(), "the pool gave no normals target, or cubes were left over",
        [&] {
            const bool drawn = scene.DrawBasePass();
            scene.Finish();
            return drawn;
        },
        [&] {
            anchor.DrawCubes(targets, false);
            scene.Finish();
        });
    const GLEntryPoints& gl = scene.Device().GetStateCache().gl;
    RenderTexture* normals = scene.NormalsTarget();
    if (normals != nullptr)
        state.counters["coveredTexels"] =
            ChangedColorTexels(gl, scene.TextureName(normals), normals->GetDataWidth(), normals->GetDataHeight(), 0);
    state.counters["rawGLCoveredTexels"] = ChangedColorTexels(gl, targets.Color(0), kTargetWidth, kTargetHeight, 0);
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderNormalsSpecularPassBesideRawGL_ThousandCubes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

void BM_RenderLightBufferBesideRawGL_HundredPointLights(benchmark::State& state)
{
    DeferredPassScene scene;
    if (!scene.Ready() || !scene.DrawBasePass())
    {
        state.SkipWithError("no GL device on a private X server, or the scene could not be set up");
        return;
    }
    RawGLPass raw(scene.Surfaces(), {GL_RGBA8});
    if (!raw.ReadyOr(state))
        return;
    RawGLDeferredScene& anchor = raw.scene;
    RawGLTargets& targets = raw.targets;
    anchor.DrawCubes(targets, false);
    anchor.MakeLightFramebuffer(targets, 0);
    scene.Finish();
    scene.Device().HandleInvalidState();
    RunBesideAnchor(
        state, scene.Device(), "the pool gave no light buffer",
        [&] {
            const bool drawn = scene.DrawLightBuffer();
            scene.Finish();
            return drawn;
        },
        [&] {
            anchor.DrawLights(targets.Color(0), true);
            scene.Finish();
        });
    const GLEntryPoints& gl = scene.Device().GetStateCache().gl;
    RenderTexture* buffer = scene.LightBuffer();
    if (buffer != nullptr)
        state.counters["litTexels"] = ChangedColorTexels(gl, scene.TextureName(buffer), buffer->GetDataWidth(),
                                                         buffer->GetDataHeight(), 0xFFFFFFFFu);
    state.counters["rawGLLitTexels"] =
        ChangedColorTexels(gl, anchor.LightTarget(), kTargetWidth, kTargetHeight, 0xFFFFFFFFu);
    scene.Device().HandleInvalidState();
}
BENCHMARK(BM_RenderLightBufferBesideRawGL_HundredPointLights)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
} // namespace
