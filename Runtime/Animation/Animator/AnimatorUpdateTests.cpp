// The Animator bound to a controller over a generic rig (Rig > Cube, no avatar) and updated: the
// binding cases, the stages of each update mode, the clip played into the hierarchy by the
// script's Update and by the scheduler's batches, culling of the write pass or of the whole
// evaluation, root motion handed to "OnAnimatorMoveBuiltin", the transform notices and the
// bindings dropped at a script reload.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipBuilder.h"
#include "Runtime/Animation/Animator/ClipBindings/GenericClipBake.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Controllers/Testing/AnimatorSampleBuilders.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"
#include "Runtime/Animation/Animator/Testing/AnimatorQueryProbes.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorUpdateEnvironment.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Human/HumanBones.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/Testing/RecordingObjectPersistence.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include <limits>
#include <vector>

namespace AnimatorUpdateTestsDetail
{
// A stand-in for a physics body on the rig's transform: it takes the root motion when asked to.
bool g_TransformTakesRootMotion = false;
int g_MoveBuiltinCount = 0;
void TakeRootMotion(Object*, int, MessageData* data)
{
    ++g_MoveBuiltinCount;
    if (g_TransformTakesRootMotion)
        data->GetPointer<RootMotionData>()->handled = true;
}

// The layers "OnAnimatorIK" reached the rig's transform with, in order.
std::vector<int32_t> g_IKLayers;
void RecordIKLayer(Object*, int, MessageData* data)
{
    g_IKLayers.push_back(data->GetInt());
}

// The stand-in and the IK recorder on the rig's transform; true when the message table is the
// test's to clean.
bool RegisterRootMotionTaker()
{
    return AnimatorTestSupport::RegisterTransformHandlers(
        {{kOnAnimatorMoveBuiltin, &TakeRootMotion}, {kOnAnimatorIK, &RecordIKLayer}});
}

void ExpectRotation(const Quaternionf& expected, const Quaternionf& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-5f) << what;
}

using AnimatorTestSupport::AnimatorUpdateEnvironment;

class AnimatorUpdateTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Environment.Start();
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::NewGenericRiseRig(m_Rig, m_Cube, m_Animator, m_Clip, m_Controller));
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        DestroyObjectNow(m_Controller);
        m_Environment.Stop();
        ClipTest::TearDown();
    }
    // The rig active with the controller set, bound.
    void Start()
    {
        m_Rig->GetGameObject()->SetActive(true);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
    }
    float CubeY() const { return m_Cube->GetLocalPosition().y; }
    float StateTime() const
    {
        AnimatorStateInfo info{};
        const AnimatorControllerPlayable* playable = m_Animator->GetOwnedControllerPlayable();
        EXPECT_NE(nullptr, playable);
        if (playable != nullptr)
        {
            EXPECT_TRUE(playable->GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        }
        return info.m_NormalizedTime;
    }
    // One frame of the scheduler: the playback's clock and prepare pass, then both callbacks.
    void SchedulerFrame(float delta) { AnimatorTestSupport::RunSchedulerFrame(*m_Animator, delta); }

    AnimatorUpdateEnvironment m_Environment;
    Transform* m_Rig = nullptr;
    Transform* m_Cube = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorUpdateTest, UpdateModesRegisterTheirEvaluateAndWriteStages)
{
    struct Case
    {
        int32_t mode;
        int32_t evaluateStage;
        int32_t writeStage;
    };
    const Case cases[] = {{kAnimatorUpdateNormal, 3, 4}, {kAnimatorUpdateAnimatePhysics, 0, 1}, {kAnimatorUpdateUnscaledTime, 3, 4}};
    for (const Case& c : cases)
    {
        m_Animator->m_UpdateMode = c.mode;
        dynamic_array<DirectorProcessRegistration> callbacks(kMemTempAlloc);
        m_Animator->CollectProcessCallbacks(callbacks);
        ASSERT_EQ(2u, callbacks.size());
        EXPECT_EQ(c.evaluateStage, callbacks[0].stage) << c.mode;
        EXPECT_EQ(c.writeStage, callbacks[1].stage) << c.mode;
    }
}

TEST_F(AnimatorUpdateTest, TheScriptsUpdatePlaysTheControllersClipIntoTheHierarchy)
{
    Start();
    ASSERT_NE(nullptr, m_Animator->GetOwnedControllerPlayable());
    EXPECT_TRUE(m_Animator->GetPlayableHandle().IsValid());
    ASSERT_EQ(1u, m_Animator->GetClipsInUse().size());
    EXPECT_EQ(m_Clip, m_Animator->GetClipsInUse()[0]);
    const float expected[] = {-0.5f, 0.0f, 0.5f, 1.0f, 1.0f};
    for (float y : expected)
    {
        m_Animator->UpdateNow(0.5f);
        EXPECT_NEAR(y, CubeY(), 1e-4f);
        EXPECT_FLOAT_EQ(-1.75f, m_Cube->GetLocalPosition().x);
    }
}

TEST_F(AnimatorUpdateTest, TheSchedulersBatchesEvaluateThenWrite)
{
    Start();
    ASSERT_NE(nullptr, m_Animator->GetPlayback()) << "an enabled, active Animator plays its controller";
    SchedulerFrame(0.5f);
    EXPECT_NEAR(-0.5f, CubeY(), 1e-4f);
    SchedulerFrame(1.0f);
    EXPECT_NEAR(0.5f, CubeY(), 1e-4f);
}

// What the handlers of the two-pass tests see: the cube's height whenever the rig is sent
// "OnAnimatorMove", and the kinds "OnTransformChanged" tells the cube, each with the stage it came in.
struct PassWatch
{
    Transform* cube = nullptr;
    int32_t stage = 0;
    std::vector<float> moveHeights;
    std::vector<std::pair<int32_t, int32_t>> cubeChanges;
    // Every transform told "OnTransformChanged", with the kinds, in the order they were told.
    std::vector<std::pair<Object*, int32_t>> changes;
};
PassWatch g_PassWatch;
void WatchMove(Object*, int, MessageData*)
{
    if (g_PassWatch.cube != nullptr)
        g_PassWatch.moveHeights.push_back(g_PassWatch.cube->GetLocalPosition().y);
}
void WatchChange(Object* receiver, int, MessageData* data)
{
    g_PassWatch.changes.push_back({receiver, data->GetInt()});
    if (receiver == g_PassWatch.cube && receiver != nullptr)
        g_PassWatch.cubeChanges.push_back({g_PassWatch.stage, data->GetInt()});
}

// The scheduler's two stages over one batch of rigs, run apart so that a test sees the rigs between
// them. Transform's handlers of "OnAnimatorMove" and "OnTransformChanged" are the test's: the cube
// listens to its changes, and the rig answers "OnAnimatorMove" only where a case asks for it; both
// callbacks are taken back at the end, so that later tests' rigs neither listen nor answer.
class AnimatorPassesTest : public AnimatorUpdateTest
{
protected:
    void SetUp() override
    {
        AnimatorUpdateTest::SetUp();
        MessageTable& table = GetMessageTable();
        m_OwnsMessageTable = AnimatorTestSupport::RegisterTransformHandlers(
            {{kOnTransformChanged, &WatchChange}, {kOnAnimatorMove, &WatchMove}});
        AnswerMove(false);
        m_Cube->GetGameObject()->UpdateMessageInterest();
        g_PassWatch = PassWatch();
        g_PassWatch.cube = m_Cube;
        (void)table;
    }
    void TearDown() override
    {
        g_PassWatch = PassWatch();
        MessageTable& table = GetMessageTable();
        table.RegisterCallback(g_TransformClassRecord, kOnTransformChanged, nullptr, nullptr);
        table.RegisterCallback(g_TransformClassRecord, kOnAnimatorMove, nullptr, nullptr);
        table.ResolveHandlers();
        AnimatorUpdateTest::TearDown();
        if (m_OwnsMessageTable)
            table.Cleanup();
    }
    void AnswerMove(bool answer)
    {
        GetMessageTable().SetMessageHandled(g_TransformClassRecord.runtimeTypeIndex, kOnAnimatorMove.messageIndex, answer);
    }
    void EvaluationStage(const std::vector<Animator*>& animators, float delta)
    {
        m_Entries.clear();
        for (Animator* animator : animators)
        {
            DirectorPlayback* playback = animator->GetPlayback();
            ASSERT_NE(nullptr, playback);
            playback->Advance(delta, 1.0f);
            playback->ComputeSignature(playback->roots[0]);
            m_Entries.push_back(DirectorProcessEntry{playback, animator, 0, playback->roots[0]});
        }
        RunCallback(0);
    }
    void WriteStage() { RunCallback(1); }
    void RunCallback(size_t which)
    {
        dynamic_array<DirectorProcessRegistration> callbacks(kMemTempAlloc);
        m_Animator->CollectProcessCallbacks(callbacks);
        ASSERT_EQ(2u, callbacks.size());
        g_PassWatch.stage = callbacks[which].stage;
        callbacks[which].callback(m_Entries.data(), m_Entries.size());
        g_PassWatch.stage = 0;
    }

    bool m_OwnsMessageTable = false;
    std::vector<DirectorProcessEntry> m_Entries;
};

// Whatever runs between the evaluation and the write, each frame leaves the cube where the clip
// has it: y = -1 + t (the clip rises 1 a second over its 2 s and holds 1), here -0.5, 0 and 0.5
// after frames of 0.5 s. When nothing between the stages could see or move a pose, the
// evaluation's jobs write it already; otherwise the cube keeps the previous frame's height until the
// write stage, which is what "OnAnimatorMove" sees. Either way the cube is told of its move once a
// frame, in the write stage, with the kinds of a position change (1), and the evaluation reads the
// root back from the rig.
TEST_F(AnimatorPassesTest, EachFrameWritesThePoseOnceWhateverRunsBetweenTheStages)
{
    enum Between
    {
        kNothing,
        kMoveHandler,
        kRootMotion,
        kEventOnTheClip,
        kNestedAnimator,
        kPhysicsStages,
        kLegacyAnimation,
    };
    struct Case
    {
        const char* name;
        Between between;
        bool writtenByEvaluation;
    };
    const Case cases[] = {
        {"nothing", kNothing, true},
        {"an OnAnimatorMove handler", kMoveHandler, false},
        {"root motion applied", kRootMotion, false},
        {"an event on the clip", kEventOnTheClip, false},
        {"an Animator nested under the rig", kNestedAnimator, false},
        {"the physics stages", kPhysicsStages, false},
        {"a legacy Animation playing", kLegacyAnimation, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_PassWatch.moveHeights.clear();
        g_PassWatch.cubeChanges.clear();
        AnswerMove(c.between == kMoveHandler);
        m_Animator->m_ApplyRootMotion = c.between == kRootMotion;
        m_Animator->m_UpdateMode = c.between == kPhysicsStages ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
        if (c.between == kEventOnTheClip)
        {
            AnimationEvent late;
            late.time = 1.9f;
            late.functionName.assign("Late");
            m_Clip->AddEvent(late);
        }
        Transform* nestedRig = nullptr;
        Transform* nestedCube = nullptr;
        Animator* nested = nullptr;
        AnimationClip* nestedClip = nullptr;
        AnimatorController* nestedController = nullptr;
        std::vector<Animator*> batch{m_Animator};
        if (c.between == kNestedAnimator)
        {
            ASSERT_NO_FATAL_FAILURE(
                AnimatorRigSupport::NewGenericRiseRig(nestedRig, nestedCube, nested, nestedClip, nestedController));
            nestedRig->SetParent(m_Rig, KeepLocalPose);
            nested->SetRuntimeAnimatorController(nestedController);
            batch.push_back(nested);
        }
        Transform* legacyNode = nullptr;
        bool ownsLegacyManager = false;
        if (c.between == kLegacyAnimation)
        {
            if (GetLegacyAnimationManager() == nullptr)
            {
                Animation::InitializeClass();
                ownsLegacyManager = true;
            }
            legacyNode = AnimatorTestSupport::NewNode("Legacy");
            legacyNode->GetGameObject()->SetActive(true);
            std::string error;
            Animation* legacy = static_cast<Animation*>(AddComponent(*legacyNode->GetGameObject(), 111, nullptr, &error));
            ASSERT_NE(nullptr, legacy) << error;
            AnimationClip* slide = AnimationClipTestSupport::NewClip();
            slide->SetLegacy(true);
            slide->SetName("Slide");
            Vector3Curve curve;
            curve.AddKey(Vector3Keyframe::Construct(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
            curve.AddKey(Vector3Keyframe::Construct(1.0f, Vector3f(1.0f, 0.0f, 0.0f)));
            slide->AddPositionCurve(curve, "");
            const int32_t slideID = slide->GetInstanceID();
            legacy->SetClips(&slideID, 1);
            ASSERT_TRUE(legacy->Play("Slide", 0));
            ASSERT_TRUE(HasLegacyFrameAnimations());
        }
        Start();
        if (nested != nullptr)
        {
            nestedRig->GetGameObject()->SetActive(true);
            ASSERT_TRUE(nested->EnsureInitialized());
        }
        m_Cube->SetLocalPosition(Vector3f(-1.75f, -1.0f, 0.0f));
        g_PassWatch.cubeChanges.clear();
        const float heights[] = {-0.5f, 0.0f, 0.5f};
        float previous = -1.0f;
        for (float y : heights)
        {
            // The evaluation reads the root back from the rig, moved here without a notice.
            const Vector3f rigPlace(0.0f, 0.0f, y);
            m_Rig->SetPositionWithoutNotification(rigPlace);
            ASSERT_NO_FATAL_FAILURE(EvaluationStage(batch, 0.5f));
            EXPECT_EQ(rigPlace, m_Animator->GetRootPosition());
            EXPECT_NEAR(c.writtenByEvaluation ? y : previous, CubeY(), 1e-4f) << "after the evaluation, " << y;
            EXPECT_TRUE(g_PassWatch.cubeChanges.empty());
            ASSERT_NO_FATAL_FAILURE(WriteStage());
            EXPECT_NEAR(y, CubeY(), 1e-4f);
            EXPECT_FLOAT_EQ(-1.75f, m_Cube->GetLocalPosition().x);
            ASSERT_EQ(1u, g_PassWatch.cubeChanges.size());
            EXPECT_EQ(c.between == kPhysicsStages ? kAnimatorFixedWriteStage : kAnimatorFrameWriteStage,
                      g_PassWatch.cubeChanges[0].first);
            EXPECT_EQ(int32_t(kTransformMessagePosition), g_PassWatch.cubeChanges[0].second);
            g_PassWatch.cubeChanges.clear();
            if (nested != nullptr)
            {
                EXPECT_NEAR(y, nestedCube->GetLocalPosition().y, 1e-4f) << "the nested rig plays its own clip";
            }
            previous = y;
        }
        const std::vector<float> seenByMove = {-1.0f, -0.5f, 0.0f};
        EXPECT_EQ(c.between == kMoveHandler ? seenByMove : std::vector<float>(), g_PassWatch.moveHeights);

        m_Animator->SetRuntimeAnimatorController(nullptr);
        if (nested != nullptr)
        {
            DestroyObjectWithRules(nestedRig->GetGameObject(), false);
            DestroyObjectNow(nestedController);
        }
        if (c.between == kEventOnTheClip)
            m_Clip->SetEvents(nullptr, 0);
        if (legacyNode != nullptr)
            DestroyObjectWithRules(legacyNode->GetGameObject(), false);
        if (ownsLegacyManager)
            Animation::CleanupClass();
    }
    AnswerMove(false);
}

// The rig Rig > Cube, Mid > Tip, its clip moving the cube and Mid: each frame's write tells every
// hearing transform the animator moved, and those under them, once, in the hierarchy's order: the
// cube and Mid their own position (1), Tip, which the clip leaves alone, the position it inherits
// from Mid (0x11). The rig, which hears too, moved nothing of its own and is told nothing; a deaf
// Mid still passes its move on to a hearing Tip.
TEST_F(AnimatorPassesTest, WriteTellsEachHearingTransformUnderTheAnimatedOnesOnceInOrder)
{
    Transform* mid = AnimatorTestSupport::NewNode("Mid", m_Rig);
    Transform* tip = AnimatorTestSupport::NewNode("Tip", mid);
    Vector3Curve rise;
    const Vector3f slope(0.0f, 1.0f, 0.0f);
    rise.AddKey(Vector3Keyframe{0.0f, Vector3f(0.0f, 0.0f, 0.0f), slope, slope});
    rise.AddKey(Vector3Keyframe{2.0f, Vector3f(0.0f, 2.0f, 0.0f), slope, slope});
    AnimationClip* clip = AnimatorRigSupport::NewRiseClip("Cube", -1.75f, -1.0f, 1.0f, 2.0f);
    clip->AddPositionCurve(rise, "Mid");
    ASSERT_TRUE(BakeGenericRuntimeClip(*clip, false));
    AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*clip);
    m_Rig->GetGameObject()->SetActive(true);
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    // Mid rises 1 a second from 0.
    ASSERT_NO_FATAL_FAILURE(EvaluationStage({m_Animator}, 0.25f));
    ASSERT_NO_FATAL_FAILURE(WriteStage());
    ASSERT_NEAR(0.25f, mid->GetLocalPosition().y, 1e-4f);
    using Told = std::vector<std::pair<Object*, int32_t>>;
    struct Case
    {
        const char* name;
        std::vector<Transform*> deaf;
        Told told;
    };
    const int32_t inherited = int32_t(kTransformMessageInherited | kTransformMessagePosition);
    const Case cases[] = {
        {"all hear", {}, {{m_Cube, 1}, {mid, 1}, {tip, inherited}}},
        {"none hear", {m_Cube, mid, tip}, {}},
        {"the leaf cube deaf", {m_Cube}, {{mid, 1}, {tip, inherited}}},
        {"the leaf tip deaf", {tip}, {{m_Cube, 1}, {mid, 1}}},
        {"Mid deaf above a hearing tip", {mid}, {{m_Cube, 1}, {tip, inherited}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (Transform* t : {m_Rig, m_Cube, mid, tip})
            t->MessageInterestChanged(kTransformChangedMessageInterest);
        for (Transform* t : c.deaf)
            t->MessageInterestChanged(0);
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE(frame);
            // Ten frames of 0.1 s after the first 0.25 s stay inside the clip's 2 s, so every
            // frame moves both animated transforms.
            ASSERT_NO_FATAL_FAILURE(EvaluationStage({m_Animator}, 0.1f));
            g_PassWatch.changes.clear();
            ASSERT_NO_FATAL_FAILURE(WriteStage());
            EXPECT_EQ(c.told, g_PassWatch.changes);
        }
    }
    m_Animator->SetRuntimeAnimatorController(nullptr);
    DestroyObjectNow(controller);
}

// Frame by frame (0.25 s each, the cube at y = -1 + t, still rising at 1.75 s) the cube hears or not, and an "OnAnimatorMove"
// handler is added or taken away. Whatever the frame before left, each write stage tells a hearing
// cube of its move once, with the kinds of a position change (1), and a deaf one nothing; a frame
// that told nobody leaves no kinds pending, so a cube that starts to hear afterwards is told
// nothing of it; and the change dispatch sees the cube moved every frame, told or not.
TEST_F(AnimatorPassesTest, EachWriteTellsTheCubeOfItsMoveOnlyWhileItHearsAndQueuesItForTheDispatch)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    ASSERT_NE(nullptr, dispatch);
    int32_t system = dispatch->RegisterSystem(kTransformChangePosition);
    ASSERT_NE(-1, system);
    Start();
    dispatch->SetNodeInterest(m_Cube->GetTreeSlot(), system, true);
    dispatch->ConsumeChanges(system);
    auto hear = [&](bool hears) {
        GetMessageTable().SetMessageHandled(g_TransformClassRecord.runtimeTypeIndex, kOnTransformChanged.messageIndex, hears);
        m_Cube->GetGameObject()->UpdateMessageInterest();
    };
    struct Frame
    {
        bool cubeHears;
        bool moveHandler;
    };
    const Frame frames[] = {
        {false, false}, {true, false}, {false, false}, {true, true}, {false, true}, {false, false}, {true, false},
    };
    float y = -1.0f;
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(testing::Message() << "hears " << frame.cubeHears << ", move handler " << frame.moveHandler);
        y += 0.25f;
        hear(frame.cubeHears);
        AnswerMove(frame.moveHandler);
        g_PassWatch.cubeChanges.clear();
        ASSERT_NO_FATAL_FAILURE(EvaluationStage({m_Animator}, 0.25f));
        ASSERT_NO_FATAL_FAILURE(WriteStage());
        EXPECT_NEAR(y, CubeY(), 1e-4f);
        dynamic_array<TreeSlot> changed(kMemTempAlloc);
        dispatch->GetChangedTransforms(system, changed);
        EXPECT_TRUE(std::find(changed.begin(), changed.end(), m_Cube->GetTreeSlot()) != changed.end());
        // Every system gathered, the rig leaves the queue: only the next frame's write queues it.
        for (int32_t other = 0; other < 32; ++other)
            if ((dispatch->GetRegisteredSystems() >> other & 1u) != 0)
                dispatch->ConsumeChanges(other);
        ASSERT_EQ(0u, dispatch->GetQueueSize());
        if (frame.cubeHears)
        {
            ASSERT_EQ(1u, g_PassWatch.cubeChanges.size());
            EXPECT_EQ(kAnimatorFrameWriteStage, g_PassWatch.cubeChanges[0].first);
            EXPECT_EQ(int32_t(kTransformMessagePosition), g_PassWatch.cubeChanges[0].second);
        }
        else
        {
            EXPECT_TRUE(g_PassWatch.cubeChanges.empty());
            // Nothing is left pending of the frame.
            hear(true);
            m_Rig->SendPendingChangeMessages();
            EXPECT_TRUE(g_PassWatch.cubeChanges.empty());
        }
    }
    AnswerMove(false);
    hear(true);
    dispatch->UnregisterSystem(system);
}

// A batch of generic rigs one short of the fewest that are shared out runs on the updating thread,
// one of that many on the job system's threads: both leave every cube where the clip has it,
// y = -1 + t as above (-0.5, 0 and 0.5 after frames of 0.5 s), whether the evaluation writes the
// poses (nothing between the stages) or the write stage does (an "OnAnimatorMove" handler), which
// before the write sees the previous frame's height. A batch of that many with one Animator
// culled (no renderer to see it) hands its jobs to the workers before it knows, then runs the one
// short on the updating thread: the culled rig's cube stays where it was put.
TEST_F(AnimatorPassesTest, BatchesOnEitherSideOfTheSharingThresholdWriteEveryPose)
{
    Start();
    std::vector<Transform*> rigs;
    std::vector<Transform*> cubes{m_Cube};
    std::vector<Animator*> batch{m_Animator};
    while (batch.size() < Animator::kLeastGenericRigsToShare)
    {
        Transform* rig = AnimatorTestSupport::NewNode("Rig");
        Transform* cube = AnimatorTestSupport::NewNode("Cube", rig);
        Animator* animator = nullptr;
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::AddBoundAnimator(*rig, *m_Controller, animator));
        rigs.push_back(rig);
        cubes.push_back(cube);
        batch.push_back(animator);
    }
    const size_t kShared = Animator::kLeastGenericRigsToShare;
    // Rigs played, and which one is culled (none at kShared).
    for (const std::pair<size_t, size_t>& configuration :
         {std::pair{kShared - 1, kShared}, std::pair{kShared, kShared}, std::pair{kShared, size_t(0)}})
    {
        const size_t size = configuration.first;
        const size_t culled = configuration.second;
        for (const bool moveHandler : {false, true})
        {
            SCOPED_TRACE(testing::Message() << size << " rigs" << (culled < size ? ", the first culled" : "")
                                            << (moveHandler ? ", an OnAnimatorMove handler" : ""));
            AnswerMove(moveHandler);
            const std::vector<Animator*> played(batch.begin(), batch.begin() + std::ptrdiff_t(size));
            for (size_t i = 0; i < size; ++i)
            {
                played[i]->SetCullingMode(i == culled ? kAnimatorCullCompletely : kAnimatorCullAlwaysAnimate);
                played[i]->Rebind();
                cubes[i]->SetLocalPosition(Vector3f(-1.75f, -1.0f, 0.0f));
            }
            float previous = -1.0f;
            for (const float y : {-0.5f, 0.0f, 0.5f})
            {
                const auto misplacedAt = [&](float height) {
                    size_t misplaced = 0;
                    for (size_t i = 0; i < size; ++i)
                    {
                        const Vector3f at = cubes[i]->GetLocalPosition();
                        misplaced += std::fabs(at.y - (i == culled ? -1.0f : height)) <= 1e-4f && at.x == -1.75f ? 0 : 1;
                    }
                    return misplaced;
                };
                ASSERT_NO_FATAL_FAILURE(EvaluationStage(played, 0.5f));
                EXPECT_EQ(0u, misplacedAt(moveHandler ? previous : y)) << "after the evaluation, " << y;
                ASSERT_NO_FATAL_FAILURE(WriteStage());
                EXPECT_EQ(0u, misplacedAt(y)) << "after the write, " << y;
                previous = y;
            }
            played[0]->SetCullingMode(kAnimatorCullAlwaysAnimate);
        }
    }
    AnswerMove(false);
    for (Transform* rig : rigs)
        DestroyObjectWithRules(rig->GetGameObject(), false);
}

// A clip's curves are sampled into a buffer on the evaluating thread's stack up to 256 curves and
// into one from the temporary allocator beyond: rigs of 85 and 86 bones (255 and 258 position
// curves), each bone b rising from (b, 0, 0) by 1 a second, stand at (b, 0.5, 0) after 0.5 s.
TEST_F(AnimatorUpdateTest, ClipsOnEitherSideOfTheStackSamplesSizePlayEveryBone)
{
    for (int boneCount : {85, 86})
    {
        SCOPED_TRACE(boneCount);
        Transform* rig = AnimatorTestSupport::NewNode("ManyBones");
        std::vector<Transform*> bones;
        AnimationClip* clip = AnimationClipTestSupport::NewClip();
        clip->SetSampleRate(60.0f);
        const Vector3f slope(0.0f, 1.0f, 0.0f);
        for (int b = 0; b < boneCount; ++b)
        {
            const std::string name = "Bone" + std::to_string(b);
            bones.push_back(AnimatorTestSupport::NewNode(name.c_str(), rig));
            Vector3Curve rise;
            rise.AddKey(Vector3Keyframe{0.0f, Vector3f(float(b), 0.0f, 0.0f), slope, slope});
            rise.AddKey(Vector3Keyframe{2.0f, Vector3f(float(b), 2.0f, 0.0f), slope, slope});
            clip->AddPositionCurve(rise, name.c_str());
        }
        ASSERT_TRUE(BakeGenericRuntimeClip(*clip, false));
        AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*clip);
        Animator* animator = nullptr;
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::AddBoundAnimator(*rig, *controller, animator));
        animator->UpdateNow(0.5f);
        for (int b = 0; b < boneCount; ++b)
        {
            const Vector3f position = bones[size_t(b)]->GetLocalPosition();
            EXPECT_NEAR(float(b), position.x, 1e-4f) << b;
            EXPECT_NEAR(0.5f, position.y, 1e-4f) << b;
        }
        DestroyObjectWithRules(rig->GetGameObject(), false);
        DestroyObjectNow(controller);
    }
}

TEST_F(AnimatorUpdateTest, CullingSkipsTheWriteOrTheWholeEvaluationWhileNothingIsVisible)
{
    struct Case
    {
        int32_t cullingMode;
        bool evaluated;
        bool written;
        int32_t playState;
    };
    // The rig has no renderer: in modes 1 and 2 nothing it watches is visible.
    const Case cases[] = {
        {kAnimatorCullAlwaysAnimate, true, true, kPlayStatePlaying},
        {kAnimatorCullUpdateTransforms, true, false, kPlayStatePlaying},
        {kAnimatorCullCompletely, false, false, kPlayStatePaused},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cullingMode);
        m_Cube->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
        m_Animator->SetCullingMode(c.cullingMode);
        EXPECT_EQ(c.cullingMode == kAnimatorCullAlwaysAnimate, m_Animator->IsVisible());
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        const float before = StateTime();
        SchedulerFrame(0.5f);
        EXPECT_EQ(c.evaluated, StateTime() > before);
        EXPECT_EQ(c.written, CubeY() != 5.0f);
        EXPECT_EQ(c.playState, m_Animator->GetPlayableHandle().Resolve()->GetPlayState());
        m_Animator->SetCullingMode(kAnimatorCullAlwaysAnimate);
    }
}

TEST_F(AnimatorUpdateTest, AWatchedRendererInViewLetsEveryCullingModeAnimateUntilItLeaves)
{
    // The events a watched renderer sends when it comes into view and when it leaves it.
    Start();
    for (int32_t mode : {kAnimatorCullUpdateTransforms, kAnimatorCullCompletely})
    {
        SCOPED_TRACE(mode);
        m_Animator->SetCullingMode(mode);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        Animator::RendererEvent(m_Animator, nullptr, kRendererEventBecameVisible);
        ASSERT_TRUE(m_Animator->IsVisible());
        m_Cube->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
        float before = StateTime();
        SchedulerFrame(0.5f);
        EXPECT_GT(StateTime(), before);
        EXPECT_NE(5.0f, CubeY());
        EXPECT_EQ(kPlayStatePlaying, m_Animator->GetPlayableHandle().Resolve()->GetPlayState());

        // Out of view again, the mode's culling is back from the next frame.
        Animator::RendererEvent(m_Animator, nullptr, kRendererEventBecameInvisible);
        ASSERT_FALSE(m_Animator->IsVisible());
        m_Cube->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
        before = StateTime();
        SchedulerFrame(0.5f);
        EXPECT_EQ(mode == kAnimatorCullUpdateTransforms, StateTime() > before);
        EXPECT_EQ(5.0f, CubeY());
        m_Animator->SetCullingMode(kAnimatorCullAlwaysAnimate);
    }
}

TEST_F(AnimatorUpdateTest, ControllerChangesRebindOrChangeNothing)
{
    Start();
    AnimatorControllerPlayable* playable = m_Animator->GetOwnedControllerPlayable();
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    EXPECT_EQ(playable, m_Animator->GetOwnedControllerPlayable()) << "the same controller changes nothing";

    m_Animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(0, m_Animator->m_Controller);
    EXPECT_FALSE(m_Animator->EnsureInitialized()) << "nothing to bind without a controller";
    EXPECT_FALSE(m_Animator->GetPlayableHandle().IsValid());

    // An override controller that overrides nothing is refused with the Animator as context.
    AnimatorOverrideController* empty = static_cast<AnimatorOverrideController*>(
        Object::CreateByFactory(&g_AnimatorOverrideControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    empty->SetName("Empty");
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    {
        LogCapture log;
        m_Animator->SetRuntimeAnimatorController(empty);
        EXPECT_EQ(1, log.Count("Could not set Runtime Animator Controller. The controller Empty is an "
                               "AnimatorOverrideController with no AnimatorController to override."));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(m_Animator->GetInstanceID(), log.Entries()[0].instanceID);
    }
    EXPECT_EQ(m_Controller->GetInstanceID(), m_Animator->m_Controller);
    DestroyObjectNow(empty);
}

TEST_F(AnimatorUpdateTest, HashesResolveThroughTheOwnedControllerOnly)
{
    const uint32_t rise = HashAndStoreName(m_Controller->GetTableOfStrings(), "Rise");
    EXPECT_EQ("", m_Animator->ResolveHash(rise)) << "nothing plays yet";
    Start();
    EXPECT_EQ("Rise", m_Animator->ResolveHash(rise));
    EXPECT_EQ("", m_Animator->ResolveHash(rise + 1));
    // An outside playable drives the Animator: no controller of its own answers.
    AnimationClipPlayable* outside = NewPlayable<AnimationClipPlayable>();
    outside->SetAnimationClip(m_Clip);
    m_Animator->ResolveDrivingPlayable(outside, 0);
    EXPECT_EQ("", m_Animator->ResolveHash(rise));
    m_Animator->ResolveDrivingPlayable(nullptr, 0);
    DestroyPlayable(outside);
}

TEST_F(AnimatorUpdateTest, AnOutsidePlayableTakingOverClearsTheController)
{
    Start();
    AnimationClipPlayable* outside = NewPlayable<AnimationClipPlayable>();
    outside->SetAnimationClip(m_Clip);
    m_Animator->ResolveDrivingPlayable(outside, 0);
    EXPECT_EQ(0, m_Animator->m_Controller);
    EXPECT_EQ(nullptr, m_Animator->GetOwnedControllerPlayable());
    EXPECT_EQ(outside, m_Animator->GetPlayableHandle().Resolve());
    ASSERT_TRUE(m_Animator->EnsureInitialized()) << "the outside tree's clips are bound";
    ASSERT_EQ(1u, m_Animator->GetClipsInUse().size());
    outside->SetTime(1.5);
    m_Animator->UpdateNow(0.0f);
    EXPECT_NEAR(0.5f, CubeY(), 1e-4f);
    m_Animator->ResolveDrivingPlayable(nullptr, 0);
    DestroyPlayable(outside);
}

// A graph that offsets the root (0, 2, 0) and turns it a quarter about x, over a clip that moves the
// cube and, in the first case, turns the root from none to a quarter about y over its 2 s: a
// rotation that is then the set's first, at value index 0. Applying root motion, the offset root
// is where the offset puts the clip's root: (0, 2, 0) plus the turned root position the clip leaves
// at 0, and the root's own rotation is the clip's quarter about y at its end (2 s). A root the clip
// does not animate stays where it was, (3, 0, 0) unturned, whatever the offset says.
TEST_F(AnimatorUpdateTest, ARootOffsetPlacesARootAnimatedByItsFirstRotationAloneAndLeavesAnUnanimatedOne)
{
    const float h = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        bool turnsTheRoot;
        Vector3f position;
        Quaternionf rotation;
    };
    const Case cases[] = {
        {"the root turned by the clip", true, Vector3f(0.0f, 2.0f, 0.0f), Quaternionf(0.0f, h, 0.0f, h)},
        {"the root left alone by the clip", false, Vector3f(3.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = AnimatorRigSupport::NewRiseClip("Cube", -1.75f, -1.0f, 1.0f, 2.0f);
        if (c.turnsTheRoot)
        {
            QuaternionCurve turn;
            turn.AddKey(QuaternionKeyframe::Construct(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
            turn.AddKey(QuaternionKeyframe::Construct(2.0f, Quaternionf(0.0f, h, 0.0f, h)));
            clip->AddRotationCurve(turn, "");
            ASSERT_TRUE(BakeGenericRuntimeClip(*clip, false));
        }
        m_Rig->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
        m_Rig->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        AnimationOffsetPlayable* offset = NewPlayable<AnimationOffsetPlayable>();
        offset->SetPosition(0.0f, 2.0f, 0.0f);
        offset->SetRotation(h, 0.0f, 0.0f, h);
        AnimationClipPlayable* played = NewPlayable<AnimationClipPlayable>();
        played->SetAnimationClip(clip);
        ASSERT_TRUE(AnimationPlayableConnect(played, offset, 0, -1));
        PlayableSetInputWeight(offset, 0, 1.0f);
        m_Animator->m_ApplyRootMotion = true;
        const PlayableRef playedRef = offset->GetRef();
        m_Animator->Play(playedRef.node, playedRef.version, nullptr);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        // What the scheduler does first in a frame whose graph changed.
        m_Animator->OnGraphTopologyChanged(m_Animator->GetPlayback()->frameInfo, offset, 0);
        ASSERT_TRUE(m_Animator->GetEvaluationConstant().hasRootOffset);
        ASSERT_EQ(c.turnsTheRoot ? 0 : -1, m_Animator->GetBindingSet()->m_RootRotationIndex);
        ASSERT_EQ(-1, m_Animator->GetBindingSet()->m_RootPositionIndex);
        played->SetTime(2.0);
        ASSERT_NO_FATAL_FAILURE(SchedulerFrame(0.0f));
        const Vector3f position = m_Rig->GetLocalPosition();
        EXPECT_NEAR(c.position.x, position.x, 1e-4f);
        EXPECT_NEAR(c.position.y, position.y, 1e-4f);
        EXPECT_NEAR(c.position.z, position.z, 1e-4f);
        ExpectRotation(c.rotation, m_Rig->GetLocalRotation(), "the root's rotation");
        EXPECT_NEAR(1.0f, CubeY(), 1e-4f) << "the cube's curve plays under the offset";
        m_Animator->ResolveDrivingPlayable(nullptr, 0);
        DestroyPlayable(offset);
        DestroyPlayable(played);
    }
}

// A script may give a clip playable NaN or an infinity for its speed or time: the clip is then
// sampled at its start, and a finite time afterwards samples where it says again.
TEST_F(AnimatorUpdateTest, ANonFiniteClipTimeSamplesTheClipAtItsStart)
{
    Start();
    AnimationClipPlayable* outside = NewPlayable<AnimationClipPlayable>();
    outside->SetAnimationClip(m_Clip);
    m_Animator->ResolveDrivingPlayable(outside, 0);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInfinity = std::numeric_limits<double>::infinity();
    for (const double time : {kNaN, kInfinity, -kInfinity})
    {
        outside->SetTime(1.5);
        m_Animator->UpdateNow(0.0f);
        EXPECT_NEAR(0.5f, CubeY(), 1e-4f) << time;
        outside->SetTime(time);
        m_Animator->UpdateNow(0.0f);
        EXPECT_EQ(-1.0f, CubeY()) << time;
    }
    // A NaN speed reaches the time through the frame's advance.
    outside->SetTime(1.0);
    outside->SetSpeed(std::numeric_limits<float>::quiet_NaN());
    FrameInfo frame;
    frame.frameId = 1000;
    frame.time = 0.5;
    outside->PrepareFrame(frame);
    ASSERT_TRUE(std::isnan(outside->GetTime()));
    m_Animator->UpdateNow(0.0f);
    EXPECT_EQ(-1.0f, CubeY());
    m_Animator->ResolveDrivingPlayable(nullptr, 0);
    DestroyPlayable(outside);
}

// A clip destroyed while a graph still plays it, from a script inside the Animator's own update
// (its bindings stay: the running pass still reads them), or as an unloaded asset. The next update
// evaluates the rest of the graph and the lost clip moves nothing: under a controller the cube
// keeps the pose its state left, under a plain mixer it takes its bound default. The clips in use
// hold no lost clip, and a rebind binds what is left. Each driver reaches the lost clip through
// another graph: a state of the Animator's own controller, a state of a script's controller
// playable, and a script's clip playable mixed with a live one.
class AnimatorLostClipTest : public AnimatorUpdateTest
{
protected:
    void SetUp() override
    {
        AnimatorUpdateTest::SetUp();
        m_Ball = AnimatorTestSupport::NewNode("Ball", m_Rig);
        m_Rig->GetGameObject()->SetActive(true);
        m_Lost = AnimatorRigSupport::NewRiseClip("Cube", 0.0f, -1.0f, 1.0f, 2.0f);
        m_LostController = AnimatorRigSupport::NewSingleStateController(*m_Lost);
    }
    void TearDown() override
    {
        m_Animator->ResolveDrivingPlayable(nullptr, 0);
        if (m_ScriptController != nullptr)
            m_ScriptController->SetAnimatorController(nullptr);
        for (Playable* playable : m_ScriptPlayables)
            DestroyPlayable(playable);
        DestroyObjectNow(m_LostController);
        AnimatorUpdateTest::TearDown();
    }
    template<class T>
    T* ScriptPlayable()
    {
        T* playable = NewPlayable<T>();
        m_ScriptPlayables.push_back(playable);
        return playable;
    }
    void LoseTheClipInsideAnUpdate()
    {
        m_Animator->SetBeingWritten(true);
        AnimationClipTestSupport::DestroyClip(m_Lost);
        m_Animator->SetBeingWritten(false);
        m_Lost = nullptr;
        ASSERT_TRUE(m_Animator->IsInitializedWithBindings()) << "inside its update the Animator keeps its bindings";
    }
    void ExpectNoClipInUse()
    {
        for (AnimationClip* clip : m_Animator->GetAnimationClips())
            EXPECT_EQ(nullptr, clip);
    }
    static float NormalizedStateTime(const AnimatorControllerPlayable& playable)
    {
        AnimatorStateInfo info{};
        EXPECT_TRUE(playable.GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
        return info.m_NormalizedTime;
    }

    Transform* m_Ball = nullptr;
    AnimationClip* m_Lost = nullptr;
    AnimatorController* m_LostController = nullptr;
    AnimatorControllerPlayable* m_ScriptController = nullptr;
    std::vector<Playable*> m_ScriptPlayables;
};

TEST_F(AnimatorLostClipTest, AStateOfTheOwnControllerThatLosesItsClipMovesNothingAndStepsOn)
{
    m_Animator->SetRuntimeAnimatorController(m_LostController);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    m_Animator->UpdateNow(0.5f);
    const float before = CubeY();
    EXPECT_NEAR(-0.5f, before, 1e-4f);
    const float stepped = NormalizedStateTime(*m_Animator->GetOwnedControllerPlayable());
    LoseTheClipInsideAnUpdate();
    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ(before, CubeY());
    EXPECT_GT(NormalizedStateTime(*m_Animator->GetOwnedControllerPlayable()), stepped);
    ExpectNoClipInUse();
    m_Animator->Rebind();
    m_Animator->UpdateNow(0.5f);
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
    EXPECT_EQ(before, CubeY());
    ExpectNoClipInUse();
}

TEST_F(AnimatorLostClipTest, AStateOfAScriptsControllerPlayableThatLosesItsClipMovesNothingAndStepsOn)
{
    m_ScriptController = ScriptPlayable<AnimatorControllerPlayable>();
    m_ScriptController->SetAnimatorController(m_LostController);
    m_ScriptController->SetPlayState(kPlayStatePlaying);
    const PlayableRef handle = m_ScriptController->GetRef();
    m_Animator->Play(handle.node, handle.version, nullptr);
    ASSERT_EQ(m_ScriptController, m_Animator->GetDrivingPlayable());
    SchedulerFrame(0.5f);
    const float before = CubeY();
    EXPECT_NEAR(-0.5f, before, 1e-4f);
    const float stepped = NormalizedStateTime(*m_ScriptController);
    LoseTheClipInsideAnUpdate();
    SchedulerFrame(0.5f);
    EXPECT_EQ(before, CubeY());
    EXPECT_GT(NormalizedStateTime(*m_ScriptController), stepped);
    ExpectNoClipInUse();
    m_Animator->Rebind();
    SchedulerFrame(0.5f);
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
    EXPECT_EQ(before, CubeY());
    ExpectNoClipInUse();
}

TEST_F(AnimatorLostClipTest, AScriptsClipPlayableThatLosesItsClipMovesNothingWhileTheOtherInputPlaysOn)
{
    AnimationClip* live = AnimatorRigSupport::NewRiseClip("Ball", 0.0f, 0.0f, 2.0f, 2.0f);
    AnimationMixerPlayable* mixer = ScriptPlayable<AnimationMixerPlayable>();
    AnimationClipPlayable* lost = ScriptPlayable<AnimationClipPlayable>();
    AnimationClipPlayable* playing = ScriptPlayable<AnimationClipPlayable>();
    lost->SetAnimationClip(m_Lost);
    playing->SetAnimationClip(live);
    ASSERT_TRUE(AnimationPlayableConnect(lost, mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayableConnect(playing, mixer, 0, -1));
    PlayableSetInputWeight(mixer, 0, 1.0f);
    PlayableSetInputWeight(mixer, 1, 1.0f);
    m_Animator->ResolveDrivingPlayable(mixer, 0);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    auto playAt = [&](double time) {
        lost->SetTime(time);
        playing->SetTime(time);
        m_Animator->UpdateNow(0.0f);
    };
    playAt(0.5);
    EXPECT_NEAR(-0.5f, CubeY(), 1e-4f);
    EXPECT_NEAR(0.5f, m_Ball->GetLocalPosition().y, 1e-4f);

    LoseTheClipInsideAnUpdate();
    EXPECT_EQ(nullptr, lost->GetAnimationClip());
    EXPECT_EQ(nullptr, lost->GetSourceAsset());
    EXPECT_EQ(live, playing->GetAnimationClip());
    playAt(1.5);
    EXPECT_EQ(0.0f, CubeY());
    EXPECT_NEAR(1.5f, m_Ball->GetLocalPosition().y, 1e-4f);
    const dynamic_array<AnimationClip*> inUse = m_Animator->GetAnimationClips();
    ASSERT_EQ(1u, inUse.size());
    EXPECT_EQ(live, inUse[0]);

    // Bound again, only the live clip is in the bindings: the cube is left where it was.
    m_Cube->SetLocalPosition(Vector3f(0.0f, 3.0f, 0.0f));
    m_Animator->Rebind();
    m_Animator->ResolveDrivingPlayable(mixer, 0);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    playAt(1.0);
    EXPECT_EQ(3.0f, CubeY());
    EXPECT_NEAR(1.0f, m_Ball->GetLocalPosition().y, 1e-4f);
}

// The second layer has no mask to keep the root on, so binding asks the controller's set whether
// its clips carry root motion: that read must find no clip where the clip was destroyed.
class AnimatorLostSetClipTest : public AnimatorLostClipTest
{
protected:
    void SetUp() override
    {
        AnimatorLostClipTest::SetUp();
        // The controller hears of the deletion through the message table, which an earlier test may
        // have cleaned up or numbered without it.
        MessageTable& table = GetMessageTable();
        m_OwnTable = !table.IsResolvedMessage(kOnDidDeleteMotion.messageIndex);
        if (m_OwnTable)
        {
            GameObject::InitializeClass();
            table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        }
        AnimatorController::InitializeClass();
        table.ResolveHandlers();
        DestroyObjectNow(m_LostController);
        m_LostController = AnimatorRigSupport::NewSingleStateController(*m_Lost, 2);
    }
    void TearDown() override
    {
        AnimatorLostClipTest::TearDown();
        if (m_OwnTable)
        {
            GetMessageTable().Cleanup();
            GameObject::CleanupClass();
        }
    }
    bool m_OwnTable = false;
};

TEST_F(AnimatorLostSetClipTest, TheControllersSetDropsTheClipAndTheNextBindingReadsNone)
{
    m_Animator->SetRuntimeAnimatorController(m_LostController);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    m_Animator->UpdateNow(0.5f);
    const float before = CubeY();
    EXPECT_NEAR(-0.5f, before, 1e-4f);
    const ClipBindingMap& entry = m_LostController->GetAnimationSet()->m_ClipSet->m_Clips[0];
    ASSERT_EQ(m_Lost, entry.m_Clip);

    LoseTheClipInsideAnUpdate();
    EXPECT_EQ(nullptr, entry.m_Clip);
    EXPECT_EQ(0u, entry.m_CurveCount);
    EXPECT_EQ(nullptr, entry.m_ReferenceObjects);

    m_Animator->Rebind();
    m_Animator->UpdateNow(0.5f);
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
    EXPECT_EQ(before, CubeY());
    ExpectNoClipInUse();
}

// The clip's destruction holds the object mutex while the controller drops it from its set: the
// controller asks only the object table then, never the persistent manager, whose locks come first.
TEST_F(AnimatorLostSetClipTest, TheControllerDropsTheClipWithoutAskingThePersistentManager)
{
    m_Animator->SetRuntimeAnimatorController(m_LostController);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    const ClipBindingMap& entry = m_LostController->GetAnimationSet()->m_ClipSet->m_Clips[0];
    ASSERT_EQ(m_Lost, entry.m_Clip);
    RecordingObjectPersistence persistence;
    LoseTheClipInsideAnUpdate();
    EXPECT_EQ(nullptr, entry.m_Clip);
    EXPECT_EQ(0, persistence.pendingFinds + persistence.loads + persistence.produces);
    EXPECT_EQ(0, persistence.callsUnderObjectMutex);
}

// A script's controller playable is not among its controller's users: it must find out by itself
// that the controller is gone, and then play as one whose script bound none (the other case).
class AnimatorLostControllerTest : public AnimatorLostClipTest, public ::testing::WithParamInterface<bool>
{
protected:
    static bool HasNoSubGraph(const Playable& playable)
    {
        for (int32_t port = 0; port < playable.GetInputCount(); ++port)
            if (playable.GetInput(port) != nullptr)
                return false;
        return true;
    }
};

TEST_P(AnimatorLostControllerTest, AScriptsControllerPlayablePlaysAsOneBoundToNone)
{
    const bool destroy = GetParam();
    m_ScriptController = ScriptPlayable<AnimatorControllerPlayable>();
    m_ScriptController->SetAnimatorController(m_LostController);
    m_ScriptController->SetPlayState(kPlayStatePlaying);
    const PlayableRef handle = m_ScriptController->GetRef();
    m_Animator->Play(handle.node, handle.version, nullptr);
    SchedulerFrame(0.5f);
    EXPECT_NEAR(-0.5f, CubeY(), 1e-4f);
    ASSERT_EQ(m_LostController, m_ScriptController->GetAnimatorController());

    if (destroy)
    {
        DestroyObjectNow(m_LostController);
        m_LostController = nullptr;
        EXPECT_EQ(nullptr, m_ScriptController->GetAnimatorController()) << "seen as none before the next step";
        EXPECT_EQ(nullptr, m_ScriptController->GetSourceAsset());
    }
    else
        m_ScriptController->SetAnimatorController(nullptr);
    EXPECT_FALSE(m_ScriptController->IsInitialized());
    EXPECT_EQ(0, m_ScriptController->GetLayerCount());
    SchedulerFrame(0.5f);
    SchedulerFrame(0.5f);
    EXPECT_EQ(nullptr, m_ScriptController->GetAnimatorController());
    EXPECT_TRUE(HasNoSubGraph(*m_ScriptController));
    EXPECT_EQ(0.0f, CubeY()) << "no controller leaves the cube at its bound default";

    // The same playable binds a live controller again and plays it.
    AnimatorController* next = AnimatorRigSupport::NewSingleStateController(*m_Lost);
    m_ScriptController->SetAnimatorController(next);
    EXPECT_TRUE(m_ScriptController->IsInitialized());
    m_Animator->Rebind();
    m_Animator->Play(handle.node, handle.version, nullptr);
    SchedulerFrame(0.25f);
    EXPECT_NEAR(-0.75f, CubeY(), 1e-4f);
    m_ScriptController->SetAnimatorController(nullptr);
    DestroyObjectNow(next);
}

INSTANTIATE_TEST_SUITE_P(ControllerGone, AnimatorLostControllerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Destroyed" : "UnboundByTheScript";
                         });

// The own controller's playable steps straight from the Animator's update, not through the graph;
// inside that update the Animator keeps its bindings, so the playable meets the lost controller.
TEST_F(AnimatorLostClipTest, TheOwnControllerPlayableStepsAsOneWithNoneOnceItsControllerIsDestroyed)
{
    m_Animator->SetRuntimeAnimatorController(m_LostController);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    m_Animator->UpdateNow(0.5f);
    AnimatorControllerPlayable* own = m_Animator->GetOwnedControllerPlayable();
    ASSERT_NE(nullptr, own);
    m_Animator->SetBeingWritten(true);
    DestroyObjectNow(m_LostController);
    m_Animator->SetBeingWritten(false);
    m_LostController = nullptr;
    ASSERT_EQ(own, m_Animator->GetOwnedControllerPlayable());
    EXPECT_EQ(nullptr, own->GetAnimatorController());
    own->StepStateMachines(0.5f);
    EXPECT_FALSE(own->IsInitialized());
    for (int32_t port = 0; port < own->GetInputCount(); ++port)
        EXPECT_EQ(nullptr, own->GetInput(port));
    // The Animator itself plays on without the controller.
    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ(nullptr, m_Animator->GetRuntimeAnimatorController());
}

TEST_F(AnimatorUpdateTest, TransformNoticesReReadTheRootOfTheAvatarMemory)
{
    Start();
    const AvatarEvalMemory& memory = *m_Animator->GetAvatarDataSet().m_Memory;
    m_Rig->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    m_Rig->SetPositionWithoutNotification(Vector3f(7.0f, 0.0f, 0.0f));
    m_Animator->OnTransformChanged(8);
    EXPECT_EQ(2.0f, memory.m_AvatarX.s.x);
    EXPECT_EQ(0.0f, memory.m_AvatarX.t.x) << "flag 8 reads only the scale";
    m_Animator->OnTransformChanged(1 | 2);
    EXPECT_EQ(7.0f, memory.m_AvatarX.t.x);
}

TEST_F(AnimatorUpdateTest, AScriptReloadDropsTheBindingsAndTheNextUpdateBindsAgain)
{
    Start();
    GetEngineCallbackLists().scriptAssembliesLoaded.Invoke();
    EXPECT_FALSE(m_Animator->IsInitializedWithBindings());
    EXPECT_TRUE(m_Animator->GetClipsInUse().empty());
    m_Animator->UpdateNow(1.0f);
    EXPECT_TRUE(m_Animator->IsInitializedWithBindings());
    EXPECT_NEAR(0.0f, CubeY(), 1e-4f);
}
TEST_F(AnimatorUpdateTest, ABoundAnimatorReportsItsRootCurvesAndItsClipsStatistics)
{
    EXPECT_EQ("Not initialized", m_Animator->GetStats()) << "an inactive rig binds nothing";
    Start();
    EXPECT_FALSE(m_Animator->IsRootPositionOrRotationControlledByCurves()) << "the clip moves the cube only";
    // One position curve: three keyed float curves, all streamed.
    EXPECT_EQ("Clip Count: 1\n"
              "Curves Pos: 1 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 3 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 3 (100.0%)\n",
              m_Animator->GetStats());

    AnimationClip* rootClip = AnimatorRigSupport::NewRiseClip("", 0.0f, 0.0f, 1.0f, 1.0f);
    AnimatorController* rootController = AnimatorRigSupport::NewSingleStateController(*rootClip);
    m_Animator->SetRuntimeAnimatorController(rootController);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    EXPECT_TRUE(m_Animator->IsRootPositionOrRotationControlledByCurves());
    ASSERT_EQ(1u, m_Animator->GetAnimationClips().size());
    EXPECT_EQ(rootClip, m_Animator->GetAnimationClips()[0]);
    m_Animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_FALSE(m_Animator->IsRootPositionOrRotationControlledByCurves());
    DestroyObjectNow(rootController);
}

TEST_F(AnimatorUpdateTest, RootQueriesNeedTheAvatarDataSetAndBodyAndGoalQueriesAHuman)
{
    m_Rig->SetPosition(Vector3f(2.0f, 3.0f, 4.0f));
    // Not yet bound: neutral answers, writes dropped.
    m_Animator->SetRootPosition(Vector3f(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Animator->GetRootPosition());
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), m_Animator->GetRootScale());
    EXPECT_EQ(0.0f, m_Animator->GetPivotWeight());
    EXPECT_FALSE(m_Animator->GetStabilizeFeet());

    Start();
    EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), m_Animator->GetRootPosition()) << "read from the rig at binding";
    m_Animator->SetRootPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.0f), m_Animator->GetRootPosition());
    m_Animator->SetRootRotation(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
    ExpectRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), m_Animator->GetRootRotation(), "normalised");
    m_Animator->SetRootRotation(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    ExpectRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), m_Animator->GetRootRotation(), "zero gives identity");
    EXPECT_EQ(0.5f, m_Animator->GetPivotWeight());
    m_Animator->SetStabilizeFeet(true);
    EXPECT_TRUE(m_Animator->GetStabilizeFeet());
    m_Animator->SetFeetPivotActive(0.25f);
    EXPECT_EQ(0.25f, m_Animator->GetFeetPivotActive());

    // A generic rig has no human pose: body and goals stay neutral.
    m_Animator->SetBodyPosition(Vector3f(1.0f, 1.0f, 1.0f));
    m_Animator->SetGoalPosition(0, Vector3f(1.0f, 1.0f, 1.0f));
    m_Animator->SetGoalWeightPosition(0, 1.0f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Animator->GetBodyPosition());
    ExpectRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), m_Animator->GetBodyRotation(), "body without a human");
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Animator->GetGoalPosition(0));
    EXPECT_EQ(0.0f, m_Animator->GetGoalWeightPosition(0));
    EXPECT_EQ(nullptr, m_Animator->GetBoneTransform(kHips));
    EXPECT_EQ(0, m_Animator->SetBoneLocalRotation(kHips, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_FALSE(m_Animator->IsInIKPass());
}

TEST_F(AnimatorUpdateTest, MatchTargetIndexesAboveFiveOrNegativeAreIgnored)
{
    Start();
    ExpectRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), m_Animator->GetTargetRotation(), "no target yet");
    // Target 4 is the left hand's goal: the stored rotation turned by that goal's offset.
    const float4 offset = Normalize4(GetHumanGoalRotationOffset(2));
    const Quaternionf turned(offset.x, offset.y, offset.z, offset.w);
    m_Animator->SetTarget(4, 0.5f);
    ExpectRotation(turned, m_Animator->GetTargetRotation(), "goal target");
    for (int32_t ignored : {6, -1, -6})
    {
        m_Animator->SetTarget(ignored, 0.5f);
        ExpectRotation(turned, m_Animator->GetTargetRotation(), "target kept");
    }
    m_Animator->SetTarget(0, 0.5f);
    ExpectRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), m_Animator->GetTargetRotation(), "the root as target");
}
bool ControllerInPlayback(const Animator& animator)
{
    const AnimatorControllerPlayable* playable = animator.GetOwnedControllerPlayable();
    return playable != nullptr && playable->GetInstanceState() != nullptr && playable->GetInstanceState()->m_InPlayback;
}

TEST_F(AnimatorUpdateTest, TheMemoryTextAndTheControllerRecordsNeedTheBindingAndTheController)
{
    EXPECT_EQ("Not initialized", AnimatorMemoryText(*m_Animator));
    EXPECT_EQ(nullptr, m_Animator->GetControllerConstant());
    EXPECT_EQ(nullptr, m_Animator->GetControllerInstanceState());
    EXPECT_EQ(nullptr, m_Animator->GetControllerScratch());
    EXPECT_EQ(nullptr, m_Animator->GetControllerRequests());
    Start();
    EXPECT_EQ("Instance memory: 0 B", AnimatorMemoryText(*m_Animator));
    const AnimatorControllerPlayable* playable = m_Animator->GetOwnedControllerPlayable();
    ASSERT_NE(nullptr, playable);
    EXPECT_NE(nullptr, m_Animator->GetControllerConstant());
    EXPECT_EQ(playable->GetControllerConstant(), m_Animator->GetControllerConstant());
    EXPECT_EQ(playable->GetInstanceState(), m_Animator->GetControllerInstanceState());
    EXPECT_EQ(playable->GetScratch(), m_Animator->GetControllerScratch());
    EXPECT_EQ(playable->GetRequests(), m_Animator->GetControllerRequests());
}

TEST_F(AnimatorUpdateTest, TheSpeedDrivesTheControllerAndNegativeOrNaNSpeedsStopItWhileNotRecording)
{
    Start();
    m_Animator->SetSpeed(2.0f);
    m_Animator->UpdateNow(0.5f);
    EXPECT_NEAR(0.5f, StateTime(), 1e-5f) << "one second of the two-second state";
    for (float bad : {-1.0f, std::nanf("")})
    {
        m_Animator->SetSpeed(bad);
        EXPECT_EQ(0.0f, m_Animator->GetSpeed()) << bad;
    }
    m_Animator->UpdateNow(0.5f);
    EXPECT_NEAR(0.5f, StateTime(), 1e-5f);
}

TEST_F(AnimatorUpdateTest, RecordingKeepsAFramePerUpdateAndPlaybackShowsTheChosenOne)
{
    m_Animator->StartRecording(0);
    EXPECT_EQ(kAnimatorRecorderOff, m_Animator->GetRecorderMode()) << "not bound";
    Start();
    m_Animator->StartRecording(0);
    ASSERT_EQ(kAnimatorRecorderRecording, m_Animator->GetRecorderMode());
    EXPECT_EQ(-1.0f, m_Animator->GetRecorderStartTime());
    for (int frame = 0; frame < 3; ++frame)
        m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(0.0f, m_Animator->GetRecorderStartTime());
    EXPECT_NEAR(0.2f, m_Animator->GetRecorderStopTime(), 1e-6f);
    ASSERT_EQ(3u, m_Animator->GetRecorder().GetFrames().size());

    m_Animator->StartPlayback();
    EXPECT_EQ(kAnimatorRecorderRecording, m_Animator->GetRecorderMode()) << "ignored while recording";
    m_Animator->SetPlaybackTime(0.1f);
    EXPECT_EQ(-1.0f, m_Animator->GetPlaybackTime()) << "only while playing back";

    m_Animator->StopRecording();
    m_Animator->StartPlayback();
    ASSERT_EQ(kAnimatorRecorderPlayback, m_Animator->GetRecorderMode());
    EXPECT_TRUE(ControllerInPlayback(*m_Animator));
    // The frames hold the states after 0.1, 0.2 and 0.3 s; 0.15 falls on the second.
    m_Animator->SetPlaybackTime(0.15f);
    EXPECT_FLOAT_EQ(0.15f, m_Animator->GetPlaybackTime());
    EXPECT_EQ(1, m_Animator->GetRecorder().GetCurrent());
    EXPECT_NEAR(0.1f, StateTime(), 1e-5f);
    // The next update steps the restored state by the 0.05 s past its frame, whatever its delta,
    // and the ones after it by nothing.
    for (int frame = 0; frame < 2; ++frame)
    {
        m_Animator->UpdateNow(0.5f);
        EXPECT_NEAR(0.125f, StateTime(), 1e-5f) << frame;
        EXPECT_NEAR(-0.75f, CubeY(), 1e-4f) << frame;
    }
    m_Animator->SetPlaybackTime(-5.0f);
    EXPECT_EQ(0, m_Animator->GetRecorder().GetCurrent()) << "before the first frame: the first";
    EXPECT_NEAR(0.05f, StateTime(), 1e-5f);
    m_Animator->SetPlaybackTime(7.0f);
    EXPECT_EQ(2, m_Animator->GetRecorder().GetCurrent()) << "after the last frame: the last";
    EXPECT_EQ(3u, m_Animator->GetRecorder().GetFrames().size()) << "nothing records while playing back";

    m_Animator->SetSpeed(-1.0f);
    EXPECT_EQ(-1.0f, m_Animator->GetSpeed()) << "kept while playing back";
    m_Animator->StopPlayback();
    EXPECT_EQ(kAnimatorRecorderOff, m_Animator->GetRecorderMode());
    EXPECT_EQ(0.0f, m_Animator->GetSpeed());
    EXPECT_FALSE(ControllerInPlayback(*m_Animator));
    EXPECT_EQ(-1.0f, m_Animator->GetPlaybackTime());
}

TEST_F(AnimatorUpdateTest, ANegativeSpeedWhileRecordingPlaysTheRecordingBackwards)
{
    Start();
    m_Animator->StartRecording(0);
    for (int frame = 0; frame < 3; ++frame)
        m_Animator->UpdateNow(0.1f);
    m_Animator->SetSpeed(-1.0f);
    EXPECT_EQ(-1.0f, m_Animator->GetSpeed());
    EXPECT_TRUE(ControllerInPlayback(*m_Animator));
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(1, m_Animator->GetRecorder().GetCurrent()) << "one step back from the newest frame";
    EXPECT_NEAR(0.1f, StateTime(), 1e-5f);
    EXPECT_NEAR(-0.8f, CubeY(), 1e-4f);
    EXPECT_EQ(3u, m_Animator->GetRecorder().GetFrames().size());
    EXPECT_EQ(kAnimatorRecorderRecording, m_Animator->GetRecorderMode());
    m_Animator->SetSpeed(1.0f);
    EXPECT_FALSE(ControllerInPlayback(*m_Animator));
    m_Animator->SetSpeed(std::nanf(""));
    EXPECT_EQ(0.0f, m_Animator->GetSpeed()) << "a NaN speed stops the Animator while recording too";
    const ControllerEvalInput* requests = m_Animator->GetControllerRequests();
    ASSERT_NE(nullptr, requests);
    EXPECT_EQ(0.0f, requests->m_Speed);
}

// The rig's motion rises 1 per second along y while the cube plays its own clip.
// The cube's position along a curve of straight segments through the keys (x, y, z at each time).
AnimationClip* NewCubePathClip(const char* name, std::initializer_list<std::pair<float, Vector3f>> keys)
{
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    clip->SetName(name);
    clip->SetSampleRate(60.0f);
    AnimatorSampleBuilders::AddStraightPositionCurve(*clip, "Cube", std::vector<std::pair<float, Vector3f>>(keys));
    return clip;
}

// The rise on the base layer and "Nudge" on an additive layer over it: the cube from (-1.75, 5, 0)
// to (-0.75, 5, 0) in a second, then still. The layer adds the nudge's difference from its
// reference pose: from its start values, (t, 0, 0) at t seconds; from the reference clip's cube at
// (-2.75, 4, 0), (1 + t, 1, 0). The whole values would put the cube at about x -3.5 and y 4.
TEST_F(AnimatorUpdateTest, AnAdditiveLayerAddsTheClipsDifferenceFromItsReferencePose)
{
    struct Case
    {
        const char* what;
        bool referenceClip;
        float x, y;
    };
    const Case cases[] = {{"from the start values", false, -1.25f, -0.5f},
                          {"from the reference clip", true, -0.25f, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AnimationClip* reference = NewCubePathClip("NudgeReference", {{0.0f, Vector3f(-2.75f, 4.0f, 0.0f)},
                                                                      {1.0f, Vector3f(-2.75f, 4.0f, 0.0f)}});
        ASSERT_TRUE(BakeGenericRuntimeClip(*reference, false));
        AnimationClip* nudge = NewCubePathClip("Nudge", {{0.0f, Vector3f(-1.75f, 5.0f, 0.0f)},
                                                         {1.0f, Vector3f(-0.75f, 5.0f, 0.0f)}});
        AnimationClipSettings settings;
        settings.m_HasAdditiveReferencePose = c.referenceClip;
        settings.m_AdditiveReferencePoseClip = c.referenceClip ? reference->GetInstanceID() : 0;
        ASSERT_TRUE(BakeGenericRuntimeClip(*nudge, settings, false));
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_TRUE(AnimatorSampleBuilders::BuildLayeredController(
            *controller, {{"Base Layer", "Rise", 0, false}, {"Nudge Layer", "Nudge", 1, true}}));
        controller->GetAnimationClips().push_back(m_Clip->GetInstanceID());
        controller->GetAnimationClips().push_back(nudge->GetInstanceID());
        controller->BuildRuntimeData();
        m_Rig->GetGameObject()->SetActive(true);
        m_Animator->SetRuntimeAnimatorController(controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        m_Animator->UpdateNow(0.5f);
        EXPECT_NEAR(c.x, m_Cube->GetLocalPosition().x, 1e-4f);
        EXPECT_NEAR(c.y, CubeY(), 1e-4f);
        EXPECT_NEAR(0.0f, m_Cube->GetLocalPosition().z, 1e-4f);
        m_Animator->SetRuntimeAnimatorController(nullptr);
        DestroyObjectNow(controller);
    }
}

// The rise on the base layer and "Hold" on an override layer over it, the cube still at (0, 3, 0):
// the layer takes its weight's share, the base the rest, of each value both write. At 0.5 s the
// rise has the cube at (-1.75, -0.5, 0), so a weight of 0.5 gives (-0.875, 1.25, 0); the same
// Animator then at weight 1 and 0.75 s has it at the hold's (0, 3, 0), and at weight 0 and 1 s at
// the rise's (-1.75, 0, 0), the layer's memory of the frames before notwithstanding.
TEST_F(AnimatorUpdateTest, AnOverrideLayerTakesItsWeightsShareOfTheBaseLayersPose)
{
    AnimationClip* hold = NewCubePathClip("Hold", {{0.0f, Vector3f(0.0f, 3.0f, 0.0f)}, {1.0f, Vector3f(0.0f, 3.0f, 0.0f)}});
    ASSERT_TRUE(BakeGenericRuntimeClip(*hold, false));
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(AnimatorSampleBuilders::BuildLayeredController(
        *controller, {{"Base Layer", "Rise", 0, false}, {"Hold Layer", "Hold", 1, false}}));
    controller->GetAnimationClips().push_back(m_Clip->GetInstanceID());
    controller->GetAnimationClips().push_back(hold->GetInstanceID());
    controller->BuildRuntimeData();
    m_Rig->GetGameObject()->SetActive(true);
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    struct Frame
    {
        float weight;
        float delta;
        float x, y;
    };
    const Frame frames[] = {{0.5f, 0.5f, -0.875f, 1.25f}, {1.0f, 0.25f, 0.0f, 3.0f}, {0.0f, 0.25f, -1.75f, 0.0f}};
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(frame.weight);
        m_Animator->SetLayerWeight(1, frame.weight);
        m_Animator->UpdateNow(frame.delta);
        EXPECT_NEAR(frame.x, m_Cube->GetLocalPosition().x, 1e-4f);
        EXPECT_NEAR(frame.y, CubeY(), 1e-4f);
        EXPECT_NEAR(0.0f, m_Cube->GetLocalPosition().z, 1e-4f);
    }
    m_Animator->SetRuntimeAnimatorController(nullptr);
    DestroyObjectNow(controller);
}

// "Sway" loops over a second with loop blending: the cube's x runs 0, 1, 0.5 at 0, 0.5 and 1 s in
// straight segments. The blend adds the share of the loop played of the start's difference from
// the stop, -0.5 × u at u, so that the end meets the start: 0.375, 0.75, 0.375 at the quarters and
// 0.015 at 0.99, where the clip alone stands at 0.51. Without the blend the clip plays as it is.
TEST_F(AnimatorUpdateTest, ALoopBlendedClipEndsWhereItStarts)
{
    struct Case
    {
        bool loopBlend;
        float expected[4];
    };
    const float times[] = {0.25f, 0.5f, 0.75f, 0.99f};
    const Case cases[] = {{true, {0.375f, 0.75f, 0.375f, 0.015f}}, {false, {0.5f, 1.0f, 0.75f, 0.51f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loopBlend);
        AnimationClip* sway = NewCubePathClip("Sway", {{0.0f, Vector3f(0.0f, 0.0f, 0.0f)},
                                                       {0.5f, Vector3f(1.0f, 0.0f, 0.0f)},
                                                       {1.0f, Vector3f(0.5f, 0.0f, 0.0f)}});
        AnimationClipSettings settings;
        settings.m_LoopTime = true;
        settings.m_LoopBlend = c.loopBlend;
        ASSERT_TRUE(BakeGenericRuntimeClip(*sway, settings, false));
        AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*sway);
        m_Rig->GetGameObject()->SetActive(true);
        m_Animator->SetRuntimeAnimatorController(controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        float played = 0.0f;
        for (size_t i = 0; i < std::size(times); ++i)
        {
            m_Animator->UpdateNow(times[i] - played);
            played = times[i];
            EXPECT_NEAR(c.expected[i], m_Cube->GetLocalPosition().x, 1e-4f) << times[i];
        }
        m_Animator->SetRuntimeAnimatorController(nullptr);
        DestroyObjectNow(controller);
    }
}

class AnimatorRootMotionTest : public AnimatorUpdateTest
{
protected:
    void SetUp() override
    {
        AnimatorUpdateTest::SetUp();
        m_OwnsMessageTable = RegisterRootMotionTaker();
        g_TransformTakesRootMotion = false;
        g_MoveBuiltinCount = 0;
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::AddRootRise(*m_Clip));
        m_Controller->Clear();
        DestroyObjectNow(m_Controller);
        m_Controller = AnimatorRigSupport::NewSingleStateController(*m_Clip);
        m_Rig->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    }
    void TearDown() override
    {
        AnimatorUpdateTest::TearDown();
        if (m_OwnsMessageTable)
            GetMessageTable().Cleanup();
    }

    bool m_OwnsMessageTable = false;
};

TEST_F(AnimatorRootMotionTest, ApplyingRootMotionMovesAGenericRigByTheClipsDelta)
{
    m_Animator->m_ApplyRootMotion = true;
    Start();
    m_Animator->UpdateNow(0.5f);
    EXPECT_NEAR(0.5f, m_Animator->GetDeltaPosition().y, 1e-4f);
    EXPECT_NEAR(1.0f, m_Animator->GetVelocity().y, 1e-3f);
    EXPECT_NEAR(0.5f, m_Rig->GetPosition().y, 1e-4f);
    m_Animator->UpdateNow(0.5f);
    EXPECT_NEAR(1.0f, m_Rig->GetPosition().y, 1e-4f);
    EXPECT_FLOAT_EQ(3.0f, m_Rig->GetPosition().x);
    EXPECT_EQ(2, g_MoveBuiltinCount) << "the record goes to the game object once per update";
}

// With a generic avatar whose root-motion bone is the cube, the clip's motion (up 1 a second) moves
// the rig and comes out of the cube's values: the cube keeps its place in the clip, (-1.75, -1 + t)
// in the rig's start frame, so it stays at local y -1 while the rig rises by t. Gravity keeps none
// of the motion of a rig with a root-motion bone, all of it without one.
TEST_F(AnimatorRootMotionTest, ARootMotionBoneKeepsItsPlaceInTheClipWhileTheRigMoves)
{
    struct Case
    {
        const char* boneName;
        float cubeY;
        float gravityWeight;
    };
    const Case cases[] = {{"Cube", -1.0f, 0.0f}, {"", -0.5f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.boneName);
        Avatar* avatar =
            static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        HumanDescription description;
        description.m_RootMotionBoneName = c.boneName;
        ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar, *m_Rig->GetGameObject(), description, AvatarBuilder::kGeneric, 0));
        m_Rig->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
        m_Animator->m_ApplyRootMotion = true;
        m_Animator->SetAvatar(avatar);
        Start();
        m_Animator->UpdateNow(0.5f);
        EXPECT_NEAR(0.5f, m_Rig->GetPosition().y, 1e-4f);
        EXPECT_NEAR(c.cubeY, CubeY(), 1e-4f);
        EXPECT_FLOAT_EQ(-1.75f, m_Cube->GetLocalPosition().x);
        EXPECT_EQ(c.gravityWeight, m_Animator->GetGravityWeight());
        m_Animator->SetAvatar(nullptr);
        m_Animator->SetRuntimeAnimatorController(nullptr);
        DestroyObjectNow(avatar);
    }
}

TEST_F(AnimatorRootMotionTest, AComponentThatTakesTheMotionKeepsTheRigStill)
{
    m_Animator->m_ApplyRootMotion = true;
    g_TransformTakesRootMotion = true;
    Start();
    m_Animator->UpdateNow(0.5f);
    EXPECT_NEAR(0.5f, m_Animator->GetDeltaPosition().y, 1e-4f) << "the motion is still computed";
    EXPECT_EQ(0.0f, m_Rig->GetPosition().y);
    EXPECT_EQ(1, g_MoveBuiltinCount);
}

TEST_F(AnimatorRootMotionTest, WithoutApplyRootMotionTheRigStaysAndNothingIsSent)
{
    Start();
    m_Animator->UpdateNow(0.5f);
    EXPECT_EQ(0.0f, m_Rig->GetPosition().y);
    EXPECT_EQ(0, g_MoveBuiltinCount);
    EXPECT_NEAR(-0.5f, CubeY(), 1e-4f) << "the cube's own clip still plays";
}
// The rig rises 0.25 per quarter second on its own; the match asks for (4, 2, 0) by half the 2 s
// state. Each step takes the share of the remaining difference its time covers of the remaining
// time (1/4, 1/3, 1/2, then all of it).
TEST_F(AnimatorRootMotionTest, AMatchTakesTheRootToItsTargetByTheTargetTimeAndEnds)
{
    m_Animator->m_ApplyRootMotion = true;
    Start();
    EXPECT_FALSE(m_Animator->IsMatchingTarget());
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    m_Animator->MatchTarget(Vector3f(4.0f, 2.0f, 0.0f), identity, 0, MatchTargetWeightMask(), 0.0f, 0.5f);
    ASSERT_TRUE(m_Animator->IsMatchingTarget());
    m_Animator->MatchTarget(Vector3f(9.0f, 9.0f, 9.0f), identity, 0, MatchTargetWeightMask(), 0.0f, 0.5f);
    struct Step
    {
        float x, y;
        bool matching;
    };
    const Step steps[] = {{3.25f, 0.6875f, true}, {3.5f, 1.2916667f, true}, {3.75f, 1.7708333f, true}, {4.0f, 2.0f, false},
                          {4.0f, 2.25f, false}};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        m_Animator->UpdateNow(0.25f);
        EXPECT_NEAR(steps[i].x, m_Rig->GetPosition().x, 1e-4f) << i;
        EXPECT_NEAR(steps[i].y, m_Rig->GetPosition().y, 1e-4f) << i;
        EXPECT_NEAR(0.0f, m_Rig->GetPosition().z, 1e-4f) << i;
        EXPECT_EQ(steps[i].matching, m_Animator->IsMatchingTarget()) << i;
    }
}

TEST_F(AnimatorRootMotionTest, AMatchWaitsForItsStartAndAnInterruptionEndsOrCompletesIt)
{
    m_Animator->m_ApplyRootMotion = true;
    Start();
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    MatchTargetWeightMask heightOnly;
    heightOnly.m_PositionXYZWeight = Vector3f(0.0f, 1.0f, [&] { AnimatorStateInfo info{}; m_Animator->GetAnimatorStateInfo(0, kCurrentAnimatorState, info); return info.m_NormalizedTime; }());
    m_Animator->MatchTarget(Vector3f(0.0f, 3.0f, 0.0f), identity, 0, heightOnly, 0.25f, 0.75f);
    m_Animator->UpdateNow(0.25f);
    EXPECT_NEAR(0.25f, m_Rig->GetPosition().y, 1e-4f) << "before its start the rig only rises";
    EXPECT_TRUE(m_Animator->IsMatchingTarget());

    m_Animator->InterruptMatchTarget(true);
    EXPECT_TRUE(m_Animator->IsMatchingTarget()) << "completed by the next evaluation, not at once";
    m_Animator->UpdateNow(0.25f);
    EXPECT_NEAR(3.0f, m_Rig->GetPosition().y, 1e-4f);
    EXPECT_FLOAT_EQ(3.0f, m_Rig->GetPosition().x) << "the x weight is 0";
    EXPECT_FALSE(m_Animator->IsMatchingTarget());

    // Now at 0.25 of the state: a start already passed begins now.
    m_Animator->MatchTarget(Vector3f(0.0f, 10.0f, 0.0f), identity, 0, heightOnly, 0.0f, 0.75f);
    EXPECT_TRUE(m_Animator->IsMatchingTarget());
    m_Animator->InterruptMatchTarget(false);
    EXPECT_FALSE(m_Animator->IsMatchingTarget());
    m_Animator->UpdateNow(0.25f);
    EXPECT_NEAR(3.25f, m_Rig->GetPosition().y, 1e-4f) << "an ended match moves nothing";
}

TEST_F(AnimatorRootMotionTest, AMatchIsRefusedBeforeBindingAndForTargetsPastTheGoals)
{
    m_Animator->m_ApplyRootMotion = true;
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    m_Animator->MatchTarget(Vector3f(0.0f, 3.0f, 0.0f), identity, 0, MatchTargetWeightMask(), 0.0f, 0.5f);
    EXPECT_FALSE(m_Animator->IsMatchingTarget()) << "not bound";
    Start();
    for (int32_t target : {6, -1})
    {
        m_Animator->MatchTarget(Vector3f(0.0f, 3.0f, 0.0f), identity, target, MatchTargetWeightMask(), 0.0f, 0.5f);
        EXPECT_FALSE(m_Animator->IsMatchingTarget()) << target;
    }
}
// A transition that completes drops the target: the target rotation loses the goal's offset.
TEST_F(AnimatorRootMotionTest, ACompletedTransitionClearsTheTargetIndex)
{
    m_Animator->m_ApplyRootMotion = true;
    Start();
    m_Animator->SetTarget(2, 0.5f);
    m_Animator->UpdateNow(0.1f);
    // The left foot's offset: what a stored identity reads as while the goal is the target.
    ExpectRotation(Quaternionf(0.5f, -0.5f, 0.5f, 0.5f), m_Animator->GetTargetRotation(), "goal target");

    const uint32_t rise = HashAndStoreName(m_Controller->GetTableOfStrings(), "Rise");
    m_Animator->CrossFade(rise, 0.2f, 0, 0.0f);
    m_Animator->UpdateNow(0.1f);
    ASSERT_TRUE(m_Animator->IsInTransition(0));
    ExpectRotation(Quaternionf(0.5f, -0.5f, 0.5f, 0.5f), m_Animator->GetTargetRotation(), "during the transition");
    for (int frame = 0; frame < 4 && m_Animator->IsInTransition(0); ++frame)
        m_Animator->UpdateNow(0.1f);
    ASSERT_FALSE(m_Animator->IsInTransition(0));
    m_Animator->UpdateNow(0.1f);
    ExpectRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), m_Animator->GetTargetRotation(), "after the transition");
}

// A humanoid rig (the T-pose rig with its human avatar) playing a clip of its hips.
class AnimatorHumanTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Environment.Start();
        m_OwnsMessageTable = RegisterRootMotionTaker();
        g_IKLayers.clear();
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::NewHumanRiseRig(m_Rig, m_Avatar, m_Animator, m_Clip, m_Controller));
        m_Animator->SetRuntimeAnimatorController(m_Controller);
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        DestroyObjectNow(m_Controller);
        DestroyObjectNow(m_Avatar);
        m_Environment.Stop();
        if (m_OwnsMessageTable)
            GetMessageTable().Cleanup();
        ClipTest::TearDown();
    }

    AnimatorUpdateEnvironment m_Environment;
    bool m_OwnsMessageTable = false;
    Transform* m_Rig = nullptr;
    Avatar* m_Avatar = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorHumanTest, AVisibleHumanRigGetsOnAnimatorIKOncePerIKLayerAndAnInvisibleOneNever)
{
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    EXPECT_TRUE(m_Animator->GetEvaluationConstant().isHuman);
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(std::vector<int32_t>{0}, g_IKLayers) << "one layer, its IK pass on";
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ((std::vector<int32_t>{0, 0}), g_IKLayers);

    g_IKLayers.clear();
    // The rig has no renderer: in culling mode 1 it is evaluated but never written.
    m_Animator->SetCullingMode(kAnimatorCullUpdateTransforms);
    m_Animator->UpdateNow(0.1f);
    EXPECT_TRUE(g_IKLayers.empty());
}
// The target is where the body part the input names stands at the target's normalized time,
// from the root where the clip stands now. The clip walks the body 1 along z a second at height 1
// (RootT) over 2 s, its left foot 0.1 left of the body and 0.1 above it (LeftFootT). From the start
// the motion frame follows the walk on the ground, the body 1 above it: at the target time 1.5 s
// the frame stands at z 1.5, the body at (0, 1, 1.5) and the foot at (-0.1, 1.1, 1.5), and at the
// current 0.5 s the frame stands at z 0.5. Relative to it, in units of the human scale: the root
// 1 ahead, the body and the foot 1 ahead at their heights.
TEST_F(AnimatorHumanTest, TheTargetIsTheNamedBodyPartAtItsNormalizedTime)
{
    AnimationClip* walk = AnimationClipTestSupport::NewClip();
    walk->SetName("Walk");
    walk->SetSampleRate(60.0f);
    AnimationCurve forward = AnimationClipTestSupport::CurveWithKeys({{0.0f, 0.0f}, {2.0f, 2.0f}});
    for (int k = 0; k < forward.GetKeyCount(); ++k)
    {
        forward.GetKey(k).inSlope = 1.0f;
        forward.GetKey(k).outSlope = 1.0f;
    }
    walk->AddFloatCurve(forward, "", 95, "RootT.z");
    walk->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, 1.0f}, {2.0f, 1.0f}}), "", 95, "RootT.y");
    walk->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, -0.1f}, {2.0f, -0.1f}}), "", 95, "LeftFootT.x");
    walk->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, 0.1f}, {2.0f, 0.1f}}), "", 95, "LeftFootT.y");
    ASSERT_TRUE(BakeGenericRuntimeClip(*walk, AnimationClipSettings(), true));
    AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*walk);
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    const float scale = m_Animator->GetHumanScale();
    ASSERT_GT(scale, 0.5f);
    struct Case
    {
        int32_t target;
        Vector3f offset;
    };
    const Case cases[] = {{0, Vector3f(0.0f, 0.0f, 1.0f)}, {1, Vector3f(0.0f, 1.0f, 1.0f)}, {2, Vector3f(-0.1f, 1.1f, 1.0f)}};
    m_Animator->UpdateNow(0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        m_Animator->SetTarget(c.target, 0.75f);
        // The same time again: only the target is new.
        m_Animator->UpdateNow(0.0f);
        const Vector3f expected = m_Animator->GetRootPosition() + c.offset * scale;
        EXPECT_NEAR(expected.x, m_Animator->GetTargetPosition().x, 1e-4f);
        EXPECT_NEAR(expected.y, m_Animator->GetTargetPosition().y, 1e-4f);
        EXPECT_NEAR(expected.z, m_Animator->GetTargetPosition().z, 1e-4f);
    }
    m_Animator->SetRuntimeAnimatorController(nullptr);
    DestroyObjectNow(controller);
}

// A muscle clip through the controller: "Left Arm Down-Up" holds 0.1 for its first half second and
// 0.4 from its first second on, "RootT.y" holds 1. A muscle value is the angle from the muscle's
// zero over the limit on its side, up to 100 degrees for the arm, so between the two plateaus the
// upper arm turns up by 30 degrees about the axis the muscle turns it about (its other muscles stay
// 0), and the lower arm, along the bone, with it. The body stands with its centre of mass at the
// root curve's height times the human scale (a clip without the root curve leaves it at the rig's
// feet).
TEST_F(AnimatorHumanTest, AMuscleClipTurnsTheArmByTheMusclesShareOfItsRangeAndStandsTheBody)
{
    AnimationClip* wave = AnimationClipTestSupport::NewClip();
    wave->SetName("Wave");
    wave->SetSampleRate(60.0f);
    wave->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, 0.1f}, {0.5f, 0.1f}, {1.0f, 0.4f}, {2.0f, 0.4f}}),
                        "", 95, "Left Arm Down-Up");
    wave->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, 1.0f}, {2.0f, 1.0f}}), "", 95, "RootT.y");
    ASSERT_TRUE(BakeGenericRuntimeClip(*wave, false));
    AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*wave);
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    Transform* upper = m_Animator->GetBoneTransform(kLeftUpperArm);
    Transform* lower = m_Animator->GetBoneTransform(kLeftLowerArm);
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);
    auto armDirection = [&] {
        const Vector3f d = lower->GetPosition() - upper->GetPosition();
        return d / Magnitude(d);
    };
    m_Animator->UpdateNow(0.25f);
    const Vector3f low = armDirection();
    const float scale = m_Animator->GetHumanScale();
    EXPECT_NEAR(1.0f * scale, m_Animator->GetBodyPosition().y, 1e-4f) << "RootT.y in units of the human scale";
    m_Animator->UpdateNow(1.0f);
    const Vector3f high = armDirection();
    const float degrees = std::acos(std::min(1.0f, Dot(low, high))) * 180.0f / 3.14159265f;
    EXPECT_NEAR(30.0f, degrees, 0.05f);
    EXPECT_GT(high.y, low.y) << "up, as the muscle's name says";
    EXPECT_NEAR(1.0f * scale, m_Animator->GetBodyPosition().y, 1e-4f);
    m_Animator->SetRuntimeAnimatorController(nullptr);
    DestroyObjectNow(controller);
}

TEST_F(AnimatorHumanTest, GoalsBodyAndBonesOfABoundHumanRigReadBackWhatWasSet)
{
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        const Vector3f position(float(goal), 1.0f, 2.0f);
        m_Animator->SetGoalPosition(goal, position);
        m_Animator->SetGoalWeightPosition(goal, 0.25f * float(goal + 1));
        m_Animator->SetHintPosition(goal, Vector3f(0.0f, float(goal), 0.0f));
        // A quarter turn about y: what a script sets is what it reads, the goal's offset undone.
        const Quaternionf quarter(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
        m_Animator->SetGoalRotation(goal, quarter);
        EXPECT_EQ(position, m_Animator->GetGoalPosition(goal));
        EXPECT_EQ(0.25f * float(goal + 1), m_Animator->GetGoalWeightPosition(goal));
        EXPECT_EQ(Vector3f(0.0f, float(goal), 0.0f), m_Animator->GetHintPosition(goal));
        ExpectRotation(quarter, m_Animator->GetGoalRotation(goal), "goal rotation");
    }
    // Goals outside 0-3, negative ones too, change nothing and read as neutral.
    for (int32_t goal : {4, -1, 1000})
    {
        m_Animator->SetGoalPosition(goal, Vector3f(7.0f, 7.0f, 7.0f));
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Animator->GetGoalPosition(goal)) << goal;
        EXPECT_EQ(0.0f, m_Animator->GetGoalWeightRotation(goal)) << goal;
    }
    EXPECT_EQ(Vector3f(3.0f, 1.0f, 2.0f), m_Animator->GetGoalPosition(3));
    m_Animator->SetBodyPosition(Vector3f(0.0f, 1.5f, 0.0f));
    EXPECT_EQ(Vector3f(0.0f, 1.5f, 0.0f), m_Animator->GetBodyPosition());
    m_Animator->SetBodyRotation(Quaternionf(0.0f, 0.0f, 0.0f, 3.0f));
    ExpectRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), m_Animator->GetBodyRotation(), "body normalised");

    Transform* hips = m_Animator->GetBoneTransform(kHips);
    ASSERT_NE(nullptr, hips);
    EXPECT_STREQ("Hips", hips->GetGameObject()->GetName());
    EXPECT_TRUE(m_Animator->IsBoneTransform(hips));
    EXPECT_FALSE(m_Animator->IsBoneTransform(nullptr));
    // The rig has no fingers: a finger bone maps to nothing, as does a bone past the table.
    const int32_t finger = kHumanBoneCount + 1;
    EXPECT_EQ(nullptr, m_Animator->GetBoneTransform(finger));
    EXPECT_EQ(nullptr, m_Animator->GetBoneTransform(-1));
    EXPECT_EQ(-1, m_Animator->SetBoneLocalRotation(finger, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(-1, m_Animator->SetBoneLocalRotation(1000, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    const int32_t entry = m_Animator->SetBoneLocalRotation(kHips, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    ASSERT_GE(entry, 0);
    const SkeletonPose& local = *m_Animator->GetAvatarDataSet().m_Output->m_LocalPose;
    ASSERT_LT(uint32_t(entry), local.m_Count);
    EXPECT_EQ(1.0f, local.m_X.Get()[entry].q.y);
}
} // namespace AnimatorUpdateTestsDetail
