// The forward loop over hand-made render nodes on a recording device: the sample frame's one lit
// draw (which variant was bound with which light values), the vertex-lit path drawing nothing from a
// shader without vertex passes, additional pixel lights drawn once each under their scissor, the two
// sort orders and the job count rules; and the render's split of the main queue into opaque and
// transparent objects.
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"
#include "Tools/SampleMeshes/SampleCube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

enum
{
    kLightPositionSlot = 34,
    kLightColorSlot = 35,
};

// What the node callbacks drew: "draw N", and the first reflection probe's decode values and the
// first SH vector each draw saw on the device.
std::vector<std::string> g_ForwardDraws;
std::vector<std::pair<int, Vector4f>> g_ForwardDrawProbeDecodes;
std::vector<std::pair<int, Vector4f>> g_ForwardDrawSH;
// The per-object values each draw saw: the LOD fade, the lightmap scale-offset and the handedness.
struct ForwardDrawValues
{
    int node;
    Vector4f lodFade;
    Vector4f lightmapST;
    float handedness;
};
std::vector<ForwardDrawValues> g_ForwardDrawValues;

void RecordForwardDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    GfxDevice& device = *GetGfxDevice();
    g_ForwardDraws.push_back("draw " + std::to_string(nodeIndex));
    g_ForwardDrawProbeDecodes.emplace_back(nodeIndex, device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR));
    g_ForwardDrawSH.emplace_back(nodeIndex, device.GetBuiltinVector(kBuiltinVectorSHAr));
    g_ForwardDrawValues.push_back(ForwardDrawValues{nodeIndex, device.GetBuiltinVector(kBuiltinVectorLODFade),
                                                    device.GetBuiltinVector(kBuiltinVectorLightmapST),
                                                    device.GetBuiltinVector(kBuiltinVectorWorldTransformParams).w});
}

// A run of nodes drawn together: "batch" and their indices.
void RecordForwardBatch(RenderNodeQueue&, const RenderNodeBatch& batch, const uint32_t*)
{
    std::string text = "batch";
    for (int i = 0; i < batch.count; ++i)
        text += (i == 0 ? " " : ",") + std::to_string(batch.entries[i].nodeIndex);
    g_ForwardDraws.push_back(text);
}

void RecordOtherForwardBatch(RenderNodeQueue&, const RenderNodeBatch& batch, const uint32_t*)
{
    std::string text = "other";
    for (int i = 0; i < batch.count; ++i)
        text += (i == 0 ? " " : ",") + std::to_string(batch.entries[i].nodeIndex);
    g_ForwardDraws.push_back(text);
}

// Each main-thread bind with the bound vertex variant's keywords and the light values set then; each
// scissor set.
class ForwardRecordingDevice : public RecordingPassDevice
{
public:
    struct Bind
    {
        std::string pass;
        bool directional;
        bool vertexLights;
        bool shadows;
        Matrix4x4f worldToShadow;
        Vector4f lightPosition;
        Vector4f lightColor;
        // The vertex stage's code, which names the pass.
        std::string code;
    };

    void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* a,
                              const ShaderPropertySheet* b) override
    {
        RecordingPassDevice::SetShadersMainThread(programs, a, b);
        const ShaderSubProgram* vertex = programs.subPrograms[1];
        Bind bind;
        // Only the additional pass has variants with "POINT".
        bind.pass = vertex == nullptr ? "" : vertex->GetKeywords().IsEnabled(kKeywordPoint) ? "add" : "base";
        bind.directional = vertex != nullptr && vertex->GetKeywords().IsEnabled(kKeywordDirectional);
        bind.vertexLights = vertex != nullptr && vertex->GetKeywords().IsEnabled(kKeywordVertexLightOn);
        bind.shadows = vertex != nullptr && vertex->GetKeywords().IsEnabled(kKeywordShadowsDepth);
        bind.worldToShadow = GetBuiltinMatrix(kBuiltinMatrixWorldToShadowFirst);
        bind.lightPosition = GetBuiltinVector(kLightPositionSlot);
        bind.lightColor = GetBuiltinVector(kLightColorSlot);
        if (vertex != nullptr)
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = programCode.find(vertex->GetGpuProgram());
            if (found != programCode.end())
                bind.code = found->second;
        }
        binds.push_back(bind);
        g_ForwardDraws.push_back("bind");
    }
    void SetScissorRect(const GfxRectInt& rect) override
    {
        scissors.push_back(rect);
        g_ForwardDraws.push_back("scissor");
    }
    void DisableScissor() override { g_ForwardDraws.push_back("no scissor"); }
    GpuProgram* CreateGpuProgram(int type, const uint8_t* code, size_t size, GpuProgramCreateOutput& output) override
    {
        GpuProgram* program = RecordingPassDevice::CreateGpuProgram(type, code, size, output);
        std::lock_guard<std::mutex> lock(mutex);
        programCode[program] = std::string(reinterpret_cast<const char*>(code), size);
        return program;
    }
    // Command buffers mark where they ran with a clear whose red value names them.
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        RecordingPassDevice::Clear(clearFlags, color, depth, stencil);
        g_ForwardDraws.push_back("clear " + std::to_string(static_cast<int>(color[0])));
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const void* channels) override
    {
        RecordingPassDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        std::vector<DrawBuffersRange> recorded(ranges, ranges + rangeCount);
        bufferDraws.push_back(recorded);
        g_ForwardDraws.push_back("draw buffers");
    }

    std::vector<Bind> binds;
    std::vector<GfxRectInt> scissors;
    std::vector<std::vector<DrawBuffersRange>> bufferDraws;
    // The code each program was made from (the sub-programs let go of theirs).
    std::map<const GpuProgram*, std::string> programCode;
};

// A pass whose vertex and fragment stages have one variant per keyword set.
SerializedPass VariantPass(const char* name, const char* lightMode, std::initializer_list<std::vector<int>> keywordSets)
{
    SerializedPass pass = StoredPass(name, lightMode);
    for (int stage : {1, 2})
    {
        pass.m_Programs[stage].m_SubPrograms.clear();
        for (const std::vector<int>& keywords : keywordSets)
        {
            SerializedSubProgram variant = StoredVariant(name);
            for (int keyword : keywords)
                variant.m_KeywordSet.Enable(keyword);
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
    }
    return pass;
}

class ForwardRenderLoopTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&recording);
        SetRealGfxDevice(&recording);
        InitBuiltinShaderParamRegistry();
        g_ForwardDraws.clear();
        g_ForwardDrawProbeDecodes.clear();
        g_ForwardDrawSH.clear();
        g_ForwardDrawValues.clear();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        camera->SetRenderingPath(kRenderingPathForward);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        loop.BeginFrame(*camera, shared);
        loop.GetContext()->pixelRect = GfxRectInt{0, 0, 640, 480};
        cullData = {};
        cullData.Init();
    }
    void TearDown() override
    {
        loop.EndFrame();
        shared->activeLights.ReleaseLights();
        shared->Release();
        cullData.Release();
        if (m_Cube != nullptr)
            DestroyObjectNow(m_Cube);
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        DestroyObjectNow(camera);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        ParsedShaderFixture::TearDown();
    }

    Shader* LitShader()
    {
        return LoadShader("Lit", {StoredSubShader({VariantPass("base", "FORWARDBASE",
                                                               {{}, {kKeywordDirectional},
                                                                {kKeywordDirectional, kKeywordVertexLightOn}}),
                                                   VariantPass("add", "FORWARDADD", {{kKeywordPoint}})})});
    }

    // A node of a new material of the shader (or of the fixture's material given) with the
    // recording draw callback, at the queue given.
    RenderObject AddObject(Shader* shader, int16_t renderQueue = 2000, float distance = 0.0f, Material* ofMaterial = nullptr)
    {
        Material* material = ofMaterial;
        if (material == nullptr)
        {
            material = Material::CreateMaterial(shader, 0);
            m_Materials.push_back(material);
        }
        material->GetProperties();
        // The node holds a reference of its own, as a fill takes it; the queue drops it.
        SharedMaterialData* data = material->GetSharedMaterialData();
        data->AddRef();
        m_NodeMaterials.push_back(RenderNodeMaterial{data, -1});
        RenderNodeQueue& queue = shared->queues[0];
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.block.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.block.lightmapIndex = 0xFFFF;
        node.block.realtimeLightmapIndex = 0xFFFF;
        node.materialCount = 1;
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordForwardDraw);
        RenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.materialSortKey =
            static_cast<uint32_t>(std::find(m_Materials.begin(), m_Materials.end(), material) - m_Materials.begin() + 1);
        object.nodeIndex = static_cast<uint32_t>(index);
        object.renderQueue = renderQueue;
        object.subShaderIndex = -1;
        object.sortingDistance = distance;
        return object;
    }
    // Objects of one new material of the shader, of the default queue and distance. The nodes point
    // at their material slots, so the slots are made room for first.
    dynamic_array<RenderObject> AddObjectsOfOneMaterial(Shader* shader, int count)
    {
        dynamic_array<RenderObject> objects(kMemTempAlloc);
        m_NodeMaterials.reserve(m_NodeMaterials.size() + static_cast<size_t>(count));
        objects.push_back(AddObject(shader));
        Material* material = m_Materials.back();
        for (int i = 1; i < count; ++i)
            objects.push_back(AddObject(shader, 2000, 0.0f, material));
        return objects;
    }
    // The queue's probe context: one probe of the decode values given in the unit box about the
    // origin, and a default binding everywhere of its own values.
    void GiveQueueOneProbe(const Vector4f& probeDecode, const Vector4f& defaultDecode)
    {
        ReflectionProbeContext probes;
        probes.m_DefaultBinding.probe0Box = AABB(Vector3f(0, 0, 0), Vector3f(INFINITY, INFINITY, INFINITY));
        probes.m_DefaultBinding.probe0HDRDecode = defaultDecode;
        probes.m_DefaultBinding.probe1HDRDecode = defaultDecode;
        probes.m_CubeBoxes.push_back(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        probes.m_CubeRecords.push_back(ReflectionProbeCubeRecord{0x51, probeDecode, Vector3f(0, 0, 0), 0.0f, 1});
        shared->queues[0].CopyReflectionProbeContext(probes);
    }
    // The node materials live in the fixture; pointers are taken once every node is added.
    void LinkMaterials()
    {
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = &m_NodeMaterials[static_cast<size_t>(i)];
    }

    // The sample scene's sun: directional, white, intensity 1, turned 60 degrees about y.
    ActiveLight& AddLight(int32_t type, int32_t renderMode, const Quaternionf& rotation, const Vector3f& position)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = type;
        data->m_RenderMode = renderMode;
        data->m_Color = ColorRGBA(1, 1, 1, 1);
        data->m_Intensity = 1.0f;
        Matrix4x4f rotationMatrix;
        QuaternionToMatrix4x4(rotation, rotationMatrix);
        Matrix4x4f translation;
        translation.MakeTranslation(position);
        MultiplyMatrices4x4(translation, rotationMatrix, data->m_LightToWorld);
        Matrix4x4f::InvertAffine(data->m_LightToWorld, data->m_WorldToLight);
        Light::UpdateDerivedData(*data);
        ActiveLight record;
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.lightData = data;
        record.type = type;
        record.renderMode = renderMode;
        record.cullingMask = 0xFFFFFFFFu;
        record.fade = 1.0f;
        record.screenRects[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        shared->activeLights.lights.push_back(record);
        return shared->activeLights.lights.back();
    }
    void AddSun()
    {
        AddLight(kLightDirectional, kLightRenderModeAuto, Quaternionf(0.0f, 0.5f, 0.0f, 0.8660254f), Vector3f(0, 0, 0));
        shared->activeLights.hasMainLight = true;
        shared->activeLights.directionalCount = 1;
    }

    void Render(const dynamic_array<RenderObject>& objects, bool opaque = true)
    {
        LinkMaterials();
        RenderForward(*loop.GetContext(), objects, cullData, opaque, false, false, 0);
    }
    // One frame of the first objects, as many as distances, at those distances: its draws without
    // the binds.
    std::vector<std::string> DrawsAt(dynamic_array<RenderObject>& objects, const std::vector<float>& distances)
    {
        for (size_t i = 0; i < distances.size(); ++i)
            objects[i].sortingDistance = distances[i];
        objects.resize_uninitialized(distances.size());
        g_ForwardDraws.clear();
        Render(objects);
        std::vector<std::string> drawn;
        for (const std::string& call : g_ForwardDraws)
            if (call != "bind")
                drawn.push_back(call);
        return drawn;
    }

    ForwardRecordingDevice recording;
    Camera* camera = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop loop;
    CameraCullData cullData;
    std::vector<Material*> m_Materials;
    std::vector<RenderNodeMaterial> m_NodeMaterials;
    bool m_OwnsPassContext = false;
    // The sample cube and its render data, alive until the frame's nodes are gone.
    Mesh* m_Cube = nullptr;
    std::unique_ptr<MeshRenderData> m_CubeData;
};

// A headset that keeps the stereo settings of each opaque-pass notice, and marks it among the draws.
class NoticeRecordingVR : public VRDeviceInterface
{
public:
    struct Notice
    {
        int32_t targetEye;
        float separation;
        float convergence;
        bool mirror;
    };
    void InvalidateEyeTextures() override {}
    void NotifyOpaquePass(int32_t targetEye, float separation, float convergence, bool mirror) override
    {
        notices.push_back(Notice{targetEye, separation, convergence, mirror});
        g_ForwardDraws.push_back("vr");
    }
    std::vector<Notice> notices;
};

TEST_F(ForwardRenderLoopTest, TheSampleFrameAppliesTheBasePassOnceWithTheSunAndDrawsOnce)
{
    Shader* shader = LitShader();
    AddSun();
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(1);
    objects.push_back(AddObject(shader));
    Render(objects);

    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"bind", "draw 0"}));
    ASSERT_EQ(recording.binds.size(), 1u);
    const ForwardRecordingDevice::Bind& bind = recording.binds[0];
    EXPECT_EQ(bind.pass, "base");
    EXPECT_TRUE(bind.directional);
    EXPECT_FALSE(bind.vertexLights);
    EXPECT_NEAR(bind.lightPosition.x, -0.8660254f, 1e-6f);
    EXPECT_NEAR(bind.lightPosition.y, 0.0f, 1e-6f);
    EXPECT_NEAR(bind.lightPosition.z, -0.5f, 1e-6f);
    EXPECT_EQ(bind.lightPosition.w, 0.0f);
    EXPECT_EQ(bind.lightColor, Vector4f(1, 1, 1, 1));
}

TEST_F(ForwardRenderLoopTest, ANotImportantPointLightBesideTheSampleCubeLightsItsBasePassAsVertexLightZero)
{
    Shader* shader = LitShader();
    AddSun();
    const ActiveLight& point =
        AddLight(kLightPoint, kLightRenderModeNotImportant, Quaternionf(0, 0, 0, 1), Vector3f(2.0f, 0.5f, -1.0f));
    point.lightData->m_Range = 5.0f;
    Light::UpdateDerivedData(*point.lightData);
    shared->activeLights.pointCount = 1;
    PerObjectLightOutput& perObject = shared->perObjectLights;
    perObject.entries.push_back(PerObjectLightEntry{1, 0.5f - 1000.0f});
    perObject.offsets.push_back(static_cast<int32_t>(kPerObjectLightsPresentBit));
    perObject.offsets.push_back(1);
    recording.GetBuiltinVector(kBuiltinVector4LightPosX0) = Vector4f(9, 9, 9, 9);
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(AddObject(shader));
    Render(objects);

    // One base pass: the sun as main light, the point light in the vertex-light variant.
    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"bind", "draw 0"}));
    ASSERT_EQ(recording.binds.size(), 1u);
    EXPECT_TRUE(recording.binds[0].directional);
    EXPECT_TRUE(recording.binds[0].vertexLights);
    EXPECT_EQ(Vector4f(2.0f, 0, 0, 0), recording.GetBuiltinVector(kBuiltinVector4LightPosX0));
    EXPECT_EQ(Vector4f(0.5f, 0, 0, 0), recording.GetBuiltinVector(kBuiltinVector4LightPosY0));
    EXPECT_EQ(Vector4f(-1.0f, 0, 0, 0), recording.GetBuiltinVector(kBuiltinVector4LightPosZ0));
    EXPECT_EQ(Vector4f(1.0f, 1, 1, 1), recording.GetBuiltinVector(kBuiltinVector4LightAtten0));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), recording.GetBuiltinVector(kBuiltinVectorLightColorFirst));
}

// Objects under two suns: the second lights every layer, the first all but layer 3. Each object has
// a material of its own, so each binds its pass with its lights, and they draw in the order they
// are made; each draw's main light and whether the second sun is in its SH are compared with the
// table. The SH of an object that the second sun does not light is the ambient alone.
struct SunLitObject
{
    int32_t layer;
    // The object's list of lights; none at all when the frame has no lists.
    std::vector<int32_t> lights;
    Vector4f lightPosition;
    bool secondInSH;
};
const Vector4f kFirstSunPosition(-0.8660254f, 0.0f, -0.5f, 0.0f);
const Vector4f kSecondSunPosition(0.0f, 0.0f, -1.0f, 0.0f);
const Vector4f kNoLightPosition(0.0f, 0.0f, 0.0f, 0.0f);

class ForwardSunsTest : public ForwardRenderLoopTest
{
protected:
    void RenderUnderTwoSuns(const std::vector<SunLitObject>& table, bool lists, size_t ambientObject)
    {
        Shader* shader = LitShader();
        AddSun();
        AddLight(kLightDirectional, kLightRenderModeAuto, Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0));
        shared->activeLights.directionalCount = 2;
        shared->activeLights.lights[0].cullingMask = ~(1u << 3);
        PerObjectLightOutput& perObject = shared->perObjectLights;
        dynamic_array<RenderObject> objects(kMemTempAlloc);
        m_NodeMaterials.reserve(table.size());
        for (const SunLitObject& entry : table)
        {
            const int index = static_cast<int>(objects.size());
            objects.push_back(AddObject(shader));
            shared->queues[0].GetNode(index).layer = entry.layer;
            const int32_t start = static_cast<int32_t>(perObject.entries.size());
            for (int32_t light : entry.lights)
                perObject.entries.push_back(PerObjectLightEntry{light, 1.0f});
            if (lists)
                perObject.offsets.push_back(start |
                                            (entry.lights.empty() ? 0 : static_cast<int32_t>(kPerObjectLightsPresentBit)));
        }
        if (lists)
            perObject.offsets.push_back(static_cast<int32_t>(perObject.entries.size()));
        Render(objects);

        ASSERT_EQ(recording.binds.size(), table.size());
        ASSERT_EQ(g_ForwardDrawSH.size(), table.size());
        const Vector4f ambient = g_ForwardDrawSH[ambientObject].second;
        for (size_t i = 0; i < table.size(); ++i)
        {
            EXPECT_EQ(g_ForwardDrawSH[i].first, static_cast<int>(i));
            const Vector4f& position = recording.binds[i].lightPosition;
            EXPECT_NEAR(position.x, table[i].lightPosition.x, 1e-6f) << "object " << i;
            EXPECT_NEAR(position.y, table[i].lightPosition.y, 1e-6f) << "object " << i;
            EXPECT_NEAR(position.z, table[i].lightPosition.z, 1e-6f) << "object " << i;
            EXPECT_EQ(position.w, 0.0f) << "object " << i;
            EXPECT_EQ(table[i].secondInSH, !(g_ForwardDrawSH[i].second == ambient)) << "object " << i;
        }
    }
};

// With lists: an object on layer 0 with both suns in its list has the first as its main light and
// the second in its SH, one with the first sun alone has no second; one on layer 3 with the second
// alone has that as its main light; one on layer 0 with an empty list has the first sun alone.
TEST_F(ForwardSunsTest, EachObjectDrawsWithTheSunsOfItsLayerAndItsList)
{
    RenderUnderTwoSuns({{0, {0, 1}, kFirstSunPosition, true},
                        {3, {1}, kSecondSunPosition, false},
                        {0, {0, 1}, kFirstSunPosition, true},
                        {0, {0}, kFirstSunPosition, false},
                        {3, {1}, kSecondSunPosition, false},
                        {0, {}, kFirstSunPosition, false},
                        {0, {0, 1}, kFirstSunPosition, true}},
                       true, 3);
}

// Without lists the main light is the first sun where it lights the layer, and none on layer 3.
TEST_F(ForwardSunsTest, WithoutListsAnObjectOnALayerTheFirstSunDoesNotLightHasNoMainLight)
{
    RenderUnderTwoSuns({{0, {}, kFirstSunPosition, false},
                        {3, {}, kNoLightPosition, false},
                        {0, {}, kFirstSunPosition, false},
                        {3, {}, kNoLightPosition, false}},
                       false, 0);
}

// The queue's copy of the probe context lights the objects: one inside the probe's box draws with
// the probe, one beside it and one without probe usage draw with the default reflection, and after
// another inside the box, one without probe usage draws with the default again.
TEST_F(ForwardRenderLoopTest, ObjectsDrawWithTheProbesOfTheQueuesCopyOfTheProbeContext)
{
    Shader* shader = LitShader();
    AddSun();
    const Vector4f probeDecode(2, 1, 0, 0);
    const Vector4f defaultDecode(1, 1, 0, 0);
    GiveQueueOneProbe(probeDecode, defaultDecode);

    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(5);
    const AABB inside(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB boxes[5] = {inside, AABB(Vector3f(9, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), inside, inside, inside};
    const uint8_t usages[5] = {1, 1, 0, 1, 0};
    for (int i = 0; i < 5; ++i)
    {
        objects.push_back(AddObject(shader));
        RenderNode& node = shared->queues[0].GetNode(i);
        node.block.reflectionProbeUsage = usages[i];
        node.reflectionProbeAnchorIndex = -1;
        node.reflectionProbeSampleBox = boxes[i];
    }
    Render(objects);

    ASSERT_EQ(5u, g_ForwardDrawProbeDecodes.size());
    for (const auto& [node, decode] : g_ForwardDrawProbeDecodes)
        EXPECT_EQ(node == 0 || node == 3 ? probeDecode : defaultDecode, decode) << "node " << node;
}

TEST_F(ForwardRenderLoopTest, TheVertexLitPathDrawsNothingOfAShaderWithoutVertexPasses)
{
    Shader* shader = LitShader();
    AddSun();
    camera->SetRenderingPath(kRenderingPathVertexLit);
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(AddObject(shader));
    Render(objects);
    EXPECT_TRUE(g_ForwardDraws.empty());
    EXPECT_TRUE(recording.binds.empty());
}

TEST_F(ForwardRenderLoopTest, TwoAdditionalPixelLightsDrawTheObjectTwiceMoreEachUnderItsScissor)
{
    Shader* shader = LitShader();
    AddSun();
    const Quaternionf none(0, 0, 0, 1);
    AddLight(kLightPoint, kLightRenderModeImportant, none, Vector3f(1, 0, 0));
    AddLight(kLightPoint, kLightRenderModeImportant, none, Vector3f(-1, 0, 0));
    shared->activeLights.pointCount = 2;
    PerObjectLightOutput& perObject = shared->perObjectLights;
    perObject.entries.push_back(PerObjectLightEntry{1, 2.0f});
    perObject.entries.push_back(PerObjectLightEntry{2, 1.0f});
    perObject.offsets.push_back(static_cast<int32_t>(kPerObjectLightsPresentBit));
    perObject.offsets.push_back(2);
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(AddObject(shader));
    Render(objects);

    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"bind", "draw 0", "scissor", "bind", "draw 0", "no scissor",
                                                         "scissor", "bind", "draw 0", "no scissor"}));
    ASSERT_EQ(recording.binds.size(), 3u);
    EXPECT_EQ(recording.binds[1].pass, "add");
    EXPECT_EQ(recording.binds[2].pass, "add");
    // The two point lights' own positions, w 1.
    EXPECT_EQ(recording.binds[1].lightPosition, Vector4f(1, 0, 0, 1));
    EXPECT_EQ(recording.binds[2].lightPosition, Vector4f(-1, 0, 0, 1));
    // The quarter-inset rectangle of the 640 x 480 view.
    ASSERT_EQ(recording.scissors.size(), 2u);
    EXPECT_EQ(recording.scissors[0].x, 160);
    EXPECT_EQ(recording.scissors[0].y, 120);
    EXPECT_EQ(recording.scissors[0].width, 320);
    EXPECT_EQ(recording.scissors[0].height, 240);
}

// A shadowed sun whose map the camera's cache already holds: the receiver in shadow range binds the
// depth-shadow variant with the cached map's matrix, the object beyond the range binds the plain one,
// whether or not the two share a material, and no second map is made (the light has no culled casters, so a new map could not be started).
TEST_F(ForwardRenderLoopTest, ACachedSunMapShadowsReceiversInShadowRangeOnly)
{
    Object* previousQuality = GetGlobalManagerOrNull(kQualitySettingsSlot);
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::CreateByFactory(&g_QualitySettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(quality, nullptr);
    SetGlobalManager(kQualitySettingsSlot, quality);
    if (quality->GetLevelCount() == 0)
        quality->ResetToDefaults();
    ASSERT_GT(quality->GetLevelCount(), 0);
    quality->SetShadows(2);
    quality->SetShadowDistance(50.0f);
    quality->SetShadowProjection(kShadowProjectionCloseFit);

    Shader* shader = LoadShader("LitShadowed", {StoredSubShader({VariantPass(
                                                   "base", "FORWARDBASE",
                                                   {{kKeywordDirectional}, {kKeywordDirectional, kKeywordShadowsDepth}})})});
    AddSun();
    ActiveLight& sun = shared->activeLights.lights.back();
    sun.shadowCullIndex = 0;
    sun.lightData->m_Shadows.m_Type = kShadowsHard;
    sun.lightData->m_Shadows.m_Strength = 1.0f;
    sun.lightData->m_LightInstanceID = 42;

    cullData.shadowCull = {};
    cullData.shadowCull.useSphere = true;
    cullData.shadowCull.shadowSphere = Sphere(Vector3f(0, 0, 0), 50.0f);
    cullData.shadowCull.shadowSphereSquaredRadius = 2500.0f;
    cullData.shadowCullData = &cullData.shadowCull;

    RenderTexture* map = static_cast<RenderTexture*>(
        Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    map->SetWidth(512);
    map->SetHeight(512);
    ShadowMapCache* cache = ShadowMapCache::Create();
    CachedShadowMap cached = {};
    cached.shadowMap = map;
    cached.worldToShadow[0].MakeTranslation(Vector3f(0.5f, 0.25f, 0.125f));
    cached.cascadeCount = 1;
    cache->Insert(cached, 42);
    loop.GetContext()->shadowCache = cache;

    // Each object of a material of its own, then both of one material, where the one beyond the
    // range sets its pass up again though it repeats the other's in all but the shadows.
    for (const bool oneMaterial : {false, true})
    {
        shared->queues[0].ReleaseNodes();
        m_NodeMaterials.clear();
        m_NodeMaterials.reserve(2);
        recording.binds.clear();
        dynamic_array<RenderObject> objects(kMemTempAlloc);
        objects.push_back(AddObject(shader, 2000, 1.0f));
        objects.push_back(AddObject(shader, 2000, 2.0f, oneMaterial ? m_Materials.back() : nullptr));
        shared->queues[0].GetNode(0).block.receiveShadows = 1;
        shared->queues[0].GetNode(1).block.receiveShadows = 1;
        shared->queues[0].GetNode(1).block.worldAABB = AABB(Vector3f(0, 0, 500), Vector3f(0.5f, 0.5f, 0.5f));
        Render(objects);

        ASSERT_EQ(recording.binds.size(), 2u) << "one material " << oneMaterial;
        const ForwardRecordingDevice::Bind* inside = nullptr;
        const ForwardRecordingDevice::Bind* outside = nullptr;
        for (const ForwardRecordingDevice::Bind& bind : recording.binds)
            (bind.shadows ? inside : outside) = &bind;
        ASSERT_NE(inside, nullptr) << "one material " << oneMaterial;
        ASSERT_NE(outside, nullptr) << "one material " << oneMaterial;
        EXPECT_TRUE(inside->directional);
        EXPECT_EQ(0, std::memcmp(&inside->worldToShadow, &cached.worldToShadow[0], sizeof(Matrix4x4f)));
        EXPECT_EQ(cache->GetCount(), 1u);
        EXPECT_EQ(cache->Find(42)->shadowMap, map);
    }

    loop.GetContext()->shadowCache = nullptr;
    ShadowMapCache::Destroy(cache);
    DestroyObjectNow(map);
    SetGlobalManager(kQualitySettingsSlot, previousQuality);
    DestroyObjectNow(quality);
}

// Opaque: the queue first, then the distance's coarse byte (front to back); transparent: by the camera
// value alone (the view-space depth, smallest, the farthest, first), whatever the queue order.
// Objects of one material whose sorted passes repeat the set-up of the pass before them join its
// batch without one of their own; one that differs in what the set-up compares gets its own and
// draws with its own values. Each difference (a fade, a mirroring, a property sheet, a reflection
// probe, a layer the sun does not light, a real-time lightmap) follows passes that repeat the one
// before: node 13 is lightmapped, which sorts it first, and node 14 has a higher sorting key, which
// sorts it last.
TEST_F(ForwardRenderLoopTest, APassRepeatingTheSetUpBeforeItJoinsItsBatchAndAnyOtherGetsItsOwn)
{
    Shader* shader = LitShader();
    AddSun();
    shared->activeLights.lights[0].cullingMask = ~(1u << 3);
    const Vector4f probeDecode(2, 1, 0, 0);
    const Vector4f defaultDecode(1, 1, 0, 0);
    GiveQueueOneProbe(probeDecode, defaultDecode);
    const int count = 15;
    dynamic_array<RenderObject> objects = AddObjectsOfOneMaterial(shader, count);
    RenderNodeQueue& queue = shared->queues[0];
    for (int i = 0; i < count; ++i)
    {
        queue.GetNode(i).reflectionProbeAnchorIndex = -1;
        queue.GetNode(i).reflectionProbeSampleBox = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    }
    queue.GetNode(2).lodFade = 0.5f;
    queue.GetNode(4).block.transformType = kTransformTypeOddNegativeScale;
    queue.GetNode(7).customPropertiesHash = 7;
    queue.GetNode(9).block.reflectionProbeUsage = 1;
    queue.GetNode(11).layer = 3;
    queue.GetNode(13).block.lightmapIndex = 0;
    queue.GetNode(13).block.lightmapST = Vector4f(2, 2, 0.5f, 0.5f);
    // A real-time lightmap alone leaves the node's lights as they are.
    queue.GetNode(14).block.sortingKey = 1u << 16;
    queue.GetNode(14).block.realtimeLightmapIndex = 1;
    queue.GetNode(14).block.lightmapST = Vector4f(3, 3, 0.25f, 0.25f);
    Render(objects);

    // Nodes 1 and 6 repeat the node before them, and so do 9 and 10 but for the probe binding,
    // which is no part of the pass set-up: they bind nothing. The others differ from the node
    // before them in the state a set-up applies.
    std::vector<std::string> expected;
    for (int node : {13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14})
    {
        if (node != 1 && node != 6 && node != 9 && node != 10)
            expected.push_back("bind");
        expected.push_back("draw " + std::to_string(node));
    }
    EXPECT_EQ(g_ForwardDraws, expected);
    ASSERT_EQ(g_ForwardDrawValues.size(), static_cast<size_t>(count));
    for (const ForwardDrawValues& draw : g_ForwardDrawValues)
    {
        // A fade of 0.5 is (0.5, floor(16 * 0.5) / 16, 0, 0).
        EXPECT_EQ(draw.lodFade, draw.node == 2 ? Vector4f(0.5f, 0.5f, 0, 0) : Vector4f(0, 0, 0, 0)) << "node " << draw.node;
        const Vector4f lightmapST = draw.node == 13   ? Vector4f(2, 2, 0.5f, 0.5f)
                                    : draw.node == 14 ? Vector4f(3, 3, 0.25f, 0.25f)
                                                      : Vector4f(1, 1, 0, 0);
        EXPECT_EQ(draw.lightmapST, lightmapST) << "node " << draw.node;
        EXPECT_EQ(draw.handedness, draw.node == 4 ? -1.0f : 1.0f) << "node " << draw.node;
    }
    ASSERT_EQ(g_ForwardDrawProbeDecodes.size(), static_cast<size_t>(count));
    for (const auto& [node, decode] : g_ForwardDrawProbeDecodes)
        EXPECT_EQ(decode, node == 9 ? probeDecode : defaultDecode) << "node " << node;
    // The sun lights every bind's object but node 11's, on the layer it leaves out (the ninth bind).
    ASSERT_EQ(recording.binds.size(), 11u);
    for (size_t bind = 0; bind < recording.binds.size(); ++bind)
        EXPECT_EQ(recording.binds[bind].lightPosition, bind == 8 ? kNoLightPosition : kFirstSunPosition) << "bind " << bind;
}

// Lightmapped objects of one material and lightmap draw each with its own scale-offset, though
// their passes repeat one set-up; one of a static batch, whose vertices hold their lightmap
// coordinates already, draws with the identity.
TEST_F(ForwardRenderLoopTest, ObjectsOfOneLightmapDrawEachWithItsOwnScaleOffset)
{
    Shader* shader = LitShader();
    AddSun();
    const Vector4f scaleOffsets[] = {Vector4f(2, 2, 0.5f, 0.5f), Vector4f(3, 3, 0.25f, 0.25f), Vector4f(4, 4, 0, 0),
                                     Vector4f(5, 5, 0.125f, 0.125f)};
    const int count = 4;
    dynamic_array<RenderObject> objects = AddObjectsOfOneMaterial(shader, count);
    RenderNodeQueue& queue = shared->queues[0];
    for (int i = 0; i < count; ++i)
    {
        queue.GetNode(i).block.lightmapIndex = 0;
        queue.GetNode(i).block.lightmapST = scaleOffsets[i];
    }
    queue.GetNode(3).block.staticBatchSubMeshCount = 1;
    Render(objects);

    ASSERT_EQ(g_ForwardDrawValues.size(), static_cast<size_t>(count));
    for (const ForwardDrawValues& draw : g_ForwardDrawValues)
        EXPECT_EQ(draw.lightmapST, draw.node == 3 ? Vector4f(1, 1, 0, 0) : scaleOffsets[draw.node]) << "node " << draw.node;
}

// Objects of one material whose nodes may be batched and instanced (batch flags 1 and 2) draw under
// one set-up for the lightmapped ones (each by itself, with its own lightmap scale-offset) and one
// for the others (in one run), whichever kind comes first in the list: a lightmapped or probe-lit
// pass draws without the instancing bit, so a repeating object given the other kind's pass flag
// would draw with other batch flags than the object before it and set its pass up again. The
// objects after the first of each kind repeat its selection (one shader, sub-shader, lightmapping
// and light block).
TEST_F(ForwardRenderLoopTest, RepeatingObjectsDrawWithTheLightmapFlagOfTheirOwnLightmapping)
{
    Shader* shader = LoadShader("Instanced", {StoredSubShader({StoredPass("base", "FORWARDBASE")})});
    AddSun();
    struct Case
    {
        std::vector<bool> lightmapped;
        std::vector<std::string> expected;
    };
    // The lightmapped ones sort first: their lightmap pair is the lower.
    const Case cases[] = {
        {{true, true, true, false, false, false}, {"bind", "draw 0", "draw 1", "draw 2", "bind", "batch 3,4,5"}},
        {{false, false, false, true, true, true}, {"bind", "draw 3", "draw 4", "draw 5", "bind", "batch 0,1,2"}},
    };
    for (const Case& c : cases)
    {
        shared->queues[0].ReleaseNodes();
        m_NodeMaterials.clear();
        g_ForwardDraws.clear();
        const int count = static_cast<int>(c.lightmapped.size());
        dynamic_array<RenderObject> objects = AddObjectsOfOneMaterial(shader, count);
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = shared->queues[0].GetNode(i);
            node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordForwardBatch);
            node.kindWords[kRenderNodeBatchFlagsKindWord] = kBatchKeyAllowsBatching | 2u;
            if (c.lightmapped[static_cast<size_t>(i)])
                node.block.lightmapIndex = 0;
        }
        Render(objects);
        EXPECT_EQ(g_ForwardDraws, c.expected) << "first lightmapped " << c.lightmapped[0];
    }
}

// Two objects of one material and a shader of two passes: the first passes of both, then the second
// passes of both, each pair under one bind of its own pass.
TEST_F(ForwardRenderLoopTest, TheSecondPassesOfObjectsOfOneMaterialBindTheirOwnPass)
{
    Shader* shader = LoadShader("TwoPasses", {StoredSubShader({StoredPass("one", "ALWAYS"), StoredPass("two", "ALWAYS")})});
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(2);
    objects.push_back(AddObject(shader));
    objects.push_back(AddObject(shader, 2000, 0.0f, m_Materials[0]));
    Render(objects);

    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"bind", "draw 0", "draw 1", "bind", "draw 0", "draw 1"}));
    ASSERT_EQ(recording.binds.size(), 2u);
    EXPECT_EQ(recording.binds[0].code, "one stage 1");
    EXPECT_EQ(recording.binds[1].code, "two stage 1");
}

// Objects of one material in two queues with a custom node between them: the custom node draws
// before the later queue's object, which then sets its pass up again.
TEST_F(ForwardRenderLoopTest, ACustomNodeBetweenTwoQueuesOfOneMaterialDrawsBetweenThem)
{
    Shader* shader = LitShader();
    AddSun();
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(2);
    objects.push_back(AddObject(shader, 2000));
    objects.push_back(AddObject(shader, 2100, 0.0f, m_Materials[0]));
    RenderNodeQueue& queue = shared->queues[0];
    RenderNode& custom = queue.GetNode(queue.AddNode());
    std::memset(static_cast<void*>(&custom), 0, sizeof(custom));
    custom.nodeKind = kRenderNodeKindCustom;
    custom.layer = 2050;
    custom.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordForwardDraw);
    queue.SetNodeCounts(2, 1);
    Render(objects);

    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"bind", "draw 0", "draw 2", "bind", "draw 1"}));
}

// Objects of one material whose nodes may batch draw in one run; under a shader that disables
// batching each draws by itself, though their passes repeat one set-up. A node whose batch flags
// differ from the node's before it sets its pass up again with its own, and a node without the
// others' batch callback draws outside their run.
TEST_F(ForwardRenderLoopTest, ObjectsOfOneMaterialDrawInOneRunUnlessTheirShaderOrNodesDisableIt)
{
    struct Case
    {
        const char* disableBatching;
        // Node 1 without the flag that allows batching; node 2 without the batch callback.
        bool unbatchedFlags;
        bool noBatchCallback;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", false, false, {"bind", "batch 0,1,2"}},
        {"true", false, false, {"bind", "draw 0", "draw 1", "draw 2"}},
        {"", true, false, {"bind", "draw 0", "bind", "draw 1", "bind", "draw 2"}},
        {"", false, true, {"bind", "batch 0,1", "draw 2"}},
    };
    int shaders = 0;
    for (const Case& test : cases)
    {
        SerializedSubShader subShader = StoredSubShader({StoredPass("base", "FORWARDBASE")});
        if (*test.disableBatching != 0)
            subShader.m_Tags.tags[ShaderTagNameToID("DisableBatching")] = ShaderTagNameToID(test.disableBatching);
        Shader* shader = LoadShader(("Batching" + std::to_string(shaders++)).c_str(), {subShader});
        shared->queues[0].ReleaseNodes();
        m_NodeMaterials.clear();
        g_ForwardDraws.clear();
        dynamic_array<RenderObject> objects = AddObjectsOfOneMaterial(shader, 3);
        for (int i = 0; i < 3; ++i)
        {
            RenderNode& node = shared->queues[0].GetNode(i);
            node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordForwardBatch);
            node.kindWords[kRenderNodeBatchFlagsKindWord] = kBatchKeyAllowsBatching;
        }
        if (test.unbatchedFlags)
            shared->queues[0].GetNode(1).kindWords[kRenderNodeBatchFlagsKindWord] = 0;
        if (test.noBatchCallback)
            shared->queues[0].GetNode(2).kindWords[kRenderNodeBatchDrawKindWord] = 0;
        Render(objects);
        EXPECT_EQ(g_ForwardDraws, test.expected) << "DisableBatching " << test.disableBatching << ", unbatched flags "
                                                 << test.unbatchedFlags << ", no batch callback " << test.noBatchCallback;
    }
}

// Objects of one material whose nodes differ in their batch callback alone draw in a run for each
// stretch of one callback, through that callback, and a stretch of one node by itself: a node after
// another callback's run neither joins that run nor is taken for a node of the run before it.
TEST_F(ForwardRenderLoopTest, EachStretchOfOneBatchCallbackDrawsInARunOfItsOwn)
{
    Shader* shader = LoadShader("TwoCallbacks", {StoredSubShader({StoredPass("base", "FORWARDBASE")})});
    const bool other[] = {false, false, true, false, true, true, false};
    const int count = static_cast<int>(sizeof(other) / sizeof(other[0]));
    dynamic_array<RenderObject> objects = AddObjectsOfOneMaterial(shader, count);
    for (int i = 0; i < count; ++i)
    {
        RenderNode& node = shared->queues[0].GetNode(i);
        node.kindWords[kRenderNodeBatchDrawKindWord] =
            reinterpret_cast<uintptr_t>(other[i] ? &RecordOtherForwardBatch : &RecordForwardBatch);
        node.kindWords[kRenderNodeBatchFlagsKindWord] = kBatchKeyAllowsBatching;
    }
    Render(objects);
    EXPECT_EQ(g_ForwardDraws,
              (std::vector<std::string>{"bind", "batch 0,1", "draw 2", "draw 3", "other 4,5", "draw 6"}));
}

// Objects after one of the same shader that differ from it in their lightmapping, their shader or
// their sub-shader asked for select their own passes: on the vertex-lit path the lightmapped ones
// (sorted first) draw the "lm" pass of their sub-shader and the others the "vertex" pass, each of
// its own shader, and an object asking for the third sub-shader draws that one's pass.
TEST_F(ForwardRenderLoopTest, AnObjectDrawsThePassesOfItsOwnShaderSubShaderAndLightmapping)
{
    // The vertex-lit path takes the first sub-shader, the lightmapped vertex-lit one the second.
    Shader* first = LoadShader("First", {StoredSubShader({StoredPass("vertex", "VERTEX")}),
                                         StoredSubShader({StoredPass("lm", "VERTEXLM")}),
                                         StoredSubShader({StoredPass("third", "VERTEX")})});
    Shader* other = LoadShader("Other", {StoredSubShader({StoredPass("other", "VERTEX")})});
    camera->SetRenderingPath(kRenderingPathVertexLit);
    struct Entry
    {
        Shader* shader;
        bool lightmapped;
        int16_t subShader;
        const char* pass;
    };
    const Entry table[] = {{first, false, -1, "vertex"}, {first, true, -1, "lm"},     {first, false, -1, "vertex"},
                           {other, false, -1, "other"},  {first, false, -1, "vertex"}, {first, false, 2, "third"},
                           {first, false, -1, "vertex"}, {first, true, -1, "lm"}};
    const size_t count = sizeof(table) / sizeof(table[0]);
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        objects.push_back(AddObject(table[i].shader));
        objects.back().subShaderIndex = table[i].subShader;
        if (table[i].lightmapped)
            shared->queues[0].GetNode(static_cast<int>(i)).block.lightmapIndex = 0;
    }
    Render(objects);

    // Each object has a material of its own, so each draw follows a bind of its pass.
    size_t drawn = 0;
    for (size_t call = 0; call + 1 < g_ForwardDraws.size(); ++call)
    {
        if (g_ForwardDraws[call] != "bind")
            continue;
        ASSERT_EQ(g_ForwardDraws[call + 1].rfind("draw ", 0), 0u) << call;
        const size_t node = static_cast<size_t>(std::stoi(g_ForwardDraws[call + 1].substr(5)));
        ASSERT_LT(node, count);
        ASSERT_LT(drawn, recording.binds.size());
        EXPECT_EQ(recording.binds[drawn].code, std::string(table[node].pass) + " stage 1") << "node " << node;
        // The lightmapped objects sort before the others.
        EXPECT_EQ(table[node].lightmapped, drawn < 2) << "node " << node;
        ++drawn;
    }
    EXPECT_EQ(drawn, count);
}

// An object with an additional pixel light in its list after objects without draws its additional
// pass, and an object without after it does not, though all share the shader and its sub-shader.
TEST_F(ForwardRenderLoopTest, OnlyTheObjectsWithAnAdditionalLightDrawTheAdditionalPass)
{
    Shader* shader = LitShader();
    AddSun();
    AddLight(kLightPoint, kLightRenderModeImportant, Quaternionf(0, 0, 0, 1), Vector3f(1, 0, 0));
    shared->activeLights.pointCount = 1;
    const bool withPoint[] = {false, false, true, false, true, true, false};
    const size_t count = sizeof(withPoint) / sizeof(withPoint[0]);
    PerObjectLightOutput& perObject = shared->perObjectLights;
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Front to back in the table's order.
        objects.push_back(AddObject(shader, 2000, static_cast<float>(1u << i)));
        const int32_t start = static_cast<int32_t>(perObject.entries.size());
        if (withPoint[i])
            perObject.entries.push_back(PerObjectLightEntry{1, 1.0f});
        perObject.offsets.push_back(start | (withPoint[i] ? static_cast<int32_t>(kPerObjectLightsPresentBit) : 0));
    }
    perObject.offsets.push_back(static_cast<int32_t>(perObject.entries.size()));
    Render(objects);

    // Every object's first pass sorts before the later passes: the base passes in the table's
    // order, then the additional ones.
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; ++i)
        expected.insert(expected.end(), {"bind", "draw " + std::to_string(i)});
    for (size_t i = 0; i < count; ++i)
        if (withPoint[i])
            expected.insert(expected.end(), {"scissor", "bind", "draw " + std::to_string(i), "no scissor"});
    EXPECT_EQ(g_ForwardDraws, expected);
}

TEST_F(ForwardRenderLoopTest, OpaqueObjectsDrawByQueueThenFrontToBackTransparentOnesByCameraValue)
{
    Shader* shader = LitShader();
    AddSun();
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(3);
    objects.push_back(AddObject(shader, 2450, 1.0f));
    objects.push_back(AddObject(shader, 2000, 9.0f));
    objects.push_back(AddObject(shader, 2000, 3.0f));
    Render(objects);
    std::vector<std::string> draws;
    for (const std::string& call : g_ForwardDraws)
        if (call != "bind")
            draws.push_back(call);
    EXPECT_EQ(draws, (std::vector<std::string>{"draw 2", "draw 1", "draw 0"}));

    g_ForwardDraws.clear();
    dynamic_array<RenderObject> transparent(kMemTempAlloc);
    for (RenderObject object : objects)
    {
        object.renderQueue = 3000;
        object.subShaderIndex = -1;
        transparent.push_back(object);
    }
    Render(transparent, false);
    draws.clear();
    for (const std::string& call : g_ForwardDraws)
        if (call != "bind")
            draws.push_back(call);
    EXPECT_EQ(draws, (std::vector<std::string>{"draw 0", "draw 2", "draw 1"}));
}

// The render's object lists as built from the main queue: each material slot lands in the opaque
// list at queue 2500 or below, in the transparent one above; shadows-only nodes are in neither; the
// camera value is minus the squared distance, or the view depth under orthographic sorting. The
// camera sits at the origin looking down +z, so a centre's view depth is minus its z.
TEST_F(ForwardRenderLoopTest, TheRenderSplitsMaterialSlotsAtQueue2500AndLeavesShadowsOnlyNodesOut)
{
    struct NodeCase
    {
        std::vector<int32_t> queues;
        uint8_t castShadows;
        Vector3f centre;
        float sortingBias;
    };
    struct Listed
    {
        uint32_t node;
        int16_t material;
        int16_t queue;
        float distance;
        float negatedDepth;
    };
    struct Case
    {
        const char* what;
        int sortMode;
        std::vector<NodeCase> nodes;
        std::vector<Listed> opaque;
        std::vector<Listed> transparent;
    };
    const Case cases[] = {
        {"queues 2000 and 3000 on one node",
         1,
         {{{2000, 3000}, 0, Vector3f(0, 0, 5), 0.0f}},
         {{0, 0, 2000, -25.0f, 5.0f}},
         {{0, 1, 3000, -25.0f, 5.0f}}},
        {"2500 is opaque, 2501 transparent",
         1,
         {{{2500}, 0, Vector3f(0, 0, 2), 0.0f}, {{2501}, 0, Vector3f(0, 0, 2), 0.0f}},
         {{0, 0, 2500, -4.0f, 2.0f}},
         {{1, 0, 2501, -4.0f, 2.0f}}},
        {"shadows-only nodes are in neither list; two-sided casters are",
         1,
         {{{2000, 3000}, 3, Vector3f(0, 0, 2), 0.0f},
          {{2000}, 2, Vector3f(0, 0, 2), 0.0f},
          {{3000}, 3, Vector3f(0, 0, 1), 0.0f},
          {{3000}, 1, Vector3f(0, 0, 1), 0.0f}},
         {{1, 0, 2000, -4.0f, 2.0f}},
         {{3, 0, 3000, -1.0f, 1.0f}}},
        {"orthographic sort: the view depth, so lateral offsets tie; the bias still counts",
         2,
         {{{3000}, 0, Vector3f(0, 0, 5), 0.0f},
          {{3000}, 0, Vector3f(3, 0, 5), 0.0f},
          {{3000}, 0, Vector3f(0, 4, 5), 0.0f},
          {{3000}, 0, Vector3f(0, 0, 5), 1.0f}},
         {},
         {{0, 0, 3000, -5.0f, 5.0f}, {1, 0, 3000, -5.0f, 5.0f}, {2, 0, 3000, -5.0f, 5.0f}, {3, 0, 3000, -6.0f, 5.0f}}},
        {"perspective sort of the same nodes: squared distances differ",
         1,
         {{{3000}, 0, Vector3f(0, 0, 5), 0.0f},
          {{3000}, 0, Vector3f(3, 0, 5), 0.0f},
          {{3000}, 0, Vector3f(0, 4, 5), 0.0f},
          {{3000}, 0, Vector3f(0, 0, 5), 1.0f}},
         {},
         {{0, 0, 3000, -25.0f, 5.0f}, {1, 0, 3000, -34.0f, 5.0f}, {2, 0, 3000, -41.0f, 5.0f}, {3, 0, 3000, -26.0f, 5.0f}}},
    };

    Shader* shader = LitShader();
    Material* material = Material::CreateMaterial(shader, 0);
    m_Materials.push_back(material);
    material->GetProperties();
    SharedMaterialData* data = material->GetSharedMaterialData();
    for (const Case& c : cases)
    {
        AddSun();
        camera->GetState().m_TransparencySortMode = c.sortMode;

        std::vector<std::vector<RenderNodeMaterial>> slots;
        RenderNodeQueue& queue = shared->queues[0];
        for (const NodeCase& wanted : c.nodes)
        {
            const int index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.block.worldMatrix = Matrix4x4f::kIdentity;
            node.block.worldAABB = AABB(wanted.centre, Vector3f(0.5f, 0.5f, 0.5f));
            node.block.castShadows = wanted.castShadows;
            node.block.lightmapIndex = 0xFFFF;
            node.block.realtimeLightmapIndex = 0xFFFF;
            node.sortingDistanceBias = wanted.sortingBias;
            node.materialCount = static_cast<int32_t>(wanted.queues.size());
            node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordForwardDraw);
            std::vector<RenderNodeMaterial> entries;
            for (int32_t renderQueue : wanted.queues)
            {
                // The queue drops one reference per slot, as a fill takes them.
                data->AddRef();
                entries.push_back(RenderNodeMaterial{data, renderQueue});
            }
            slots.push_back(std::move(entries));
        }
        for (size_t i = 0; i < slots.size(); ++i)
            queue.GetNode(static_cast<int>(i)).materials = slots[i].data();

        loop.Render(kRenderingPathForward, cullData, nullptr, false);

        const RenderLoopContext& context = *loop.GetContext();
        for (const auto& [list, expected, name] :
             {std::tuple{&context.opaqueObjects, &c.opaque, "opaque"},
              std::tuple{&context.transparentObjects, &c.transparent, "transparent"}})
        {
            std::vector<Listed> listed;
            for (const RenderObject& object : *list)
            {
                listed.push_back(Listed{object.nodeIndex, object.materialIndex, object.renderQueue, object.sortingDistance,
                                        object.negatedViewDepth});
                EXPECT_EQ(object.shader, shader) << c.what;
                EXPECT_EQ(object.subShaderIndex, -1) << c.what;
                EXPECT_EQ(object.subMeshIndex, static_cast<uint16_t>(object.materialIndex)) << c.what;
            }
            EXPECT_EQ(listed.size(), expected->size()) << c.what << ", " << name;
            for (size_t i = 0; i < std::min(listed.size(), expected->size()); ++i)
            {
                const Listed& want = (*expected)[i];
                EXPECT_EQ(listed[i].node, want.node) << c.what << ", " << name << " " << i;
                EXPECT_EQ(listed[i].material, want.material) << c.what << ", " << name << " " << i;
                EXPECT_EQ(listed[i].queue, want.queue) << c.what << ", " << name << " " << i;
                EXPECT_FLOAT_EQ(listed[i].distance, want.distance) << c.what << ", " << name << " " << i;
                EXPECT_FLOAT_EQ(listed[i].negatedDepth, want.negatedDepth) << c.what << ", " << name << " " << i;
            }
        }
        // Every listed slot was drawn once by the forward passes.
        size_t draws = 0;
        for (const std::string& call : g_ForwardDraws)
            draws += call.rfind("draw ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(draws, c.opaque.size() + c.transparent.size()) << c.what;
        g_ForwardDraws.clear();
        // The queue is dropped with the shared data before the slot storage goes; the next case (or
        // the tear-down) gets a fresh frame.
        loop.EndFrame();
        shared->activeLights.ReleaseLights();
        shared->Release();
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        loop.BeginFrame(*camera, shared);
    }
}

// The sample frame as the mesh renderer's fill leaves it: the sample cube's node draws its buffers
// once, all 36 indices of its one sub-mesh as a triangle list, after the one bind of the base pass.
TEST_F(ForwardRenderLoopTest, TheSampleCubeDrawsOnceWithAll36OfItsIndices)
{
    Shader* shader = LitShader();
    AddSun();
    m_Cube = NewSampleCube();
    ASSERT_NE(m_Cube, nullptr);
    m_Cube->UpdateGPUBuffers();
    m_CubeData = std::make_unique<MeshRenderData>();
    MeshRenderData::Init(*m_CubeData, *m_Cube, nullptr, 0, nullptr, nullptr);
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(AddObject(shader));
    RenderNode& node = shared->queues[0].GetNode(0);
    node.lightProbeProxyVolumeIndex = -1;
    node.reflectionProbeAnchorIndex = -1;
    node.kindData = m_Cube->GetMeshId();
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(m_CubeData.get());
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderMeshNodeBatch);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
    node.kindWords[kRenderNodeBatchFlagsKindWord] = 3;
    Render(objects);

    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"bind", "draw buffers"}));
    ASSERT_EQ(recording.binds.size(), 1u);
    EXPECT_EQ(recording.binds[0].pass, "base");
    EXPECT_TRUE(recording.binds[0].directional);
    ASSERT_EQ(recording.bufferDraws.size(), 1u);
    ASSERT_EQ(recording.bufferDraws[0].size(), 1u);
    EXPECT_EQ(recording.bufferDraws[0][0].topology, 0);
    EXPECT_EQ(recording.bufferDraws[0][0].indexCount, 36u);
    EXPECT_EQ(recording.bufferDraws[0][0].firstIndexByte, 0u);
}

// The opaque pass tells an installed headset the camera's four stereo settings once, before
// anything draws; leftovers of a deferred path (flag 128) and transparent objects tell it nothing.
TEST_F(ForwardRenderLoopTest, OnlyAnOpaquePassWithoutFlag128TellsTheHeadsetTheCamerasStereoSettings)
{
    Shader* shader = LitShader();
    AddSun();
    NoticeRecordingVR headset;
    VRDeviceInterface* saved = GetVRInterface();
    SetVRInterface(&headset);
    CameraState& state = camera->GetState();
    state.m_TargetEye = 1;
    state.m_StereoSeparation = 0.07f;
    state.m_StereoConvergence = 12.5f;
    state.m_StereoMirrorMode = true;
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(AddObject(shader));
    LinkMaterials();

    struct Case
    {
        const char* what;
        bool headsetInstalled;
        bool opaque;
        uint32_t flags;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"opaque", true, true, 0, {"vr", "bind", "draw 0"}},
        {"deferred leftovers", true, true, kForwardNoVRNotification, {"bind", "draw 0"}},
        {"transparent", true, false, 0, {"bind", "draw 0"}},
        {"no headset", false, true, 0, {"bind", "draw 0"}},
    };
    for (const Case& c : cases)
    {
        g_ForwardDraws.clear();
        objects[0].subShaderIndex = -1;
        SetVRInterface(c.headsetInstalled ? &headset : saved);
        RenderForward(*loop.GetContext(), objects, cullData, c.opaque, c.flags != 0, false, c.flags);
        EXPECT_EQ(g_ForwardDraws, c.calls) << c.what;
    }
    SetVRInterface(saved);
    ASSERT_EQ(headset.notices.size(), 1u);
    EXPECT_EQ(headset.notices[0].targetEye, 1);
    EXPECT_EQ(headset.notices[0].separation, 0.07f);
    EXPECT_EQ(headset.notices[0].convergence, 12.5f);
    EXPECT_TRUE(headset.notices[0].mirror);
}

// The camera's command buffers of the forward events run around the pass's draws: 10 and 11 around
// the opaque objects, 16 and 17 around the transparent ones, and no other event's buffers run.
TEST_F(ForwardRenderLoopTest, TheForwardEventsCommandBuffersRunAroundTheirPassesDraws)
{
    Shader* shader = LitShader();
    AddSun();
    std::vector<RenderingCommandBuffer*> buffers;
    for (int event : {kCameraEventBeforeForwardOpaque, kCameraEventAfterForwardOpaque, kCameraEventBeforeForwardAlpha,
                      kCameraEventAfterForwardAlpha, kCameraEventBeforeSkybox})
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->ClearRenderTarget(1, ColorRGBA(static_cast<float>(event), 0, 0, 1), 1.0f, 0);
        camera->GetCommandBuffers().Add(event, buffer);
        buffers.push_back(buffer);
    }
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(AddObject(shader));
    Render(objects);
    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"clear 10", "bind", "draw 0", "clear 11"}));

    g_ForwardDraws.clear();
    objects[0].renderQueue = 3000;
    objects[0].subShaderIndex = -1;
    Render(objects, false);
    EXPECT_EQ(g_ForwardDraws, (std::vector<std::string>{"clear 16", "bind", "draw 0", "clear 17"}));
    camera->GetCommandBuffers().ClearAll();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}

// A list without objects selects no pass, yet the camera's events still run around it, and a
// custom node (a projector's) still draws in the call whose queue window holds it: 2450 with the
// opaque list, 3000 with the transparent one.
TEST_F(ForwardRenderLoopTest, AListWithoutObjectsStillRunsItsEventsAndDrawsTheCustomNodesOfItsWindow)
{
    std::vector<RenderingCommandBuffer*> buffers;
    for (int event : {kCameraEventBeforeForwardOpaque, kCameraEventAfterForwardOpaque, kCameraEventBeforeForwardAlpha,
                      kCameraEventAfterForwardAlpha})
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->ClearRenderTarget(1, ColorRGBA(static_cast<float>(event), 0, 0, 1), 1.0f, 0);
        camera->GetCommandBuffers().Add(event, buffer);
        buffers.push_back(buffer);
    }
    const dynamic_array<RenderObject> none(kMemTempAlloc);
    RenderNodeQueue& queue = shared->queues[0];
    struct Case
    {
        int customQueue; // 0: no custom node
        std::vector<std::string> opaque;
        std::vector<std::string> transparent;
    };
    const Case cases[] = {
        {0, {"clear 10", "clear 11"}, {"clear 16", "clear 17"}},
        {2450, {"clear 10", "draw 0", "clear 11"}, {"clear 16", "clear 17"}},
        {3000, {"clear 10", "clear 11"}, {"clear 16", "draw 0", "clear 17"}},
    };
    for (const Case& c : cases)
    {
        queue.ReleaseNodes();
        if (c.customQueue != 0)
        {
            RenderNode& node = queue.GetNode(queue.AddNode());
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.nodeKind = kRenderNodeKindCustom;
            node.layer = c.customQueue;
            node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordForwardDraw);
            queue.SetNodeCounts(0, 1);
        }
        g_ForwardDraws.clear();
        RenderForward(*loop.GetContext(), none, cullData, true, false, false, 0);
        EXPECT_EQ(g_ForwardDraws, c.opaque) << c.customQueue;
        g_ForwardDraws.clear();
        RenderForward(*loop.GetContext(), none, cullData, false, false, false, 0);
        EXPECT_EQ(g_ForwardDraws, c.transparent) << c.customQueue;
    }
    queue.ReleaseNodes();
    camera->GetCommandBuffers().ClearAll();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}

// Without an opaque sort mode of its own the camera sorts front to back unless the GPU removes
// hidden surfaces itself; mode 1 always does, mode 2 never. Objects 1 and 2 share a queue: front to
// back the nearer (2) draws first, otherwise the lower material key (1).
TEST_F(ForwardRenderLoopTest, TheOpaqueSortModeAndAHiddenSurfaceRemovingGPUDecideFrontToBack)
{
    Shader* shader = LitShader();
    AddSun();
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    m_NodeMaterials.reserve(3);
    objects.push_back(AddObject(shader, 2450, 1.0f));
    objects.push_back(AddObject(shader, 2000, 9.0f));
    objects.push_back(AddObject(shader, 2000, 3.0f));
    LinkMaterials();
    struct Case
    {
        int32_t sortMode;
        bool removesHiddenSurfaces;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        {0, false, {"draw 2", "draw 1", "draw 0"}},
        {0, true, {"draw 1", "draw 2", "draw 0"}},
        {1, true, {"draw 2", "draw 1", "draw 0"}},
        {2, false, {"draw 1", "draw 2", "draw 0"}},
    };
    for (const Case& c : cases)
    {
        camera->GetState().m_OpaqueSortMode = c.sortMode;
        GetGraphicsCaps()->hasHiddenSurfaceRemovalGPU = c.removesHiddenSurfaces;
        g_ForwardDraws.clear();
        for (RenderObject& object : objects)
            object.subShaderIndex = -1;
        RenderForward(*loop.GetContext(), objects, cullData, true, false, false, 0);
        std::vector<std::string> draws;
        for (const std::string& call : g_ForwardDraws)
            if (call != "bind")
                draws.push_back(call);
        EXPECT_EQ(draws, c.draws) << "mode " << c.sortMode << (c.removesHiddenSurfaces ? ", hidden-surface removal" : "");
    }
}

// The members of a static batch draw before the other objects of their queue and material and
// together, in their first submeshes' order, where no distance sorts the others first: without
// front to back (mode 2), or front to back (mode 1) with the others at distance 0, whose distance
// byte is a static batch's too. Nodes 1 and 3 are one static batch, first submeshes 0 and 1.
TEST_F(ForwardRenderLoopTest, AStaticBatchDrawsBeforeTheObjectsNoDistanceSortsFirst)
{
    Shader* shader = LitShader();
    AddSun();
    dynamic_array<RenderObject> objects = AddObjectsOfOneMaterial(shader, 4);
    for (int i : {1, 3})
    {
        RenderNode& node = shared->queues[0].GetNode(i);
        node.block.staticBatchSubMeshCount = 2;
        node.block.staticBatchFirstSubMesh = static_cast<uint16_t>(i / 2);
    }
    for (const int32_t sortMode : {1, 2})
    {
        camera->GetState().m_OpaqueSortMode = sortMode;
        for (RenderObject& object : objects)
            object.subShaderIndex = -1;
        EXPECT_EQ(DrawsAt(objects, {0.0f, 0.0f, 0.0f, 0.0f}),
                  (std::vector<std::string>{"draw 1", "draw 3", "draw 0", "draw 2"}))
            << "mode " << sortMode;
    }
    // Farther ones follow the batch too, front to back (9 is 0x41, 1 is 0x3F).
    camera->GetState().m_OpaqueSortMode = 1;
    EXPECT_EQ(DrawsAt(objects, {9.0f, 0.0f, 1.0f, 0.0f}),
              (std::vector<std::string>{"draw 1", "draw 3", "draw 2", "draw 0"}));
}

// Frame after frame through the camera's loop, which keeps the opaque order and the room its
// orders are made in: each frame draws as a fresh sort orders it, front to back (mode 1), an
// object's first pass before any second one. Three objects of two passes each select six passes
// where the room holds one an object, so the orders leave it for job memory; the lit objects after
// them grow the room to five and then use two of it. Front to back goes by a distance's top byte
// (9 is 0x41, 2 to 7 are 0x40, 1 is 0x3F); within one byte the farthest draws first.
TEST_F(ForwardRenderLoopTest, FramesOfTheCamerasLoopDrawAsAFreshSortOrdersThemWhateverTheirObjectsAndPasses)
{
    Shader* twoPasses = LoadShader("TwoPasses", {StoredSubShader({StoredPass("one", "ALWAYS"), StoredPass("two", "ALWAYS")})});
    Shader* lit = LitShader();
    AddSun();
    camera->GetState().m_OpaqueSortMode = 1;
    m_NodeMaterials.reserve(8);
    dynamic_array<RenderObject> paired = AddObjectsOfOneMaterial(twoPasses, 3);
    dynamic_array<RenderObject> single = AddObjectsOfOneMaterial(lit, 5);
    const std::vector<std::string> nearLast = {"draw 2", "draw 1", "draw 0", "draw 2", "draw 1", "draw 0"};
    const std::vector<std::string> nearFirst = {"draw 0", "draw 1", "draw 2", "draw 0", "draw 1", "draw 2"};
    EXPECT_EQ(DrawsAt(paired, {9, 3, 1}), nearLast);
    EXPECT_EQ(DrawsAt(paired, {1, 3, 9}), nearFirst) << "the frame before's order no longer sorts them";
    EXPECT_EQ(DrawsAt(paired, {1, 3, 9}), nearFirst) << "an unchanged frame";
    EXPECT_EQ(DrawsAt(single, {5, 4, 3, 2, 1}), (std::vector<std::string>{"draw 7", "draw 3", "draw 4", "draw 5", "draw 6"}));
    EXPECT_EQ(DrawsAt(single, {2, 7}), (std::vector<std::string>{"draw 4", "draw 3"})) << "fewer objects than the room holds";
    EXPECT_EQ(DrawsAt(single, {7, 2}), (std::vector<std::string>{"draw 3", "draw 4"}));
}

// Objects of one material that tie in everything but the object go in the order they were given,
// whether they repeat the selection of the object before them or select their own: object 2 is on
// a layer the sun's culling mask leaves out, so it takes a light block of its own and 3 starts the
// repeating objects over. The first frame orders them 0 1 4 5 2 3, farthest first within one
// distance byte (2 to 7 are 0x40); the second, at one distance, must not keep that order, which
// puts repeating objects before 2 and 3 and passes only where the repeating ones' orders lose the
// object that ends them.
TEST_F(ForwardRenderLoopTest, TiedObjectsDrawInTheirOwnOrderWhicheverOfThemRepeatTheSelectionBeforeThem)
{
    Shader* lit = LitShader();
    AddSun();
    const int lonelyLayer = 5;
    shared->activeLights.lights.back().cullingMask = ~(1u << lonelyLayer);
    camera->GetState().m_OpaqueSortMode = 1;
    dynamic_array<RenderObject> objects = AddObjectsOfOneMaterial(lit, 6);
    shared->queues[0].GetNode(static_cast<int>(objects[2].nodeIndex)).layer = lonelyLayer;
    EXPECT_EQ(DrawsAt(objects, {7.0f, 6.5f, 5.0f, 4.5f, 6.0f, 5.5f}),
              (std::vector<std::string>{"draw 0", "draw 1", "draw 4", "draw 5", "draw 2", "draw 3"}));
    const std::vector<std::string> given = {"draw 0", "draw 1", "draw 2", "draw 3", "draw 4", "draw 5"};
    EXPECT_EQ(DrawsAt(objects, {3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f}), given);
    EXPECT_EQ(DrawsAt(objects, {3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f}), given) << "an unchanged frame";
}

// A lightmapped object on the vertex-lit path draws the RGBM lightmap pass only on a device with
// RGBM lightmaps and more than two texture units, the plain lightmap pass otherwise; never the
// unlightmapped vertex pass.
TEST_F(ForwardRenderLoopTest, ALightmappedVertexLitObjectDrawsTheRGBMPassOnlyWhereTheDeviceTakesIt)
{
    Shader* shader = LoadShader("VertexLit", {StoredSubShader({StoredPass("vertex", "VERTEX"), StoredPass("lm", "VERTEXLM"),
                                                               StoredPass("rgbm", "VERTEXLMRGBM")})});
    camera->SetRenderingPath(kRenderingPathVertexLit);
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(AddObject(shader));
    shared->queues[0].GetNode(0).block.lightmapIndex = 0;
    LinkMaterials();
    struct Case
    {
        bool rgbm;
        int textureUnits;
        const char* pass;
    };
    const Case cases[] = {{false, 8, "lm"}, {true, 8, "rgbm"}, {true, 2, "lm"}, {true, 3, "rgbm"}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps()->hasRGBMLightmaps = c.rgbm;
        GetGraphicsCaps()->maxTexUnits = c.textureUnits;
        recording.binds.clear();
        objects[0].subShaderIndex = -1;
        RenderForward(*loop.GetContext(), objects, cullData, true, false, false, 0);
        ASSERT_EQ(recording.binds.size(), 1u) << c.pass;
        EXPECT_EQ(recording.binds[0].code, std::string(c.pass) + " stage 1")
            << "RGBM " << c.rgbm << ", " << c.textureUnits << " texture units";
    }
}

// A light's active record carries its cookie's texture: the live texture's id and size, or texture
// id 0 when the reference names no live texture (nothing, a destroyed one, or a material).
TEST_F(ForwardRenderLoopTest, ActiveLightsCarryTheCookieTextureOrNoneWhenTheReferenceNamesNoTexture)
{
    Texture2D* cookie = static_cast<Texture2D*>(
        Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(cookie, nullptr);
    ASSERT_TRUE(cookie->InitTexture(16, 8, kTexFormatRGBA32, 0, 1, 1, 0));
    Material* material = Material::CreateMaterial(LitShader(), 0);
    m_Materials.push_back(material);
    Texture2D* destroyed = static_cast<Texture2D*>(
        Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    const int32_t destroyedID = destroyed->GetInstanceID();
    DestroyObjectNow(destroyed);

    struct Case
    {
        const char* what;
        int32_t reference;
        bool live;
    };
    const Case cases[] = {
        {"a texture", cookie->GetInstanceID(), true},
        {"no reference", 0, false},
        {"a destroyed texture", destroyedID, false},
        {"a material", material->GetInstanceID(), false},
    };
    for (const Case& c : cases)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = kLightDirectional;
        light->m_Cookie = c.reference;
        light->m_HasCookie = c.reference != 0;
        ActiveLight record;
        SetupDirectionalActiveLight(*light, record);
        EXPECT_EQ(record.hasCookie, c.reference != 0) << c.what;
        if (c.live)
        {
            EXPECT_NE(record.cookie.textureID, 0) << c.what;
            EXPECT_EQ(static_cast<TextureID>(record.cookie.textureID), cookie->GetTextureID()) << c.what;
            EXPECT_EQ(record.cookie.texelSize[2], 16.0f) << c.what;
            EXPECT_EQ(record.cookie.texelSize[3], 8.0f) << c.what;
        }
        else
            EXPECT_EQ(record.cookie.textureID, 0) << c.what;
        record.lightData->Release();
        light->Release();
    }
    DestroyObjectNow(cookie);
}

// The render's slot textures are the pool's: the end of the frame hands each back and clears the
// slot; slots 1 and 2, which name the active target and the camera's own, hold nothing.
TEST_F(ForwardRenderLoopTest, TheEndOfTheFrameHandsTheSlotTexturesBackToThePool)
{
    const bool ownsPool = GetTempRenderTexturePool() == nullptr;
    if (ownsPool)
        CreateTempRenderTexturePool();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    ASSERT_NE(pool, nullptr);
    const int inUseBefore = pool->GetInUseCount();
    const int freeBefore = pool->GetFreeCount();
    RenderTexture* depthNormals = pool->Get(64, 64, 0, 0, 0, 0, 0, 1);
    RenderTexture* lightBuffer = pool->Get(32, 32, 0, 0, 0, 0, 0, 1);
    ASSERT_NE(depthNormals, nullptr);
    ASSERT_NE(lightBuffer, nullptr);
    loop.SetRenderTexture(4, depthNormals);
    loop.SetRenderTexture(8, lightBuffer);
    loop.SetRenderTexture(1, lightBuffer);
    loop.SetRenderTexture(2, depthNormals);
    EXPECT_EQ(loop.GetRenderTexture(4), depthNormals);
    EXPECT_EQ(loop.GetRenderTexture(8), lightBuffer);
    EXPECT_EQ(loop.GetRenderTexture(1), nullptr);
    EXPECT_EQ(loop.GetRenderTexture(2), nullptr);
    EXPECT_EQ(pool->GetInUseCount(), inUseBefore + 2);

    loop.EndFrame();
    EXPECT_EQ(pool->GetInUseCount(), inUseBefore);
    EXPECT_EQ(pool->GetFreeCount(), freeBefore + 2);
    EXPECT_EQ(loop.GetRenderTexture(4), nullptr);
    EXPECT_EQ(loop.GetRenderTexture(8), nullptr);
    pool->DestroyAll();
    if (ownsPool)
        DestroyTempRenderTexturePool();
}

// A frame's opaque passes in a table: nodes, objects and passes set by each case, then sorted as the
// sort job sorts them beside the order applied pair by pair by a stable sort.
struct OpaquePassTable
{
    explicit OpaquePassTable(int objectCount)
    {
        void* memory = MallocWithLabel(sizeof(RenderLoopContext), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Context = new (memory) RenderLoopContext();
        m_Context->mainQueue = &m_Queue;
        memory = MallocWithLabel(sizeof(ForwardRenderLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Loop = new (memory) ForwardRenderLoop(*m_Context);
        for (int i = 0; i < objectCount; ++i)
        {
            RenderNode& node = m_Queue.GetNode(m_Queue.AddNode());
            node.block.sortingKey = 3;
            node.block.lightmapIndex = 0xFFFF;
            node.block.realtimeLightmapIndex = 0xFFFF;
            node.block.staticBatchSubMeshCount = 0;
            node.block.staticBatchFirstSubMesh = 0;
            node.kindData = 9;
            node.sortValue = 2;
            RenderObject object;
            std::memset(static_cast<void*>(&object), 0, sizeof(object));
            object.materialSortKey = 5;
            object.nodeIndex = static_cast<uint32_t>(i);
            object.renderQueue = 2000;
            object.sortingDistance = 4.0f;
            object.batchingKey = 7;
            m_Loop->objects.push_back(object);
        }
    }
    ~OpaquePassTable()
    {
        m_Loop->Release();
        m_Context->Release();
    }
    OpaquePassTable(const OpaquePassTable&) = delete;
    OpaquePassTable& operator=(const OpaquePassTable&) = delete;
    RenderNode& Node(int i) { return m_Queue.GetNode(i); }
    RenderObject& Object(int i) { return m_Loop->objects[static_cast<size_t>(i)]; }
    int ObjectCount() const { return static_cast<int>(m_Loop->objects.size()); }
    void AddPass(uintptr_t pass, int object, uint32_t flags)
    {
        m_Loop->passes.push_back(ForwardPass{reinterpret_cast<Pass*>(pass), object, flags});
    }

    RenderNodeQueue m_Queue{kMemTempAlloc};
    RenderLoopContext* m_Context = nullptr;
    ForwardRenderLoop* m_Loop = nullptr;
};

// The opaque order, pass against pass: one key changed on the second of two passes that are
// otherwise alike (object 1 beside object 0, which alone puts object 0 first) moves it before or
// after the first, in the key's turn and direction; static batches end their order at the first
// submesh. The changes pair a deciding key with a later one pulling the other way.
struct OpaqueOrderPair : OpaquePassTable
{
    OpaqueOrderPair() : OpaquePassTable(2)
    {
        for (int i = 0; i < 2; ++i)
            m_Passes[i] = ForwardPass{reinterpret_cast<Pass*>(uintptr_t{0x2000}), i, 1u | kForwardPassFirstOfObject};
    }
    bool Less(int a, int b) const { return ForwardOpaqueLess(*m_Loop, m_Passes[a], m_Passes[b]); }
    // The object drawn first when the two passes are sorted with the order kept from a frame before
    // that drew `keptFirst` first: the check of the kept order compares the two as the sort orders
    // them, so a kept order the pair's keys contradict is sorted again.
    int FirstAfterKeptOrder(uint32_t keptFirst)
    {
        dynamic_array<uint32_t> kept(kMemTempAlloc);
        kept.push_back(keptFirst);
        kept.push_back(1 - keptFirst);
        m_Loop->passes.clear();
        m_Loop->passes.push_back(m_Passes[0]);
        m_Loop->passes.push_back(m_Passes[1]);
        m_Loop->keptOpaqueOrder = &kept;
        SortForwardPasses(*m_Loop);
        m_Loop->keptOpaqueOrder = nullptr;
        return m_Loop->passes[0].objectIndex;
    }

    ForwardPass m_Passes[2];
};

TEST(ForwardOpaqueOrder, EachKeyDecidesInItsTurnAndDirection)
{
    struct Case
    {
        const char* what;
        bool frontToBack;
        void (*change)(OpaqueOrderPair&);
        bool secondFirst;
    };
    const Case cases[] = {
        {"alike: the object index", true, [](OpaqueOrderPair&) {}, false},
        {"a lower sorting key over a later queue", true,
         [](OpaqueOrderPair& t) {
             t.Node(1).block.sortingKey = 2;
             t.Object(1).renderQueue = 2450;
         },
         true},
        {"an earlier queue over not being the object's first pass", true,
         [](OpaqueOrderPair& t) {
             t.Object(1).renderQueue = 1999;
             t.m_Passes[1].flags &= ~kForwardPassFirstOfObject;
         },
         true},
        {"an object's later pass after its first, however near", true,
         [](OpaqueOrderPair& t) {
             t.m_Passes[1].flags &= ~kForwardPassFirstOfObject;
             t.Object(1).sortingDistance = 0.5f;
         },
         false},
        {"a static batch before the rest, however far", true,
         [](OpaqueOrderPair& t) {
             t.Node(1).block.staticBatchSubMeshCount = 2;
             t.Object(1).sortingDistance = 400.0f;
         },
         true},
        {"a static batch before the rest where no distance byte decides, over lightmaps", false,
         [](OpaqueOrderPair& t) {
             t.Node(1).block.staticBatchSubMeshCount = 2;
             t.Node(0).block.lightmapIndex = 0;
         },
         true},
        {"the rest after a static batch where no distance byte decides, over lightmaps", true,
         [](OpaqueOrderPair& t) {
             t.Node(0).block.staticBatchSubMeshCount = 2;
             t.Object(1).sortingDistance = 0.0f;
             t.Node(1).block.lightmapIndex = 0;
         },
         false},
        {"nearer by the distance byte, front to back, over lightmaps", true,
         [](OpaqueOrderPair& t) {
             t.Object(1).sortingDistance = 0.5f;
             t.Node(1).block.lightmapIndex = 0xFFFF;
             t.Node(0).block.lightmapIndex = 0;
         },
         true},
        {"nearer without front to back: the distance, farthest first", false,
         [](OpaqueOrderPair& t) { t.Object(1).sortingDistance = 0.5f; }, false},
        {"a lower lightmap pair over the pass", true,
         [](OpaqueOrderPair& t) {
             t.Node(1).block.realtimeLightmapIndex = 4;
             t.m_Passes[1].pass = reinterpret_cast<Pass*>(uintptr_t{0x1000});
         },
         true},
        {"a lower pass over the material", true,
         [](OpaqueOrderPair& t) {
             t.m_Passes[1].pass = reinterpret_cast<Pass*>(uintptr_t{0x1000});
             t.Object(1).materialSortKey = 6;
         },
         true},
        {"a lower material over the pass index", true,
         [](OpaqueOrderPair& t) {
             t.Object(1).materialSortKey = 4;
             t.m_Passes[1].flags = 2u | kForwardPassFirstOfObject;
         },
         true},
        {"a lower pass index over the batching key", true,
         [](OpaqueOrderPair& t) {
             t.m_Passes[1].flags = 0u | kForwardPassFirstOfObject;
             t.Object(1).batchingKey = 6;
         },
         true},
        {"a higher batching key over the distance", true,
         [](OpaqueOrderPair& t) {
             t.Object(1).batchingKey = 8;
             t.Object(1).sortingDistance = 4.5f;
         },
         true},
        {"farther within the distance byte over the sort value", true,
         [](OpaqueOrderPair& t) {
             t.Object(1).sortingDistance = 5.0f;
             t.Node(1).sortValue = 1;
         },
         true},
        {"a higher sort value", true, [](OpaqueOrderPair& t) { t.Node(1).sortValue = 3; }, true},
        {"both zeros are one distance", false,
         [](OpaqueOrderPair& t) {
             t.Object(0).sortingDistance = 0.0f;
             t.Object(1).sortingDistance = -0.0f;
         },
         false},
        {"negative distances, farthest first", false,
         [](OpaqueOrderPair& t) {
             t.Object(0).sortingDistance = -2.0f;
             t.Object(1).sortingDistance = -1.0f;
         },
         true},
    };
    for (const Case& c : cases)
    {
        OpaqueOrderPair pair;
        pair.m_Loop->frontToBack = c.frontToBack;
        c.change(pair);
        EXPECT_EQ(c.secondFirst, pair.Less(1, 0)) << c.what;
        EXPECT_EQ(!c.secondFirst, pair.Less(0, 1)) << c.what;
        for (const uint32_t keptFirst : {0u, 1u})
            EXPECT_EQ(c.secondFirst ? 1 : 0, pair.FirstAfterKeptOrder(keptFirst)) << c.what << ", kept " << keptFirst;
    }
}

// Static batches order by material, batch and first submesh, and there they are alike whatever
// follows. A distance that is not a number orders against the others one way only, so the sort's
// comparisons stay consistent (compared field by field it was alike to every distance, while
// those were not alike to each other).
TEST(ForwardOpaqueOrder, StaticBatchesEndAtTheFirstSubMeshAndANaNDistanceTakesOnePlace)
{
    struct Case
    {
        const char* what;
        void (*change)(OpaqueOrderPair&);
        int first; // -1: alike
    };
    const Case cases[] = {
        {"a lower material over the batch", [](OpaqueOrderPair& t) {
             t.Object(1).materialSortKey = 4;
             t.Node(1).kindData = 10;
         }, 1},
        {"a lower batch over the first submesh", [](OpaqueOrderPair& t) {
             t.Node(1).kindData = 8;
             t.Node(1).block.staticBatchFirstSubMesh = 3;
         }, 1},
        {"a later first submesh, whatever the batching key", [](OpaqueOrderPair& t) {
             t.Node(1).block.staticBatchFirstSubMesh = 1;
             t.Object(1).batchingKey = 8;
         }, 0},
        {"alike past the first submesh", [](OpaqueOrderPair& t) {
             t.Object(1).sortingDistance = 9.0f;
             t.Node(1).sortValue = 5;
         }, -1},
    };
    for (const Case& c : cases)
    {
        OpaqueOrderPair pair;
        pair.Node(0).block.staticBatchSubMeshCount = 2;
        pair.Node(1).block.staticBatchSubMeshCount = 2;
        c.change(pair);
        EXPECT_EQ(c.first == 1, pair.Less(1, 0)) << c.what;
        EXPECT_EQ(c.first == 0, pair.Less(0, 1)) << c.what;
        // Alike passes keep their selection order, whichever order was kept.
        for (const uint32_t keptFirst : {0u, 1u})
            EXPECT_EQ(c.first == 1 ? 1 : 0, pair.FirstAfterKeptOrder(keptFirst)) << c.what << ", kept " << keptFirst;
    }

    for (const bool frontToBack : {false, true})
    {
        OpaqueOrderPair pair;
        pair.m_Loop->frontToBack = frontToBack;
        pair.Object(0).sortingDistance = std::nanf("");
        EXPECT_NE(pair.Less(0, 1), pair.Less(1, 0)) << frontToBack;
    }
}

std::string DescribePasses(const std::vector<ForwardPass>& passes)
{
    std::string text;
    for (const ForwardPass& pass : passes)
        text += std::to_string(reinterpret_cast<uintptr_t>(pass.pass)) + "/" + std::to_string(pass.objectIndex) + "/" +
                std::to_string(pass.flags) + " ";
    return text;
}

// Whatever the frame leaves alike between its passes (one word varying, none, a key wider than a
// word, distances that are not numbers, static batches among the rest), the sorted passes are those
// the order gives; passes it finds alike stay in the order they were selected in.
TEST(ForwardOpaqueOrder, TheSortedPassesAreThoseTheOrderGivesPairByPair)
{
    struct Case
    {
        const char* what;
        bool frontToBack;
        int objects;
        void (*build)(OpaquePassTable&, std::mt19937&);
    };
    const Case cases[] = {
        {"only the object, passes selected last object first", true, 300,
         [](OpaquePassTable& t, std::mt19937&) {
             for (int i = t.ObjectCount() - 1; i >= 0; --i)
                 t.AddPass(0x2000, i, 1u | kForwardPassFirstOfObject);
         }},
        {"distances in runs of a hundred equal values, nearest last", true, 1000,
         [](OpaquePassTable& t, std::mt19937&) {
             for (int i = 0; i < t.ObjectCount(); ++i)
             {
                 t.Object(i).sortingDistance = 10.0f + static_cast<float>(i / 100) * 2.0f;
                 t.AddPass(0x2000, i, 1u | kForwardPassFirstOfObject);
             }
         }},
        {"only the pass index, one object", true, 1,
         [](OpaquePassTable& t, std::mt19937&) {
             for (uint32_t index : {5u, 2u, 7u, 0u, 3u, 6u, 1u, 4u})
                 t.AddPass(0x2000, 0, index);
         }},
        {"only the sorting key, in its top bits, of static batches", true, 40,
         [](OpaquePassTable& t, std::mt19937&) {
             for (int i = 0; i < t.ObjectCount(); ++i)
             {
                 t.Node(i).block.staticBatchSubMeshCount = 2;
                 t.Node(i).block.sortingKey = (static_cast<uint32_t>(t.ObjectCount() - i) % 7u) << 28;
                 t.AddPass(0x2000, i, 1u | kForwardPassFirstOfObject);
             }
         }},
        {"nothing: later passes of one static batch", true, 12,
         [](OpaquePassTable& t, std::mt19937&) {
             for (int i = 0; i < t.ObjectCount(); ++i)
             {
                 t.Node(i).block.staticBatchSubMeshCount = 2;
                 t.AddPass(0x1000 + 0x10 * static_cast<uintptr_t>(i % 3), t.ObjectCount() - 1 - i,
                           static_cast<uint32_t>(i % 4));
             }
         }},
        {"a mixed frame of few values, NaN and both zeros among the distances", true, 200,
         [](OpaquePassTable& t, std::mt19937& random) {
             const float distances[] = {std::nanf(""), -std::nanf(""), 0.0f, -0.0f, 1.0f, 4.0f, 4.5f, -2.0f, 300.0f};
             const uintptr_t passes[] = {0x1000, 0x2000, uintptr_t{0x7f00deadbee0}};
             for (int i = 0; i < t.ObjectCount(); ++i)
             {
                 RenderNode& node = t.Node(i);
                 RenderObject& object = t.Object(i);
                 node.block.sortingKey = random() % 2;
                 node.block.staticBatchSubMeshCount = static_cast<uint16_t>(random() % 3 == 0 ? 2 : 0);
                 node.block.staticBatchFirstSubMesh = static_cast<uint16_t>(random() % 2);
                 node.block.lightmapIndex = random() % 2 == 0 ? 0xFFFF : 0;
                 node.block.realtimeLightmapIndex = random() % 2 == 0 ? 0xFFFF : 3;
                 node.kindData = 8 + random() % 2;
                 node.sortValue = static_cast<uint16_t>(1 + random() % 3);
                 const int16_t queues[] = {1999, 2000, 2450};
                 object.renderQueue = queues[random() % 3];
                 object.materialSortKey = 4 + random() % 2;
                 object.batchingKey = 6 + random() % 2;
                 object.sortingDistance = distances[random() % (sizeof(distances) / sizeof(distances[0]))];
             }
             for (int p = 0; p < 500; ++p)
                 t.AddPass(passes[random() % 3], static_cast<int>(random() % static_cast<uint32_t>(t.ObjectCount())),
                           (random() % 4) | (random() % 2 == 0 ? kForwardPassFirstOfObject : 0u));
         }},
        {"a key wider than a word: every field spread", false, 300,
         [](OpaquePassTable& t, std::mt19937& random) {
             for (int i = 0; i < t.ObjectCount(); ++i)
             {
                 RenderNode& node = t.Node(i);
                 RenderObject& object = t.Object(i);
                 node.block.sortingKey = random() % 3 == 0 ? random() : 3;
                 node.block.lightmapIndex = static_cast<uint16_t>(random());
                 node.sortValue = static_cast<uint16_t>(random());
                 object.renderQueue = static_cast<int16_t>(random() % 5000);
                 object.materialSortKey = random();
                 object.batchingKey = random();
                 const uint32_t bits = random();
                 std::memcpy(&object.sortingDistance, &bits, sizeof(bits));
             }
             for (int p = 0; p < 700; ++p)
                 t.AddPass((static_cast<uintptr_t>(random()) << 16) | (random() & 0xFFF0u),
                           static_cast<int>(random() % static_cast<uint32_t>(t.ObjectCount())), random() % 256);
         }},
    };
    for (const Case& c : cases)
    {
        OpaquePassTable table(c.objects);
        table.m_Loop->frontToBack = c.frontToBack;
        std::mt19937 random(17);
        c.build(table, random);
        const ForwardRenderLoop& loop = *table.m_Loop;
        std::vector<ForwardPass> expected(loop.passes.begin(), loop.passes.end());
        std::stable_sort(expected.begin(), expected.end(),
                         [&loop](const ForwardPass& a, const ForwardPass& b) { return ForwardOpaqueLess(loop, a, b); });
        SortForwardPasses(*table.m_Loop);
        const std::vector<ForwardPass> sorted(loop.passes.begin(), loop.passes.end());
        EXPECT_EQ(DescribePasses(expected), DescribePasses(sorted)) << c.what;
    }
}

// The order kept from the frame before: a frame sorts as a fresh sort would whatever the kept
// order holds. Each case sorts a first frame, changes the passes (or the kept order), sorts the
// second frame with the kept order and compares it with the order applied pair by pair by a stable
// sort; the order kept after it is the places of the sorted passes, so a third frame alike to the
// second takes it as it is.
TEST(ForwardOpaqueOrder, AFrameTakesTheKeptOrderOnlyWhereAFreshSortGivesIt)
{
    // Passes of objects 0..n-1 selected in object order; distances from the table, static batches
    // where the entry is negative (all alike but their places).
    struct Frame
    {
        std::vector<float> distances;
    };
    struct Case
    {
        const char* what;
        Frame first;
        Frame second;
        // Applied to the kept order before the second frame; null leaves it as the first left it.
        void (*tamper)(dynamic_array<uint32_t>&);
    };
    const Case cases[] = {
        {"an unchanged frame", {{9, 3, 7, 1, 5}}, {{9, 3, 7, 1, 5}}, nullptr},
        {"one pass moved nearer", {{9, 3, 7, 1, 5}}, {{9, 3, 0.5f, 1, 5}}, nullptr},
        {"two passes traded places", {{9, 3, 7, 1, 5}}, {{9, 7, 3, 1, 5}}, nullptr},
        {"a pass fewer", {{9, 3, 7, 1, 5}}, {{9, 3, 7, 1}}, nullptr},
        {"a pass more", {{9, 3, 7, 1}}, {{9, 3, 7, 1, 5}}, nullptr},
        // Static-batch passes are alike but for their places: one added in front of them and the
        // last removed keeps the count, and the kept places now name other passes.
        {"alike passes: one added in front, one removed behind", {{-1, -1, 4, -1}}, {{-1, -1, -1, 4}}, nullptr},
        {"alike passes kept out of their places", {{-1, -1, 2}}, {{-1, -1, 2}},
         [](dynamic_array<uint32_t>& kept) { std::swap(kept[0], kept[1]); }},
        {"a kept place repeated", {{9, 3, 7, 1, 5}}, {{9, 3, 7, 1, 5}},
         [](dynamic_array<uint32_t>& kept) { kept[1] = kept[0]; }},
        {"a kept place outside the passes", {{9, 3, 7, 1, 5}}, {{9, 3, 7, 1, 5}},
         [](dynamic_array<uint32_t>& kept) { kept[4] = 5; }},
        {"the kept order reversed", {{9, 3, 7, 1, 5}}, {{9, 3, 7, 1, 5}},
         [](dynamic_array<uint32_t>& kept) { std::reverse(kept.begin(), kept.end()); }},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> kept(kMemTempAlloc);
        const size_t objects = std::max(c.first.distances.size(), c.second.distances.size());
        OpaquePassTable table(static_cast<int>(objects));
        table.m_Loop->keptOpaqueOrder = &kept;
        const auto sortFrame = [&table](const Frame& frame) {
            table.m_Loop->passes.clear();
            for (size_t i = 0; i < frame.distances.size(); ++i)
            {
                const bool batch = frame.distances[i] < 0.0f;
                table.Node(static_cast<int>(i)).block.staticBatchSubMeshCount = batch ? 2 : 0;
                table.Object(static_cast<int>(i)).sortingDistance = batch ? 1.0f : frame.distances[i];
                table.AddPass(0x2000, static_cast<int>(i), 1u | kForwardPassFirstOfObject);
            }
            const ForwardRenderLoop& loop = *table.m_Loop;
            std::vector<ForwardPass> expected(loop.passes.begin(), loop.passes.end());
            std::stable_sort(expected.begin(), expected.end(), [&loop](const ForwardPass& a, const ForwardPass& b) {
                return ForwardOpaqueLess(loop, a, b);
            });
            const std::vector<ForwardPass> selected(loop.passes.begin(), loop.passes.end());
            SortForwardPasses(*table.m_Loop);
            return std::make_tuple(expected, selected, std::vector<ForwardPass>(loop.passes.begin(), loop.passes.end()));
        };
        sortFrame(c.first);
        if (c.tamper != nullptr)
            c.tamper(kept);
        const auto [expected, selected, sorted] = sortFrame(c.second);
        EXPECT_EQ(DescribePasses(expected), DescribePasses(sorted)) << c.what;
        ASSERT_EQ(kept.size(), selected.size()) << c.what;
        std::vector<ForwardPass> fromKept;
        for (uint32_t place : kept)
            fromKept.push_back(selected[place < selected.size() ? place : 0]);
        EXPECT_EQ(DescribePasses(expected), DescribePasses(fromKept)) << c.what << ": the order kept";
        const auto [again, unused, third] = sortFrame(c.second);
        EXPECT_EQ(DescribePasses(again), DescribePasses(third)) << c.what << ": the frame after";
    }
}

TEST(ForwardRenderJobs, AGrabTakesOneJobAndGraphicsJobsShareThePassesAmongTheWorkers)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool graphicsJobs;
        int workers;
        int passes;
        int jobs;
        int perJob;
    };
    const Case cases[] = {
        {"no graphics jobs", 0, false, 4, 1000, 1, 1001},
        {"four workers", 0, true, 4, 1000, 4, 251},
        {"few passes: jobs until they are covered", 0, true, 4, 300, 3, 128},
        {"a grab", kForwardLoopGrabTaken, true, 4, 1000, 1, 1001},
        {"no workers", 0, true, 0, 1000, 1, 1001},
    };
    for (const Case& c : cases)
    {
        int perJob = 0;
        EXPECT_EQ(c.jobs, ComputeForwardRenderJobCount(c.flags, c.graphicsJobs, c.workers, c.passes, &perJob)) << c.what;
        EXPECT_EQ(c.perJob, perJob) << c.what;
    }
}
} // namespace
