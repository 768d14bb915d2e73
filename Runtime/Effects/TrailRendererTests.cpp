// TrailRenderer: when points are recorded and expire, the ring's growth, autodestruction, the bounds
// that outlive the points, the strip from the object through the points, and the stored form with
// its oldest layout.
#include "Runtime/Effects/TrailRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Effects/Testing/StripTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
const bool g_EffectsClassesForTrailTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);
const bool g_CameraClassForTrailTests = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

double ReadTrailTestClock()
{
    return 0.0;
}

// Frames of a quarter second on a time manager and a delayed-call manager of the test's own.
class TrailRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_PreviousTime = GetGlobalManagerOrNull(kTimeManagerSlot);
        m_PreviousCalls = GetGlobalManagerOrNull(kDelayedCallManagerSlot);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Calls = static_cast<DelayedCallManager*>(
            Object::CreateByFactory(&g_DelayedCallManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        ASSERT_NE(nullptr, m_Calls);
        m_Time->Reset();
        m_Time->SetRealClock(&ReadTrailTestClock);
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(4);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        SetGlobalManager(kDelayedCallManagerSlot, m_Calls);
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        m_Device.EndAllGeometryJobs();
        SetGfxDevice(nullptr);
        RunDueDestructions();
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        SetGlobalManager(kDelayedCallManagerSlot, m_PreviousCalls);
        DestroyObjectNow(m_Calls);
        DestroyObjectNow(m_Time);
        RendererTest::TearDown();
    }

    // A trail on an active game object, reset as a new component is.
    TrailRenderer* NewTrail(const char* name, bool reset = true)
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(0, 0, 0));
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        TrailRenderer* trail = TransformTestFixtures::NewObject<TrailRenderer>();
        if (reset)
            trail->ResetToDefaults();
        gameObject->AppendComponentPair(*trail);
        trail->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        m_GameObjectIDs[gameObject] = gameObject->GetInstanceID();
        return trail;
    }
    // Where the game object is now, as its "OnTransformChanged" tells the trail.
    static void MoveTo(TrailRenderer& trail, const Vector3f& position)
    {
        static_cast<Transform*>(trail.GetGameObject()->GetTransformComponent())->SetPosition(position);
        trail.OnTransformChanged();
    }
    // One frame: the clock advances, then the trail's update runs.
    void Step(TrailRenderer& trail)
    {
        m_Time->Update();
        trail.UpdateSceneMembership();
    }
    float Now() const { return static_cast<float>(m_Time->GetCurTime()); }
    // Runs the scheduled destructions and forgets the game objects they destroyed.
    void RunDueDestructions()
    {
        m_Calls->ClearAll();
        std::vector<GameObject*> alive;
        for (auto* gameObject : m_GameObjects)
            if (Object::FindByInstanceID(m_GameObjectIDs[gameObject]) != nullptr)
                alive.push_back(gameObject);
        m_GameObjects.assign(alive.begin(), alive.end());
    }

    StripTestDevice m_Device;
    std::vector<Object*> m_Objects;
    Object* m_PreviousTime = nullptr;
    Object* m_PreviousCalls = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::map<const void*, int32_t> m_GameObjectIDs;
};

// A reset trail records where it stands at once; then only a move beyond the minimum distance from
// the newest point records one. A loaded trail waits for its transform to change.
TEST_F(TrailRendererTest, PointsAreRecordedOnlyPastTheMinimumDistance)
{
    TrailRenderer* trail = NewTrail("reset");
    trail->m_MinVertexDistance = 0.5f;
    Step(*trail);
    ASSERT_EQ(1, trail->GetPointCount());
    EXPECT_EQ(Now(), trail->GetPoint(0).time);
    Step(*trail);
    EXPECT_EQ(1, trail->GetPointCount()) << "no move, no point";
    MoveTo(*trail, Vector3f(0.5f, 0, 0));
    Step(*trail);
    EXPECT_EQ(1, trail->GetPointCount()) << "exactly the minimum distance";
    MoveTo(*trail, Vector3f(0.501f, 0, 0));
    Step(*trail);
    ASSERT_EQ(2, trail->GetPointCount());
    EXPECT_EQ(0.501f, trail->GetPoint(1).x);

    TrailRenderer* loaded = NewTrail("loaded", false);
    loaded->m_Time = 5.0f;
    Step(*loaded);
    EXPECT_EQ(0, loaded->GetPointCount());
    loaded->OnTransformChanged();
    Step(*loaded);
    EXPECT_EQ(1, loaded->GetPointCount());
}

// A point lives its lifetime: at exactly recorded time + lifetime it stays, after it goes. A
// disabled trail records nothing, but its points still expire.
TEST_F(TrailRendererTest, PointsExpireAfterTheirLifetimeAlsoWhenDisabled)
{
    TrailRenderer* trail = NewTrail("expiring");
    trail->m_Time = 1.0f;
    Step(*trail);
    const float recorded = trail->GetPoint(0).time;
    while (Now() < recorded + 1.0f)
        Step(*trail);
    EXPECT_EQ(recorded + 1.0f, Now());
    EXPECT_EQ(1, trail->GetPointCount()) << "at exactly the lifetime";
    Step(*trail);
    EXPECT_EQ(0, trail->GetPointCount());

    MoveTo(*trail, Vector3f(1, 0, 0));
    Step(*trail);
    ASSERT_EQ(1, trail->GetPointCount());
    trail->SetEnabled(false);
    MoveTo(*trail, Vector3f(2, 0, 0));
    Step(*trail);
    EXPECT_EQ(1, trail->GetPointCount()) << "a disabled trail records nothing";
    for (int i = 0; i < 4; ++i)
        Step(*trail);
    EXPECT_EQ(0, trail->GetPointCount()) << "but its points expire";
}

// Three live points in a full ring whose oldest slot is 2: the fourth point lays the ring out oldest
// first in four slots.
TEST_F(TrailRendererTest, AFullRingGrowsByOneSlotInAgeOrder)
{
    TrailRenderer* trail = NewTrail("ring");
    // Half a second keeps three quarter-second points alive.
    trail->m_Time = 0.5f;
    float x = 0.0f;
    for (int frame = 0; frame < 5; ++frame)
    {
        MoveTo(*trail, Vector3f(x, 0, 0));
        Step(*trail);
        x += 1.0f;
    }
    ASSERT_EQ(3, trail->GetPointCount());
    ASSERT_EQ(3u, trail->GetPointList()->points.size());
    ASSERT_EQ(2u, trail->GetOldestIndex());
    EXPECT_EQ(1u, trail->GetNewestIndex());

    trail->m_Time = 100.0f;
    MoveTo(*trail, Vector3f(x, 0, 0));
    Step(*trail);
    ASSERT_EQ(4u, trail->GetPointList()->points.size());
    EXPECT_EQ(0u, trail->GetOldestIndex());
    EXPECT_EQ(3u, trail->GetNewestIndex());
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(static_cast<float>(slot + 2), trail->GetPointList()->points[slot].x) << slot;
}

TEST_F(TrailRendererTest, AutodestructionFollowsAnArmedTrailRunningOut)
{
    struct Case
    {
        const char* name;
        bool autodestruct;
        int moves;     // recorded points beyond the first
        bool clear;    // cleared instead of left to expire
        size_t destructions;
    };
    const Case cases[] = {{"two points expiring to one", true, 1, false, 1},
                          {"never more than one", true, 0, false, 0},
                          {"armed and cleared", true, 1, true, 1},
                          {"not autodestructing", false, 1, false, 0}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        RunDueDestructions();
        TrailRenderer* trail = NewTrail(test.name);
        const int32_t gameObjectID = trail->GetGameObject()->GetInstanceID();
        trail->m_Autodestruct = test.autodestruct;
        trail->m_Time = 0.25f;
        Step(*trail);
        for (int i = 0; i < test.moves; ++i)
        {
            MoveTo(*trail, Vector3f(static_cast<float>(i + 1), 0, 0));
            Step(*trail);
        }
        EXPECT_EQ(test.moves > 0, trail->IsArmed());
        EXPECT_EQ(0u, m_Calls->GetCallCount());
        if (test.clear)
            trail->Clear();
        Step(*trail);
        Step(*trail);
        EXPECT_LE(trail->GetPointCount(), 1);
        // A due destruction waits in the delayed-call manager, once or again each update.
        if (test.destructions == 0)
        {
            EXPECT_EQ(0u, m_Calls->GetCallCount());
        }
        else
        {
            EXPECT_LE(test.destructions, m_Calls->GetCallCount());
        }
        RunDueDestructions();
        EXPECT_EQ(test.destructions == 0, Object::FindByInstanceID(gameObjectID) != nullptr) << "the game object's end";
    }
}

// The box grows with the recorded points and is kept when they expire, until the trail is cleared.
TEST_F(TrailRendererTest, BoundsOutliveTheExpiredPoints)
{
    TrailRenderer* trail = NewTrail("bounded");
    trail->m_Time = 0.25f;
    Step(*trail);
    MoveTo(*trail, Vector3f(10, 0, 0));
    Step(*trail);
    for (int i = 0; i < 3; ++i)
        Step(*trail);
    EXPECT_LE(trail->GetPointCount(), 1);
    trail->MarkBoundsDirty();
    EXPECT_EQ(Vector3f(5, 0, 0), trail->GetWorldAABB().m_Center);
    EXPECT_EQ(Vector3f(5, 0, 0), trail->GetWorldAABB().m_Extent);
    EXPECT_EQ(Vector3f(-5, 0, 0), trail->GetLocalAABB().m_Center);
    trail->Clear();
    trail->MarkBoundsDirty();
    EXPECT_EQ(Vector3f(0, 0, 0), trail->GetWorldAABB().m_Extent);
}

// The ribbon starts at the object and runs through the points from newest to oldest; without points
// there is no node.
TEST_F(TrailRendererTest, TheStripRunsFromTheObjectThroughThePointsNewestFirst)
{
    TrailRenderer* trail = NewTrail("drawn");
    trail->m_Time = 100.0f;
    LineParameters::Unshare(trail->GetParametersHolder());
    trail->GetParametersHolder()->alignment = 1;
    Camera* camera =
        static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    camera->ResetToDefaults();
    camera->SetCullingMask(~0u);
    m_Objects.push_back(camera);
    RenderNodeQueue queue(kMemTest);
    EXPECT_EQ(-1, trail->AddAsRenderNode(queue, RenderNodeRequest{trail, 0.0f, queue.AddNode(), &queue.GetScratch()}));

    Step(*trail);
    MoveTo(*trail, Vector3f(0, 2, 0));
    Step(*trail);
    MoveTo(*trail, Vector3f(0, 3, 0));
    ASSERT_EQ(2, trail->GetPointCount());
    // The scene refreshes moved renderers before cameras cull.
    trail->RefreshTransformInfoIfDirty();
    RendererBase* renderer = trail;
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    TrailRenderer::PrepareRenderBatch(&renderer, 1, camera, &view);
    ASSERT_NE(nullptr, trail->GetGeometryHandle().vertices);
    std::vector<LineVertex> vertices(6);
    memcpy(vertices.data(), static_cast<const uint8_t*>(trail->GetGeometryHandle().vertices) + trail->GetVertexByteOffset(),
           sizeof(LineVertex) * 6);
    const float expectedY[3] = {3, 2, 0};
    for (int point = 0; point < 3; ++point)
    {
        const float y = 0.5f * (vertices[2 * point].position.y + vertices[2 * point + 1].position.y);
        EXPECT_NEAR(expectedY[point], y, 1e-4f) << point;
    }
    EXPECT_EQ(0.0f, vertices[0].u) << "the object is the ribbon's start";

    const int index = queue.AddNode();
    ASSERT_EQ(index, trail->AddAsRenderNode(queue, RenderNodeRequest{trail, 0.0f, index, &queue.GetScratch()}));
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(uintptr_t(0x50001), node.kindWords[kRenderNodeBatchFlagsKindWord]);
    const LineRenderNodeData* data = reinterpret_cast<const LineRenderNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(6u, data->vertexCount);
}

// The oldest layout kept two widths and five colours at quarter steps.
struct OldStoredTrail
{
    static const char* GetTypeName() { return "TrailRenderer"; }
    float time = 3.0f;
    float startWidth = 2.0f;
    float endWidth = 0.5f;
    ColorRGBA32 colors[5] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 200), ColorRGBA32(0, 0, 255, 150),
                             ColorRGBA32(255, 255, 0, 100), ColorRGBA32(0, 255, 255, 50)};
    bool autodestruct = false;
    struct Colors
    {
        ColorRGBA32* colors;
        static const char* GetTypeName() { return "DeprecatedColors"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(colors[i], kNames[i]);
        }
    };
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        Colors stored = {colors};
        transfer.Transfer(stored, "m_Colors");
        transfer.Transfer(autodestruct, "m_Autodestruct");
    }
};

TEST_F(TrailRendererTest, TheOldestLayoutConvertsWidthsAndColours)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        OldStoredTrail old;
        StoredObject stored = StoreLikeAFile(old, swapped);
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        TrailRenderer* trail = NewTrail("old");
        ASSERT_TRUE(SafeReadObject(*trail, stored.tree.Root(), cache, stored.start, stored.size,
                                   swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        EXPECT_EQ(3.0f, trail->m_Time);
        const LineParameters& parameters = trail->GetParameters();
        EXPECT_EQ(2.0f, parameters.widthMultiplier);
        ASSERT_EQ(2, parameters.widthCurve.GetKeyCount());
        EXPECT_EQ(1.0f, parameters.widthCurve.GetKey(0).value);
        EXPECT_EQ(0.25f, parameters.widthCurve.GetKey(1).value);
        const Gradient& gradient = parameters.colorGradient;
        ASSERT_EQ(5, gradient.m_NumColorKeys);
        ASSERT_EQ(5, gradient.m_NumAlphaKeys);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(old.colors[i].r, gradient.m_Keys[i].r) << i;
            EXPECT_EQ(old.colors[i].g, gradient.m_Keys[i].g) << i;
            EXPECT_EQ(old.colors[i].a, gradient.m_Keys[i].a) << i;
            EXPECT_NEAR(i * 0.25f * 65535.0f, gradient.m_ColorTimes[i], 1.0f) << i;
        }
    }
}

// A streamed round trip keeps the settings; data whose autodestruct is off disarms the trail.
TEST_F(TrailRendererTest, StoredFormRoundTripsAndAutodestructOffDisarms)
{
    TrailRenderer* source = NewTrail("source");
    source->m_Time = 7.0f;
    source->m_MinVertexDistance = 0.25f;
    source->m_Autodestruct = false;
    LineParameters::Unshare(source->GetParametersHolder());
    source->GetParametersHolder()->numCornerVertices = 4;
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteObjectToVector(*source, bytes));

    TrailRenderer* armed = NewTrail("armed");
    armed->m_Autodestruct = true;
    armed->m_Time = 100.0f;
    Step(*armed);
    MoveTo(*armed, Vector3f(5, 0, 0));
    Step(*armed);
    ASSERT_TRUE(armed->IsArmed());
    ASSERT_TRUE(ReadObjectFromVector(*armed, bytes));
    EXPECT_FALSE(armed->IsArmed());
    EXPECT_EQ(7.0f, armed->m_Time);
    EXPECT_EQ(0.25f, armed->m_MinVertexDistance);
    EXPECT_EQ(4, armed->GetParameters().numCornerVertices);
}
} // namespace
