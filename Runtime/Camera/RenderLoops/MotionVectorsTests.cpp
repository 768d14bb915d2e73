// The motion vectors pass over hand-made render nodes on a recording device: each precondition
// turning the pass off, which objects are drawn again (the 1e-5 rule, forced zero motion, last
// positions, an own "MOTIONVECTORS" pass), the target for single-sample and multisampled camera
// targets, one empty job without objects, the LOD fade's sign, the draw order, and the caps flag
// and non-jittered view-projection the pass and the scripts read.
#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;

struct MotionDraw
{
    int node;
    float lodFade;
    float hasLastPositionData;
    float forceNoMotion;
    float depthBias;
    Matrix4x4f previousModel;
};

std::vector<MotionDraw> g_MotionDraws;

// What the pass drew and bound: the target setups, the quads with the depth writes in force, the
// per-draw values, and each render-job call with its ranges.
class MotionRecordingDevice : public RecordingPassDevice
{
public:
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override { targets.push_back(setup); }
    void ImmediateBegin(int primitive, const void*) override
    {
        quadPrimitives.push_back(primitive);
        quadDepthWrites.push_back(lastDepth != nullptr ? lastDepth->depthWrite : -1);
        normals.clear();
    }
    void ImmediateNormal(float x, float y, float z) override { normals.push_back(Vector3f(x, y, z)); }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        auto floatOf = [&sheet](const char* name) {
            const int index = sheet.Find(kShaderPropertyFloat, PropertyNameToIndex(name));
            return index >= 0 ? sheet.GetFloatAt(index) : NAN;
        };
        last.hasLastPositionData = floatOf("_HasLastPositionData");
        last.forceNoMotion = floatOf("_ForceNoMotion");
        last.depthBias = floatOf("_MotionVectorDepthBias");
        const int matrix = sheet.Find(kShaderPropertyMatrix, PropertyNameToIndex("_PreviousM"));
        if (matrix >= 0)
            std::memcpy(last.previousModel.GetPtr(), sheet.GetValueAddress(matrix), sizeof(float) * 16);
    }
    void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData* const* jobData,
                           RenderJobObject* userData, const JobToken& dependency) override
    {
        std::vector<std::pair<int, int>> ranges;
        for (int i = 0; i < count; ++i)
        {
            const MotionVectorRenderJob* job = static_cast<const MotionVectorRenderJob*>(jobData[i]);
            ranges.emplace_back(job->firstEntry, job->endEntry);
        }
        jobCalls.push_back(ranges);
        GfxDevice::ExecuteRenderJobs(count, function, jobData, userData, dependency);
    }

    std::vector<RenderTargetSetup> targets;
    std::vector<int> quadPrimitives;
    std::vector<int> quadDepthWrites;
    std::vector<Vector3f> normals;
    std::vector<std::vector<std::pair<int, int>>> jobCalls;
    MotionDraw last = {};
};

MotionRecordingDevice* g_MotionDevice = nullptr;

void RecordMotionDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    MotionDraw draw = g_MotionDevice->last;
    draw.node = nodeIndex;
    draw.lodFade = GetGfxDevice()->GetBuiltinVector(kBuiltinVectorLODFade).x;
    g_MotionDraws.push_back(draw);
}

SerializedPass StatePass(const char* name, const char* lightMode, bool depthWrite)
{
    SerializedPass pass = StoredPass(name, lightMode);
    pass.m_State.zWrite = SerializedShaderFloatValue(depthWrite ? 1.0f : 0.0f);
    return pass;
}

class MotionVectorsTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&recording);
        SetRealGfxDevice(&recording);
        g_MotionDevice = &recording;
        g_MotionDraws.clear();
        InitRenderSurfaceOwnerMap();
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        GetGraphicsCaps()->supportsMotionVectors = true;
        m_SavedTextureCaps = GetTextureDeviceCaps();
        for (uint8_t& supported : GetTextureDeviceCaps().supportsRenderTextureFormat)
            supported = 1;
        GetTextureDeviceCaps().maxRenderTextureSize = 4096;
        GetTextureDeviceCaps().npotRenderTextureSupport = 2;
        m_PreviousSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
        settings = static_cast<GraphicsSettings*>(
            Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kGraphicsSettingsSlot, settings);
        motionShader = LoadShader("Hidden/Tested/MotionVectors",
                                  {StoredSubShader({StatePass("objects", "MOTIONVECTORS", false),
                                                    StatePass("camera shared depth", nullptr, false),
                                                    StatePass("camera own depth", nullptr, true)})});
        settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors) = BuiltinShaderSettings{motionShader->GetInstanceID(), 1};
        litShader = LoadShader("Tested/Lit", {StoredSubShader({StoredPass("base", "FORWARDBASE")})});

        camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
        target = NewTarget(1);
        camera->SetTargetBuffers(target);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        loop.BeginFrame(*camera, shared);
    }
    void TearDown() override
    {
        loop.EndFrame();
        for (RenderTexture* texture : m_Taken)
            GetTempRenderTexturePool()->Release(texture);
        shared->Release();
        DestroyObjectNow(camera);
        for (RenderTexture* texture : m_Targets)
            DestroyObjectNow(texture);
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        CleanupMotionVectorMaterial();
        SetGlobalManager(kGraphicsSettingsSlot, m_PreviousSettings);
        DestroyObjectNow(settings);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        CleanupRenderSurfaceOwnerMap();
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        g_MotionDevice = nullptr;
        ParsedShaderFixture::TearDown();
    }

    RenderTexture* NewTarget(int antiAliasing)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->SetWidth(96);
        texture->SetHeight(48);
        texture->SetAntiAliasing(antiAliasing);
        texture->SetDepthFormat(2);
        m_Targets.push_back(texture);
        return texture;
    }

    // A node of the shader's material (mode, matrices as given), and its object in the opaque list.
    RenderNode& AddObject(Shader* shader, int mode, const Matrix4x4f& current, const Matrix4x4f& previous)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        m_Materials.push_back(material);
        material->GetProperties();
        SharedMaterialData* data = material->GetSharedMaterialData();
        data->AddRef();
        m_NodeMaterials.push_back(RenderNodeMaterial{data, -1});
        RenderNodeQueue& queue = shared->queues[0];
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.block.worldMatrix = current;
        node.block.prevWorldMatrix = previous;
        node.block.motionVectors = static_cast<uint8_t>(mode);
        node.materialCount = 1;
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordMotionDraw);
        RenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.nodeIndex = static_cast<uint32_t>(index);
        object.renderQueue = 2000;
        object.subShaderIndex = -1;
        loop.GetContext()->opaqueObjects.push_back(object);
        return node;
    }
    void Render()
    {
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = &m_NodeMaterials[static_cast<size_t>(i)];
        RenderMotionVectors(*loop.GetContext());
    }
    RenderTexture* MotionTarget() const { return loop.GetRenderTexture(kRenderLoopMotionVectorSlot); }
    // The slot's texture, taken out of the slot so that the test hands it back itself.
    RenderTexture* TakeMotionTarget()
    {
        RenderTexture* texture = MotionTarget();
        loop.SetRenderTexture(kRenderLoopMotionVectorSlot, nullptr);
        if (texture != nullptr)
            m_Taken.push_back(texture);
        return texture;
    }
    const ShaderPropertySheet& Globals() const { return GetDefaultShaderPassContext()->globalProperties; }
    bool GlobalTextureSet() const
    {
        return Globals().Find(kShaderPropertyTexture, PropertyNameToIndex("_CameraMotionVectorsTexture")) >= 0;
    }

    MotionRecordingDevice recording;
    GraphicsSettings* settings = nullptr;
    Shader* motionShader = nullptr;
    Shader* litShader = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop loop;
    std::vector<RenderTexture*> m_Targets;
    std::vector<RenderTexture*> m_Taken;
    std::vector<Material*> m_Materials;
    std::vector<RenderNodeMaterial> m_NodeMaterials;

private:
    Object* m_PreviousSettings = nullptr;
    TextureDeviceCaps m_SavedTextureCaps;
    bool m_OwnsPassContext = false;
};

bool MatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

Matrix4x4f Moved(float x)
{
    Matrix4x4f m = Matrix4x4f::kIdentity;
    m.Get(0, 3) = x;
    return m;
}

// Each case breaks one precondition of the complete set-up; only the complete one makes a target,
// draws the camera quad and the moved object, and publishes the texture.
TEST_F(MotionVectorsTest, EachPreconditionAloneTurnsThePassOff)
{
    Shader* twoPasses = LoadShader("Hidden/Tested/TwoPasses", {StoredSubShader({StatePass("objects", "MOTIONVECTORS", false),
                                                                                StatePass("camera", nullptr, false)})});
    Shader* noObjectPass = LoadShader("Hidden/Tested/NoObjectPass",
                                      {StoredSubShader({StatePass("a", nullptr, false), StatePass("b", nullptr, false),
                                                        StatePass("c", nullptr, true)})});
    Shader* unsupported = LoadShader("Hidden/Tested/Unsupported", {});
    ASSERT_FALSE(unsupported->IsSupported());
    const int both = kDepthTextureDepth | kDepthTextureMotionVectors;
    const int32_t motion = motionShader->GetInstanceID();
    const struct
    {
        const char* label;
        int depthMode;
        int32_t settingMode;
        int32_t shader;
        bool caps;
        bool expected;
        // What the scripts' SystemInfo.supportsMotionVectors answers: the camera and the passes
        // play no part in it.
        bool supported;
    } cases[] = {
        {"everything", both, 1, motion, true, true, true},
        {"motion vectors without depth", kDepthTextureMotionVectors, 1, motion, true, false, true},
        {"depth without motion vectors", kDepthTextureDepth, 1, motion, true, false, true},
        {"the setting off", both, 0, motion, true, false, false},
        {"no shader", both, 1, 0, true, false, false},
        {"a shader id naming nothing", both, 1, 987654, true, false, false},
        {"an unsupported shader", both, 1, unsupported->GetInstanceID(), true, false, false},
        {"no device capability", both, 1, motion, false, false, false},
        {"two passes", both, 1, twoPasses->GetInstanceID(), true, false, true},
        {"no MOTIONVECTORS pass", both, 1, noObjectPass->GetInstanceID(), true, false, true},
    };
    AddObject(litShader, kMotionVectorModeObject, Moved(0.1f), Matrix4x4f::kIdentity);
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        GetDefaultShaderPassContext()->globalProperties.Clear(true);
        g_MotionDraws.clear();
        recording.quadPrimitives.clear();
        recording.jobCalls.clear();
        // Stored directly: the setter adds the depth bit to a mode asking for motion vectors, but a
        // loaded camera keeps the stored mode.
        camera->GetState().m_DepthTextureMode = c.depthMode;
        settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors) = BuiltinShaderSettings{c.shader, c.settingMode};
        GetGraphicsCaps()->supportsMotionVectors = c.caps;
        EXPECT_EQ(c.supported, MotionVectorsSupported());
        Render();
        EXPECT_EQ(c.expected, MotionTarget() != nullptr);
        EXPECT_EQ(c.expected, GlobalTextureSet());
        EXPECT_EQ(c.expected ? 1u : 0u, recording.quadPrimitives.size());
        EXPECT_EQ(c.expected ? 1u : 0u, g_MotionDraws.size());
        EXPECT_EQ(c.expected ? 1u : 0u, recording.jobCalls.size());
        EXPECT_EQ(c.expected ? 1 : 0, pool.GetInUseCount());
        if (RenderTexture* texture = TakeMotionTarget())
        {
            pool.Release(texture);
            m_Taken.pop_back();
        }
    }
}

// A camera target the pool cannot match (a zero-sized viewport of a multisampled target) stops the
// pass: no slot texture, no global texture, no draws.
TEST_F(MotionVectorsTest, APoolThatGivesNoTargetStopsThePass)
{
    RenderTexture* multisampled = NewTarget(4);
    camera->SetTargetBuffers(multisampled);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    AddObject(litShader, kMotionVectorModeObject, Moved(0.1f), Matrix4x4f::kIdentity);
    Render();
    EXPECT_EQ(nullptr, MotionTarget());
    EXPECT_FALSE(GlobalTextureSet());
    EXPECT_TRUE(recording.quadPrimitives.empty());
    EXPECT_TRUE(g_MotionDraws.empty());
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}

// Single-sample target: its size, no depth of its own, its depth surface bound, camera pass 1 (no
// depth writes). Multisampled: the pixel viewport's size, a depth of its own bound, pass 2 (depth
// writes). Format 13, one sample, each time.
TEST_F(MotionVectorsTest, TheTargetFollowsTheCameraTargetsSampleCount)
{
    const struct
    {
        int antiAliasing;
        Rectf viewport;
        int width;
        int height;
        bool ownDepth;
    } cases[] = {
        {1, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 96, 48, false},
        {4, Rectf(0.0f, 0.0f, 0.5f, 0.5f), 48, 24, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.antiAliasing);
        RenderTexture* cameraTarget = NewTarget(c.antiAliasing);
        ASSERT_TRUE(cameraTarget->EnsureCreated() || c.antiAliasing > 1);
        camera->SetTargetBuffers(cameraTarget);
        camera->SetNormalizedViewportRect(c.viewport);
        recording.targets.clear();
        recording.quadDepthWrites.clear();
        Render();
        RenderTexture* motion = TakeMotionTarget();
        ASSERT_NE(nullptr, motion);
        EXPECT_EQ(c.width, motion->GetDataWidth());
        EXPECT_EQ(c.height, motion->GetDataHeight());
        EXPECT_EQ(kMotionVectorRenderTextureFormat, motion->GetColorFormat());
        EXPECT_EQ(1, motion->GetAntiAliasing());
        EXPECT_EQ(c.ownDepth ? 2 : 0, motion->GetDepthFormat());
        ASSERT_FALSE(recording.targets.empty());
        const RenderTargetSetup& bound = recording.targets.front();
        EXPECT_EQ(1, bound.colorCount);
        EXPECT_EQ(motion->GetColorSurfaceHandle(), bound.color[0]);
        EXPECT_EQ(c.ownDepth ? motion->GetDepthSurfaceHandle() : cameraTarget->GetDepthSurfaceHandle(), bound.depth);
        ASSERT_EQ(1u, recording.quadDepthWrites.size());
        EXPECT_EQ(c.ownDepth ? 1 : 0, recording.quadDepthWrites[0]);
        // The camera's target is bound again afterwards.
        if (c.antiAliasing == 1)
        {
            EXPECT_EQ(cameraTarget->GetColorSurfaceHandle(), recording.targets.back().color[0]);
        }
    }
}

// Objects of mode 0 never draw; mode 1 draws when a matrix element moved by more than 1e-5, when the
// renderer brings last positions, or when its shader has its own pass; mode 2 always, with
// "_ForceNoMotion" 1.
TEST_F(MotionVectorsTest, OnlyObjectsThatMovedBringDataOrForceZeroMotionAreDrawn)
{
    Shader* ownPass = LoadShader("Tested/OwnMotion", {StoredSubShader({StoredPass("base", "FORWARDBASE"),
                                                                       StatePass("own", "MOTIONVECTORS", false)})});
    Matrix4x4f tiny = Matrix4x4f::kIdentity;
    tiny.Get(1, 3) = 1e-5f;
    Matrix4x4f small = Matrix4x4f::kIdentity;
    small.Get(1, 3) = 2e-5f;
    AddObject(litShader, kMotionVectorModeCamera, Moved(5.0f), Matrix4x4f::kIdentity);   // 0: camera only
    AddObject(litShader, kMotionVectorModeObject, tiny, Matrix4x4f::kIdentity);          // 1: not moved
    AddObject(litShader, kMotionVectorModeObject, small, Matrix4x4f::kIdentity);         // 2: moved
    AddObject(litShader, kMotionVectorModeForceNoMotion, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity); // 3
    AddObject(litShader, kMotionVectorModeObject, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity).block.hasLastPositions = 1; // 4
    AddObject(ownPass, kMotionVectorModeObject, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity); // 5
    AddObject(litShader, kMotionVectorModeObject, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity); // 6: still
    Render();
    std::vector<int> drawn;
    for (const MotionDraw& draw : g_MotionDraws)
        drawn.push_back(draw.node);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), drawn);
    for (const MotionDraw& draw : g_MotionDraws)
    {
        SCOPED_TRACE(draw.node);
        EXPECT_EQ(draw.node == 3 ? 1.0f : 0.0f, draw.forceNoMotion);
        EXPECT_EQ(draw.node == 4 ? 1.0f : 0.0f, draw.hasLastPositionData);
        EXPECT_FLOAT_EQ(-0.001f, draw.depthBias);
        EXPECT_TRUE(MatricesEqual(Matrix4x4f::kIdentity, draw.previousModel));
    }
    TakeMotionTarget();
    EXPECT_FALSE(MotionVectorMatricesDiffer(tiny, Matrix4x4f::kIdentity));
    EXPECT_TRUE(MotionVectorMatricesDiffer(small, Matrix4x4f::kIdentity));
}

// With nothing to draw one empty job still runs, and the texture holds the camera motion only.
TEST_F(MotionVectorsTest, NoQualifyingObjectRunsOneEmptyJob)
{
    AddObject(litShader, kMotionVectorModeObject, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity);
    Render();
    ASSERT_NE(nullptr, TakeMotionTarget());
    ASSERT_EQ(1u, recording.jobCalls.size());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}}), recording.jobCalls[0]);
    EXPECT_TRUE(g_MotionDraws.empty());
    EXPECT_EQ(1u, recording.quadPrimitives.size());
}

// Cross-fading objects hand the device the sign of their fade, not its value.
TEST_F(MotionVectorsTest, TheLodFadeReachesTheDeviceAsItsSign)
{
    const float fades[] = {0.37f, -0.6f, 0.0f, -0.0f};
    for (float fade : fades)
        AddObject(litShader, kMotionVectorModeForceNoMotion, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity).lodFade = fade;
    Render();
    ASSERT_NE(nullptr, TakeMotionTarget());
    ASSERT_EQ(4u, g_MotionDraws.size());
    const float expected[] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (const MotionDraw& draw : g_MotionDraws)
        EXPECT_EQ(expected[draw.node], draw.lodFade) << "fade " << fades[draw.node];
}

// The camera quad covers the viewport: its corners' camera-space points at the near plane, in the
// order bottom-left, top-left, top-right, bottom-right.
TEST_F(MotionVectorsTest, TheCameraQuadCarriesItsCornersAtTheNearPlane)
{
    Render();
    ASSERT_NE(nullptr, TakeMotionTarget());
    ASSERT_EQ(4u, recording.normals.size());
    const float nearDistance = camera->GetProjectionNear();
    for (const Vector3f& corner : recording.normals)
        EXPECT_FLOAT_EQ(nearDistance, corner.z);
    EXPECT_LT(recording.normals[0].x, 0.0f);
    EXPECT_LT(recording.normals[0].y, 0.0f);
    EXPECT_GT(recording.normals[1].y, 0.0f);
    EXPECT_GT(recording.normals[2].x, 0.0f);
    EXPECT_LT(recording.normals[3].y, 0.0f);
}

// The draw order's keys one by one: each pair differs in one key and the earlier one draws first.
TEST_F(MotionVectorsTest, EntriesSortByTheirKeysInOrder)
{
    struct Keys
    {
        uint32_t sortingKey;
        int16_t queue;
        float distance;
        uint32_t batchingKey;
        uint16_t sortValue;
    };
    const struct
    {
        const char* label;
        Keys first;
        Keys second;
    } cases[] = {
        {"sorting key ascending", {1, 3000, 9.0f, 9, 9}, {2, 1000, 1.0f, 1, 1}},
        {"queue ascending", {1, 1000, 9.0f, 1, 1}, {1, 2000, 1.0f, 9, 9}},
        {"distance's top bits ascending", {1, 2000, 1.0f, 1, 1}, {1, 2000, 4.0f, 9, 9}},
        {"batching key descending", {1, 2000, 1.0f, 9, 1}, {1, 2000, 1.0f, 1, 9}},
        {"distance descending within its top bits", {1, 2000, 1.5f, 1, 1}, {1, 2000, 1.25f, 1, 9}},
        {"secondary sort value descending", {1, 2000, 1.0f, 1, 9}, {1, 2000, 1.0f, 1, 1}},
        {"object index last", {1, 2000, 1.0f, 1, 1}, {1, 2000, 1.0f, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        shared->queues[0].ReleaseNodes();
        loop.GetContext()->opaqueObjects.clear();
        m_NodeMaterials.clear();
        for (const Keys& keys : {c.first, c.second})
        {
            RenderNode& node = AddObject(litShader, kMotionVectorModeForceNoMotion, Matrix4x4f::kIdentity,
                                         Matrix4x4f::kIdentity);
            node.block.sortingKey = keys.sortingKey;
            node.sortValue = keys.sortValue;
            RenderObject& object = loop.GetContext()->opaqueObjects.back();
            object.renderQueue = keys.queue;
            object.sortingDistance = keys.distance;
            object.batchingKey = keys.batchingKey;
        }
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = &m_NodeMaterials[static_cast<size_t>(i)];
        MotionVectorRenderSet* set = new (MallocWithLabel(sizeof(MotionVectorRenderSet), 16, kMemTempJobAlloc, 0,
                                                          __FILE__, __LINE__)) MotionVectorRenderSet(*loop.GetContext(), nullptr);
        MotionVectorEntry a = {};
        a.renderObject = 0;
        MotionVectorEntry b = {};
        b.renderObject = 1;
        EXPECT_TRUE(MotionVectorEntryLess(*set, a, b));
        EXPECT_FALSE(MotionVectorEntryLess(*set, b, a));
        EXPECT_FALSE(MotionVectorEntryLess(*set, a, a));
        set->Release();
    }
}

// The non-jittered view-projection is the device-convention projection without jitter times the
// view; without jitter it is the stored previous one of the same pose.
TEST_F(MotionVectorsTest, TheNonJitteredViewProjectionDropsTheJitterOnly)
{
    camera->UpdatePreviousViewProjection();
    const Matrix4x4f plain = ComputeNonJitteredViewProjection(*camera);
    EXPECT_TRUE(MatricesEqual(camera->GetPreviousViewProjectionMatrix(), plain));
    Matrix4x4f jittered = camera->GetProjectionMatrix();
    jittered.Get(0, 2) += 0.25f;
    camera->SetProjectionMatrix(jittered);
    Matrix4x4f unjittered = jittered;
    unjittered.Get(0, 2) -= 0.25f;
    camera->SetNonJitteredProjectionMatrix(unjittered);
    EXPECT_TRUE(MatricesEqual(plain, ComputeNonJitteredViewProjection(*camera)));
}
} // namespace

namespace
{
// The target lives in its slot until the frame ends, which hands it back to the pool.
TEST_F(MotionVectorsTest, TheFramesEndHandsTheTargetBackToThePool)
{
    Render();
    ASSERT_NE(nullptr, MotionTarget());
    EXPECT_EQ(1, GetTempRenderTexturePool()->GetInUseCount());
    loop.EndFrame();
    EXPECT_EQ(nullptr, MotionTarget());
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    EXPECT_EQ(1, GetTempRenderTexturePool()->GetFreeCount());
}
} // namespace
