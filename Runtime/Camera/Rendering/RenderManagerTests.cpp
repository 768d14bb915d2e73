#include "Runtime/Camera/Rendering/RenderManager.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/Rendering/RenderingFrameHooks.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Runtime/Player/SceneUnloading/SceneUnloading.h"
#include "Runtime/BaseClasses/MessageInterest.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/CullTestRenderer.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Behaviours stand in by address only: the list never looks inside its owners, and the pass hands
// them to the installed function, which records them.
struct FakeBehaviours
{
    // Distinct addresses with a behaviour's alignment: the manager binds references to them.
    alignas(16) char storage[4][16] = {};
    Behaviour* Get(int i) { return reinterpret_cast<Behaviour*>(storage[i]); }
};

std::vector<Behaviour*>& Calls()
{
    static std::vector<Behaviour*> calls;
    return calls;
}

std::function<void(Behaviour&)>& DuringCall()
{
    static std::function<void(Behaviour&)> action;
    return action;
}

void RecordCall(Behaviour& behaviour)
{
    Calls().push_back(&behaviour);
    if (DuringCall())
        DuringCall()(behaviour);
}

class RenderManagerRenderObjectsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        DuringCall() = nullptr;
        SetRenderObjectFunction(&RecordCall);
        for (int i = 0; i < 4; ++i)
            nodes[i].owner = behaviours.Get(i);
    }
    void TearDown() override
    {
        SetRenderObjectFunction(nullptr);
        DuringCall() = nullptr;
        for (BehaviourListNode& node : nodes)
            BehaviourUpdateManager::RemoveBehaviour(node);
    }

    FakeBehaviours behaviours;
    BehaviourListNode nodes[4];
    RenderManager manager;
};

TEST_F(RenderManagerRenderObjectsTest, EarliestRegisteredIsCalledFirstAndReAddingMakesALatecomer)
{
    EXPECT_FALSE(manager.HasRenderObjects());
    manager.AddRenderObject(nodes[0]);
    manager.AddRenderObject(nodes[1]);
    manager.AddRenderObject(nodes[2]);
    EXPECT_TRUE(manager.HasRenderObjects());
    manager.InvokeOnRenderObject();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(0), behaviours.Get(1), behaviours.Get(2)}), Calls());
    // The walk leaves the list as it found it.
    Calls().clear();
    manager.InvokeOnRenderObject();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(0), behaviours.Get(1), behaviours.Get(2)}), Calls());

    Calls().clear();
    manager.AddRenderObject(nodes[0]);
    BehaviourUpdateManager::RemoveBehaviour(nodes[1]);
    manager.InvokeOnRenderObject();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(2), behaviours.Get(0)}), Calls());
}

TEST_F(RenderManagerRenderObjectsTest, ChangesDuringThePassTakeEffectFromTheNextPass)
{
    manager.AddRenderObject(nodes[0]);
    manager.AddRenderObject(nodes[1]);
    manager.AddRenderObject(nodes[2]);
    // Order 0, 1, 2: the first call adds 3 and unlinks 2, the second unlinks itself.
    DuringCall() = [this](Behaviour& behaviour) {
        if (&behaviour == behaviours.Get(0))
        {
            manager.AddRenderObject(nodes[3]);
            BehaviourUpdateManager::RemoveBehaviour(nodes[2]);
        }
        if (&behaviour == behaviours.Get(1))
            BehaviourUpdateManager::RemoveBehaviour(nodes[1]);
    };
    manager.InvokeOnRenderObject();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(0), behaviours.Get(1)}), Calls());
    EXPECT_FALSE(nodes[1].IsLinked());
    EXPECT_FALSE(nodes[2].IsLinked());

    // The one added during the walk waits for the next, as the latest registered.
    DuringCall() = nullptr;
    Calls().clear();
    manager.InvokeOnRenderObject();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(0), behaviours.Get(3)}), Calls());
}

TEST_F(RenderManagerRenderObjectsTest, WithoutAFunctionNothingIsCalledAndTheManagerUnlinksAllWhenGone)
{
    SetRenderObjectFunction(nullptr);
    {
        RenderManager local;
        local.AddRenderObject(nodes[0]);
        local.AddRenderObject(nodes[1]);
        local.InvokeOnRenderObject();
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(nodes[0].IsLinked());
    }
    EXPECT_FALSE(nodes[0].IsLinked());
    EXPECT_FALSE(nodes[1].IsLinked());
}
} // namespace

// --- The camera lists and loops, observed through the "OnPreCull" each cull sends ---

namespace
{
const bool g_CameraClassForLoopTests = (AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks), true);

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct CameraMessage
{
    int32_t camera;
    std::string message;
};

// A one-frame renderer that counts its deletions.
class CountedIntermediateRenderer : public RendererBase
{
public:
    explicit CountedIntermediateRenderer(int& deletions) : RendererBase(kRendererTypeIntermediate), m_Deletions(deletions) {}
    ~CountedIntermediateRenderer() override { ++m_Deletions; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}

private:
    int& m_Deletions;
};

bool g_Display1Active = false;
bool Display1ActiveForTests(int display)
{
    return display == 0 || (display == 1 && g_Display1Active);
}

// A script's render happens outside the frame's preparation: the deferred queue joins first.
TEST_F(RendererTest, AnOnDemandRenderBringsTheDeferredQueueUpToDate)
{
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRenderer("B");
    b->onMembership = [a] {
        a->SetEnabled(false);
        a->SetEnabled(true);
    };
    Renderer::ProcessUpdateList(false);
    ASSERT_TRUE(a->IsInUpdateList());
    ASSERT_FALSE(a->IsInScene());
    CreateRenderManager();
    GetCameraManager()->PrepareOnDemandRender();
    DestroyRenderManager();
    EXPECT_FALSE(a->IsInUpdateList());
    EXPECT_TRUE(a->IsInScene());
}

// A replacing scene load's clean-up prepares the renderers as a frame does, the deferred queue
// included, before the new scene's first messages; without a render manager it prepares nothing.
TEST_F(RendererTest, ASceneLoadsCleanUpPreparesTheRenderersWhileTheRenderManagerExists)
{
    for (const bool withManager : {false, true, false})
    {
        SCOPED_TRACE(withManager ? "with the render manager" : "without it");
        TestRenderer* deferred = NewRegisteredRenderer("Deferred");
        TestRenderer* requeuer = NewRenderer("Requeuer");
        requeuer->onMembership = [deferred] {
            deferred->SetEnabled(false);
            deferred->SetEnabled(true);
        };
        Renderer::ProcessUpdateList(false);
        requeuer->onMembership = nullptr;
        ASSERT_TRUE(deferred->IsInUpdateList());
        TestRenderer* pending = NewRenderer("Pending");
        ASSERT_TRUE(pending->IsInUpdateList());

        if (withManager)
            CreateRenderManager();
        CleanupAfterSceneLoad();
        if (withManager)
            DestroyRenderManager();
        EXPECT_EQ(withManager, pending->IsInScene());
        EXPECT_EQ(withManager, deferred->IsInScene());
        EXPECT_EQ(!withManager, deferred->IsInUpdateList());
        Renderer::ProcessUpdateList(true);
    }
}

class CameraLoopTest : public RendererTest
{
protected:
    static std::vector<CameraMessage>& CameraMessages()
    {
        static std::vector<CameraMessage> messages;
        return messages;
    }
    // Run inside every "OnPreCull", with the camera culled.
    static std::function<void(Camera&)>& DuringPreCull()
    {
        static std::function<void(Camera&)> action;
        return action;
    }
    // Run inside every "OnPreRender", with the camera rendered.
    static std::function<void(Camera&)>& DuringPreRender()
    {
        static std::function<void(Camera&)> action;
        return action;
    }
    void DestroyCameraNow(Camera& camera)
    {
        GameObject* gameObject = camera.GetGameObject();
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
        DestroyObjectWithRules(gameObject, false);
    }

    void SetUp() override
    {
        CameraMessages().clear();
        DuringPreCull() = nullptr;
        DuringPreRender() = nullptr;
        g_Display1Active = false;
        SetDisplayActiveFunction(&Display1ActiveForTests);
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Renderer::InitializeClass();
        table.RegisterCallback(g_CameraClassRecord, kOnPreCull, &RecordCamera, nullptr);
        table.RegisterCallback(g_CameraClassRecord, kOnPreRender, &RecordCamera, nullptr);
        table.ResolveHandlers();
        ASSERT_EQ(nullptr, GetCameraManager());
        CreateRenderManager();
        cameras = GetCameraManager();
    }
    void TearDown() override
    {
        DuringPreCull() = nullptr;
        DuringPreRender() = nullptr;
        for (Object* texture : m_Textures)
            DestroyObjectNow(texture);
        m_Textures.clear();
        RendererTest::TearDown();
        DestroyRenderManager();
        SetDisplayActiveFunction(nullptr);
    }

    // An enabled camera on an active game object of that name, loaded the way a scene loads it.
    Camera* NewCamera(const char* name, float depth = 0.0f, int32_t display = 0)
    {
        Transform* transform = TransformTestFixtures::NewTransform();
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        Camera* camera = TransformTestFixtures::NewObject<Camera>();
        camera->ResetToDefaults();
        camera->SetDepth(depth);
        camera->SetTargetDisplay(display);
        gameObject->AppendComponentPair(*camera);
        m_GameObjects.push_back(gameObject);
        m_Names.push_back({camera->GetInstanceID(), name});
        camera->AfterLoad(kAfterLoadFromSerializedFile);
        return camera;
    }
    Object* NewTexture()
    {
        Object* texture = Object::CreateByFactory(&ObjectTestFixtures::g_TestObjectClassRecord, 0, kMemBaseObject,
                                                  kCreateAndRegister);
        m_Textures.push_back(texture);
        return texture;
    }
    static void SetTexture(Camera& camera, Object* texture)
    {
        RenderSurfaceBase* color = nullptr;
        RenderTexture* owner = nullptr;
        camera.SetTarget(texture, 1, &color, nullptr, &owner);
    }

    // The names of the cameras that received the message, in order; the journal is emptied.
    std::vector<std::string> Take(const char* message = "OnPreCull")
    {
        std::vector<std::string> names;
        for (const CameraMessage& entry : CameraMessages())
            if (entry.message == message)
                names.push_back(NameOf(entry.camera));
        CameraMessages().clear();
        return names;
    }
    std::string NameOf(int32_t id) const
    {
        for (const auto& [camera, name] : m_Names)
            if (camera == id)
                return name;
        return "?";
    }
    std::vector<std::string> Names(const dynamic_array<int32_t>& list) const
    {
        std::vector<std::string> names;
        for (const int32_t id : list)
            names.push_back(NameOf(id));
        return names;
    }

    RenderManager* cameras = nullptr;
    std::vector<std::pair<int32_t, std::string>> m_Names;
    std::vector<Object*> m_Textures;

private:
    static void RecordCamera(Object* receiver, int messageID, MessageData*)
    {
        Camera& camera = *static_cast<Camera*>(receiver);
        CameraMessages().push_back(CameraMessage{camera.GetInstanceID(), GetMessageTable().GetMessageName(messageID)});
        const std::string name = GetMessageTable().GetMessageName(messageID);
        if (DuringPreCull() && name == "OnPreCull")
            DuringPreCull()(camera);
        if (DuringPreRender() && name == "OnPreRender")
            DuringPreRender()(camera);
    }
};

TEST_F(CameraLoopTest, CamerasRenderInAscendingDepthWithEqualDepthsInInsertionOrderAndNaNNeverAhead)
{
    struct Case
    {
        std::vector<float> depths;
        std::vector<std::string> order;
    };
    // Names are the insertion index.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, {"1", "2", "0"}},
        {{1.0f, 0.0f, kNaN}, {"1", "0", "2"}},
        // No comparison with a NaN counts as greater: later cameras go behind it.
        {{0.0f, kNaN, 1.0f}, {"0", "1", "2"}},
        {{2.0f, kNaN, -1.0f}, {"2", "0", "1"}},
        {{-3.0f, 5.0f, -3.0f, 4.0f}, {"0", "2", "3", "1"}},
    };
    for (const Case& c : cases)
    {
        std::vector<Camera*> made;
        for (size_t i = 0; i < c.depths.size(); ++i)
            made.push_back(NewCamera(std::to_string(i).c_str(), c.depths[i]));
        cameras->RenderScreenCameras(0);
        EXPECT_EQ(c.order, Take()) << "case starting with depth " << c.depths[0];
        for (Camera* camera : made)
            camera->SetEnabled(false);
        EXPECT_TRUE(cameras->GetScreenCameras().empty());
        m_Names.clear();
    }
}

TEST_F(CameraLoopTest, ChangingTheDepthMovesTheCameraAndTheCurrentCameraStaysOnTheLastRendered)
{
    Camera* a = NewCamera("A", 0.0f);
    NewCamera("B", 1.0f);
    a->SetDepth(2.0f);
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), Take());
    EXPECT_EQ(a, cameras->GetCurrentCamera());
    EXPECT_EQ(a->GetInstanceID(), cameras->GetCurrentCameraInstanceID());
    // Each rendered camera got its render after its cull.
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), Take("OnPreRender"));
}

TEST_F(CameraLoopTest, ATargetTextureMovesTheCameraBetweenTheLists)
{
    Camera* camera = NewCamera("Cam");
    NewCamera("Screen", 5.0f);
    Object* texture = NewTexture();
    cameras->RenderTextureCameras();
    EXPECT_TRUE(Take().empty());
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Cam", "Screen"}), Take());

    SetTexture(*camera, texture);
    EXPECT_EQ((std::vector<std::string>{"Cam"}), Names(cameras->GetTextureCameras()));
    EXPECT_EQ((std::vector<std::string>{"Screen"}), Names(cameras->GetScreenCameras()));
    cameras->RenderTextureCameras();
    EXPECT_EQ((std::vector<std::string>{"Cam"}), Take());
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Screen"}), Take());

    // A texture that no longer exists counts as none when the camera is listed again.
    DestroyObjectNow(texture);
    m_Textures.clear();
    camera->SetDepth(1.0f);
    EXPECT_TRUE(cameras->GetTextureCameras().empty());
    EXPECT_EQ((std::vector<std::string>{"Cam", "Screen"}), Names(cameras->GetScreenCameras()));
}

TEST_F(CameraLoopTest, ACameraOfDisplay1RendersOnlyInThatDisplaysCallWhileItIsActive)
{
    NewCamera("Main");
    NewCamera("Second", 0.0f, 1);
    NewCamera("Far", 0.0f, 7);
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Main"}), Take());
    cameras->RenderScreenCameras(1);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(cameras->HasEnabledCameraOnDisplay(1));

    g_Display1Active = true;
    cameras->RenderScreenCameras(1);
    EXPECT_EQ((std::vector<std::string>{"Second"}), Take());
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"Main"}), Take());
    // A stored display no display manager knows renders in no call.
    cameras->RenderScreenCameras(7);
    EXPECT_TRUE(Take().empty());
}

TEST_F(CameraLoopTest, ChangesDuringTheLoopWaitForItsEndAndADisabledCameraIsNotRendered)
{
    NewCamera("A", 0.0f);
    Camera* b = NewCamera("B", 1.0f);
    Camera* c = NewCamera("C", 2.0f);
    bool listedDuringLoop = false;
    DuringPreCull() = [&](Camera& camera) {
        if (&camera != b)
            return;
        // B disables itself in its cull and C before its turn; C comes back at once.
        b->SetEnabled(false);
        c->SetEnabled(false);
        c->SetEnabled(true);
        c->SetEnabled(false);
        c->SetEnabled(true);
        listedDuringLoop = cameras->IsInsideCameraLoop() && Names(cameras->GetScreenCameras()).size() == 3;
    };
    cameras->RenderScreenCameras(0);
    EXPECT_TRUE(listedDuringLoop);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Take("OnPreCull"));
    // "OnPreCull" went before the journal was read: B renders nothing.
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Take("OnPreRender"));

    DuringPreCull() = nullptr;
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Names(cameras->GetScreenCameras()));
    // Re-enabled during a loop, B is listed once, in its depth place.
    DuringPreCull() = [&](Camera& camera) {
        if (camera.GetInstanceID() == c->GetInstanceID())
        {
            b->SetEnabled(true);
            b->SetEnabled(false);
            b->SetEnabled(true);
        }
    };
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names(cameras->GetScreenCameras()));
}

TEST_F(CameraLoopTest, ACameraDestroyedDuringTheLoopLeavesTheListsAfterIt)
{
    NewCamera("A", 0.0f);
    Camera* b = NewCamera("B", 1.0f);
    DuringPreCull() = [&](Camera& camera) {
        if (NameOf(camera.GetInstanceID()) == "A")
            DestroyCameraNow(*b);
    };
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A"}), Take());
    EXPECT_EQ((std::vector<std::string>{"A"}), Names(cameras->GetScreenCameras()));
}

// A camera's own notifications cannot destroy it (the destroy is refused while it culls and
// renders, so nothing reads a freed camera; the sanitizer build would see it): every camera keeps
// its turn, its one-frame renderers go after its render, and all stay in the lists.
TEST_F(CameraLoopTest, ACameraDestroyedInItsOwnCullOrRenderIsRefusedAndKeepsItsTurn)
{
    NewCamera("A", 0.0f);
    NewCamera("B", 1.0f);
    NewCamera("C", 2.0f);
    int oneFrameDeletions = 0;
    DuringPreCull() = [&](Camera& camera) {
        if (NameOf(camera.GetInstanceID()) == "A")
            DestroyObjectWithRules(&camera, false);
    };
    DuringPreRender() = [&](Camera& camera) {
        if (NameOf(camera.GetInstanceID()) == "B")
        {
            camera.GetIntermediateRenderers().Add(new CountedIntermediateRenderer(oneFrameDeletions), 0,
                                                  AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
            DestroyObjectWithRules(&camera, false);
        }
    };
    LogCapture log;
    cameras->RenderScreenCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Take("OnPreCull"));
    EXPECT_EQ(2, log.Count("Destroying object \"A\" is not allowed at this time.") +
                     log.Count("Destroying object \"B\" is not allowed at this time."));
    EXPECT_EQ(1, oneFrameDeletions);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names(cameras->GetScreenCameras()));
}

TEST_F(CameraLoopTest, ErasingTheCurrentCameraGivesTheFirstScreenCameraOrNone)
{
    Camera* screen = NewCamera("Screen", 3.0f);
    Camera* other = NewCamera("Other", 4.0f);
    Camera* textured = NewCamera("Textured");
    SetTexture(*textured, NewTexture());
    cameras->RenderTextureCameras();
    EXPECT_EQ(textured, cameras->GetCurrentCamera());
    textured->SetEnabled(false);
    EXPECT_EQ(screen, cameras->GetCurrentCamera());
    screen->SetEnabled(false);
    cameras->SetCurrentCamera(other);
    other->SetEnabled(false);
    EXPECT_EQ(nullptr, cameras->GetCurrentCamera());
    EXPECT_EQ(0, cameras->GetCurrentCameraInstanceID());
}

TEST_F(CameraLoopTest, ProjectorsOfQueue2000Share2501AndKeepTheirRegistrationOrder)
{
    Projector* const p[4] = {reinterpret_cast<Projector*>(16), reinterpret_cast<Projector*>(32),
                             reinterpret_cast<Projector*>(48), reinterpret_cast<Projector*>(64)};
    cameras->AddProjector(p[0], GetProjectorQueueKey(2000));
    cameras->AddProjector(p[1], GetProjectorQueueKey(3000));
    cameras->AddProjector(p[2], GetProjectorQueueKey(2000));
    cameras->AddProjector(p[3], GetProjectorQueueKey(2501));
    cameras->AddProjector(p[1], GetProjectorQueueKey(1000));
    auto entries = [&] {
        std::vector<std::pair<int32_t, Projector*>> out;
        for (const ProjectorEntry& entry : cameras->GetProjectors())
            out.push_back({entry.key, entry.projector});
        return out;
    };
    EXPECT_EQ((std::vector<std::pair<int32_t, Projector*>>{{1000, p[1]}, {2501, p[0]}, {2501, p[2]}, {2501, p[3]}, {3000, p[1]}}),
              entries());
    cameras->RemoveProjector(p[1]);
    EXPECT_EQ((std::vector<std::pair<int32_t, Projector*>>{{2501, p[0]}, {2501, p[2]}, {2501, p[3]}}), entries());
}

TEST_F(CameraLoopTest, EveryLoopAndBatchModeDropTheCamerasOneFrameRenderers)
{
    int deletions = 0;
    Camera* screen = NewCamera("Screen");
    Camera* textured = NewCamera("Textured");
    SetTexture(*textured, NewTexture());
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    auto addTwo = [&] {
        for (Camera* camera : {screen, textured})
            for (int i = 0; i < 2; ++i)
                camera->GetIntermediateRenderers().Add(new CountedIntermediateRenderer(deletions), 0, box);
    };

    addTwo();
    cameras->EndFrameWithoutRendering();
    EXPECT_EQ(4, deletions);
    EXPECT_EQ(0u, screen->GetIntermediateRenderers().GetCount());
    EXPECT_EQ(0u, textured->GetIntermediateRenderers().GetCount());
    EXPECT_TRUE(Take().empty());

    addTwo();
    cameras->RenderTextureCameras();
    EXPECT_EQ(6, deletions);
    cameras->RenderScreenCameras(0);
    EXPECT_EQ(8, deletions);
    // A disabled camera drops them as it leaves.
    screen->GetIntermediateRenderers().Add(new CountedIntermediateRenderer(deletions), 0, box);
    screen->SetEnabled(false);
    EXPECT_EQ(9, deletions);
}

TEST_F(CameraLoopTest, MotionVectorsAreWantedByEnabledCamerasAndStoreThePreviousMatricesAtFrameStart)
{
    Camera* camera = NewCamera("Cam");
    Matrix4x4f matrix = Matrix4x4f::kIdentity;
    matrix.m_Data[12] = 3.0f;
    // An explicit view and projection whose product moves x by 3.
    camera->SetWorldToCameraMatrix(Matrix4x4f::kIdentity);
    camera->SetProjectionMatrix(matrix);
    StorePreviousRendererTransforms();
    EXPECT_FALSE(CamerasWantMotionVectors());
    EXPECT_NE(3.0f, camera->GetPreviousViewProjectionMatrix().m_Data[12]);

    camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    EXPECT_TRUE(CamerasWantMotionVectors());
    StorePreviousRendererTransforms();
    EXPECT_EQ(3.0f, camera->GetPreviousViewProjectionMatrix().m_Data[12]);

    camera->SetDepthTextureMode(kDepthTextureDepth);
    EXPECT_FALSE(CamerasWantMotionVectors());
}

TEST_F(CameraLoopTest, TheCullTestsTheSceneAgainstTheCullingMatrixPlanesAndTheCullingMask)
{
    TestRenderer* inside = NewRenderer("Inside", true, Vector3f(0.5f, 0, 0));
    TestRenderer* outside = NewRenderer("Outside", true, Vector3f(5.0f, 0, 0));
    Camera* camera = NewCamera("Cam");
    // The identity's frustum is the cube from -1 to 1. The renderers are still pending: the cull
    // applies the update list first.
    ASSERT_FALSE(inside->IsInScene());
    struct Case
    {
        uint32_t mask;
        float scale;
        std::vector<const Renderer*> visible;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 1.0f, {inside}},
        {0u, 1.0f, {}},
        // A tenth of the scale widens the frustum to 10 either way.
        {0xFFFFFFFFu, 0.1f, {inside, outside}},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f matrix = Matrix4x4f::kIdentity;
        matrix.m_Data[0] = matrix.m_Data[5] = matrix.m_Data[10] = c.scale;
        camera->SetCullingMatrix(matrix);
        camera->SetCullingMask(c.mask);
        CameraCullData data = {};
        camera->Cull(data, 0);
        EXPECT_TRUE(camera->GetCulled());
        std::vector<const Renderer*> visible;
        const IndexList& list = data.visible[kSceneListDynamic];
        const SceneNode* nodes = GetRendererRegistry()->GetDynamicNodes();
        for (int32_t i = 0; i < list.count; ++i)
            visible.push_back(static_cast<const Renderer*>(nodes[list.indices[i]].renderer));
        std::sort(visible.begin(), visible.end());
        std::vector<const Renderer*> expected = c.visible;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, visible) << "mask " << c.mask << " scale " << c.scale;
        ReleaseCameraCullData(data);
    }
}

// The camera's own replacement reaches the cull only while its id names a shader: an id of an
// object of another class (as loaded data may hold) or of none culls without a replacement.
TEST_F(CameraLoopTest, TheCamerasReplacementReachesTheCullOnlyWhileItNamesAShader)
{
    Camera* camera = NewCamera("Cam");
    Camera* other = NewCamera("Other");
    Shader* shader =
        static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, shader);
    const int32_t shaderID = shader->GetInstanceID();
    struct Case
    {
        const char* label;
        const Shader* replacement;
        int32_t culledShader;
        int32_t culledTag;
    };
    const Case cases[] = {
        {"a shader", shader, shaderID, ShaderTagNameToID("RenderType")},
        // The camera stands for an object of another class behind a stored id.
        {"another class", reinterpret_cast<const Shader*>(other), 0, -1},
    };
    for (const Case& c : cases)
    {
        camera->SetReplacementShader(c.replacement, "RenderType");
        CameraCullData data = {};
        data.Init();
        camera->Cull(data, 0);
        EXPECT_EQ(c.culledShader, data.replacementShader) << c.label;
        EXPECT_EQ(c.culledTag, data.replacementTag) << c.label;
        ReleaseCameraCullData(data);
    }
    camera->SetReplacementShader(shader, "RenderType");
    DestroyObjectNow(shader);
    CameraCullData data = {};
    data.Init();
    camera->Cull(data, 0);
    EXPECT_EQ(0, data.replacementShader) << "a destroyed shader";
    EXPECT_EQ(-1, data.replacementTag);
    ReleaseCameraCullData(data);
}

// "OnPreCull" comes before the camera counts as culling: a script there may cull the same camera
// again, and only the inner cull gets its own "OnPreCull" and culls.
TEST_F(CameraLoopTest, CullingACameraFromItsOwnPreCullCullsItAgainWithoutAMessage)
{
    Camera* camera = NewCamera("Cam");
    int nested = 0;
    bool innerCulled = false;
    DuringPreCull() = [&](Camera& culled) {
        if (nested++ > 0)
            return;
        CameraCullData data = {};
        data.Init();
        culled.Cull(data, 0);
        innerCulled = data.culled;
        ReleaseCameraCullData(data);
    };
    LogCapture log;
    CameraCullData data = {};
    data.Init();
    camera->Cull(data, 0);
    EXPECT_TRUE(data.culled);
    ReleaseCameraCullData(data);
    EXPECT_EQ(2, nested);
    EXPECT_TRUE(innerCulled);
    EXPECT_EQ(0, log.Count("Recursive culling with the same camera is not possible."));
    EXPECT_EQ((std::vector<std::string>{"Cam", "Cam"}), Take());
}

std::function<void()>& DuringWillRenderObject()
{
    static std::function<void()> action;
    return action;
}

void CallDuringWillRenderObject(Object*, int, MessageData*)
{
    if (DuringWillRenderObject())
        DuringWillRenderObject()();
}

// "OnWillRenderObject" runs inside the scene cull, while the camera counts as culling: a cull of the
// same camera from there is refused with the message and leaves its record unculled, and the outer
// cull completes.
TEST_F(CameraLoopTest, CullingTheCameraFromOnWillRenderObjectIsRefused)
{
    Camera* camera = NewCamera("Cam");
    TestRenderer* renderer = NewRegisteredRenderer("Seen", Vector3f(0.0f, 0.0f, 5.0f));
    renderer->messageInterest = kInterestWillRenderObject;
    renderer->GetGameObject()->UpdateMessageInterest();
    GetMessageTable().RegisterCallback(g_RendererClassRecord, kOnWillRenderObject, &CallDuringWillRenderObject, nullptr);
    GetMessageTable().ResolveHandlers();
    int calls = 0;
    bool innerCulled = true;
    DuringWillRenderObject() = [&] {
        ++calls;
        CameraCullData inner = {};
        inner.Init();
        camera->Cull(inner, 0);
        innerCulled = inner.culled;
        ReleaseCameraCullData(inner);
    };
    LogCapture log;
    CameraCullData data = {};
    data.Init();
    camera->Cull(data, 0);
    DuringWillRenderObject() = nullptr;
    EXPECT_TRUE(data.culled);
    ReleaseCameraCullData(data);
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(innerCulled);
    EXPECT_EQ(1, log.Count("Recursive culling with the same camera is not possible."));
}

// Occlusion culling asked for, but there is no occlusion data: the static set is empty and every
// scene renderer is tested in the dynamic set.
TEST_F(CameraLoopTest, WithoutOcclusionDataEverySceneRendererIsInTheDynamicSet)
{
    Camera* camera = NewCamera("Cam");
    camera->SetOcclusionCulling(true);
    NewRegisteredRenderer("Front", Vector3f(0.0f, 0.0f, 5.0f));
    NewRegisteredRenderer("Behind", Vector3f(0.0f, 0.0f, -5.0f));
    CameraCullData data = {};
    data.Init();
    camera->Cull(data, 0);
    ASSERT_TRUE(data.culled);
    EXPECT_FALSE(data.useOcclusionCulling);
    EXPECT_EQ(0, data.parameters.renderers[kSceneListStatic].count);
    EXPECT_EQ(GetRendererRegistry()->GetNodeCount(), data.parameters.renderers[kSceneListDynamic].count);
    EXPECT_EQ(1, data.visible[kSceneListDynamic].count);
    ReleaseCameraCullData(data);
}

TEST_F(CameraLoopTest, TheRenderBracketsTheRenderingFlagAndCallsTheRenderObjectReceivers)
{
    Camera* camera = NewCamera("Cam");
    FakeBehaviours behaviours;
    BehaviourListNode node;
    node.owner = behaviours.Get(0);
    cameras->AddRenderObject(node);
    bool renderingDuringCall = false;
    Calls().clear();
    SetRenderObjectFunction(&RecordCall);
    DuringCall() = [&](Behaviour&) { renderingDuringCall = camera->GetIsRendering() && GetCurrentCameraView().rendering; };
    cameras->RenderScreenCameras(0);
    SetRenderObjectFunction(nullptr);
    DuringCall() = nullptr;
    BehaviourUpdateManager::RemoveBehaviour(node);
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(0)}), Calls());
    EXPECT_TRUE(renderingDuringCall);
    EXPECT_FALSE(camera->GetIsRendering());
    // The texture library sees the camera that stayed current.
    const CurrentCameraView view = GetCurrentCameraView();
    EXPECT_TRUE(view.exists);
    EXPECT_FALSE(view.rendering);
}
TEST_F(CameraLoopTest, ACameraHoldsTwentyThreeCommandBufferEventsAndReleasesItsReferencesWhenDestroyed)
{
    Camera* camera = NewCamera("Cam");
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    CommandBufferEventLists& lists = camera->GetCommandBuffers();
    EXPECT_EQ(kCameraCommandBufferEventCount, lists.GetCount());
    lists.Add(0, buffer);
    lists.Add(22, buffer);
    EXPECT_EQ(3, buffer->GetRefCount());
    {
        LogCapture log;
        lists.Add(23, buffer);
        EXPECT_EQ(1, log.Count("Invalid command buffer event 23"));
    }
    EXPECT_EQ(3, buffer->GetRefCount());
    GameObject* gameObject = camera->GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
    DestroyObjectWithRules(gameObject, false);
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();
}
} // namespace

// The registered projectors, by queue, as the node fills append their custom nodes.
namespace
{
// No fill callbacks are registered for it: its renderers are filled on the main thread.
constexpr uint8_t kUnregisteredType = 13;

int g_CustomCleanups = 0;

void CountCleanup(RenderNodeQueue&, int)
{
    ++g_CustomCleanups;
}

bool ProduceTestProjectorNode(int renderQueue, int nodeIndex, Projector* projector, RenderNodeQueue& queue,
                              PageBlockWriter& scratch)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    node.nodeKind = kRenderNodeKindCustom;
    node.layer = renderQueue;
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(projector);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&CountCleanup);
    return AllocateFromPageBlock(scratch, 64) != nullptr;
}

class RenderNodeQueueCustomNodes : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateRenderManager();
        SetProjectorNodeProducer(&ProduceTestProjectorNode);
        g_CustomCleanups = 0;
    }
    void TearDown() override
    {
        SetProjectorNodeProducer(nullptr);
        DestroyRenderManager();
    }
};

TEST_F(RenderNodeQueueCustomNodes, TwoProjectorsFollowTheRendererNodesByQueueAndAreCleanedUpOnce)
{
    Projector* later = reinterpret_cast<Projector*>(uintptr_t(0x2000));
    Projector* earlier = reinterpret_cast<Projector*>(uintptr_t(0x1000));
    GetCameraManager()->AddProjector(later, GetProjectorQueueKey(3000));
    GetCameraManager()->AddProjector(earlier, GetProjectorQueueKey(2000));
    FillScene scene;
    for (int i = 0; i < 5; ++i)
        scene.Add(kUnregisteredType, 1);
    scene.Finish();
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_TRUE(CompleteRenderNodeFill(
        ScheduleRenderNodeFill(queue, scene.visible, scene.lists, nullptr, kRenderNodeQueueMainFlags)));
    ASSERT_EQ(queue.GetRendererNodeCount(), 5);
    ASSERT_EQ(queue.GetCustomNodeCount(), 2);
    ASSERT_EQ(queue.GetNodeCount(), 7);
    EXPECT_EQ(queue.GetNode(5).nodeKind, kRenderNodeKindCustom);
    EXPECT_EQ(queue.GetNode(5).layer, 2501) << "the geometry queue is keyed 2501";
    EXPECT_EQ(queue.GetNode(5).kindWords[kRenderNodeDataKindWord], reinterpret_cast<uintptr_t>(earlier));
    EXPECT_EQ(queue.GetNode(6).layer, 3000);
    queue.Cleanup();
    EXPECT_EQ(g_CustomCleanups, 2);
    queue.Cleanup();
    EXPECT_EQ(g_CustomCleanups, 2) << "released nodes are not cleaned up again";

    // Without bit 0 there are no custom nodes; with nothing visible no fill at all.
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, scene.visible, scene.lists, nullptr, 0));
    EXPECT_EQ(queue.GetCustomNodeCount(), 0);
    queue.Cleanup();
    FillScene empty;
    empty.Finish();
    EXPECT_EQ(ScheduleRenderNodeFill(queue, empty.visible, empty.lists, nullptr, kRenderNodeQueueMainFlags), nullptr);
    EXPECT_FALSE(CompleteRenderNodeFill(nullptr));
    EXPECT_EQ(queue.GetNodeCount(), 0);
}
} // namespace

// The will-render callbacks name the render manager's current camera.
namespace
{
using WillRenderCallbackCameraTest = CameraTestFixtures::CameraTest;

// With a current camera the callbacks get it and its view: a camera at (1, 2, 3) looking along +z
// maps the world through the translation by (-1, -2, -3) and then flips z.
TEST_F(WillRenderCallbackCameraTest, WillRenderCallbacksGetTheCurrentCameraAndItsWorldToCameraMatrix)
{
    Camera* camera = NewCamera(Vector3f(1.0f, 2.0f, 3.0f));
    GetCameraManager()->SetCurrentCamera(camera);
    TestIntermediateRenderer renderer;
    static Camera* s_Camera;
    static Matrix4x4f s_Matrix;
    s_Camera = nullptr;
    auto& list = GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeIntermediate];
    auto callback = [](RendererBase**, int, Camera* current, const Matrix4x4f* matrix) {
        s_Camera = current;
        s_Matrix = *matrix;
    };
    list.Register(callback);
    renderer.InvokeWillRenderCallbacks();
    list.Unregister(callback);
    EXPECT_EQ(s_Camera, camera);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(s_Matrix.m_Data[i], expected[i]) << "element " << i;
}
} // namespace
