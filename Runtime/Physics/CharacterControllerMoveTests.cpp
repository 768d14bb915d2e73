// The character controller's moves over the real kit world: what a move writes back (flags, the
// transform at the centre, velocity, the vertical speed), simple and root-motion moves, the
// teleports and resizes that reach the kit controller, the move's filters (own children, ignored
// layers and colliders, other controllers) and the hit list behind "OnControllerColliderHit".

#include "Platform/PhysicsKit/KitController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace CharacterControllerMoveTesting
{
// A component that makes its game object listen to the controller's hits.
ClassRecord g_ControllerHitProbeRecord = {};
int g_HitMessages = 0;

class ControllerHitProbe : public Component
{
public:
    ControllerHitProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_ControllerHitProbeRecord; }
};

void RegisterControllerMoveTestClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<ControllerHitProbe>,
                                              "ControllerHitProbe", "", 114101, sizeof(ControllerHitProbe),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_ControllerHitProbeRecord, nullptr, nullptr, nullptr});
}

const bool g_ControllerMoveTestClasses = ObjectTestFixtures::AddTestClassRegistration(&RegisterControllerMoveTestClasses);

void CountHitMessage(Object*, int, MessageData*)
{
    ++g_HitMessages;
}

// An engine assembly without any of the physics classes.
ScriptingClassPtr FindNoClass(const std::string&, const std::string&, const std::string&)
{
    return nullptr;
}

double g_MoveTestClock = 0.0;
double ReadMoveTestClock()
{
    return g_MoveTestClock;
}

// Radius 0.3, height 2, skin 0.08 on a ground whose top is y 0: the centre rests at 1.08.
constexpr float kRestingY = 1.08f;
} // namespace CharacterControllerMoveTesting

using namespace CharacterControllerMoveTesting;

class CharacterControllerMoveTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        CharacterController::InitializeClass();
        GetMessageTable().RegisterCallback(g_ControllerHitProbeRecord, kOnControllerColliderHit, &CountHitMessage,
                                           &g_MonoObjectClassRecord);
        GetMessageTable().ResolveHandlers();
    }

    void SetUp() override
    {
        g_HitMessages = 0;
        PhysicsWorldTest::SetUp();
        m_PreviousTime = GetGlobalManager(kTimeManagerSlot);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->SetRealClock(&ReadMoveTestClock);
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        // Frames of 0.02 seconds.
        m_Time->SetCaptureFramerate(50);
        NextFrame();
        NextFrame();
        m_Ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    }
    void TearDown() override
    {
        PhysicsWorldTest::TearDown();
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        DestroyObjectNow(m_Time);
    }

    void NextFrame()
    {
        m_Time->Update();
        for (int step = 0; step < 100 && m_Time->StepFixedTime(); ++step)
        {
        }
    }

    BoxCollider* Box(const char* name, const Vector3f& position, const Vector3f& size)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", "BoxCollider", nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        BoxCollider* box = static_cast<BoxCollider*>(gameObject->FindComponentOfType(g_BoxColliderClassRecord));
        box->SetSize(size);
        return box;
    }

    CharacterController* Controller(const char* name, const Vector3f& position, bool listens = false)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(
            name, "Transform", "CharacterController", listens ? "ControllerHitProbe" : nullptr, nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        CharacterController* controller =
            static_cast<CharacterController*>(gameObject->FindComponentOfType(g_CharacterControllerClassRecord));
        controller->SetRadius(0.3f);
        controller->SetHeight(2.0f);
        return controller;
    }

    static Vector3f KitPosition(const CharacterController& controller)
    {
        double p[3] = {0.0, 0.0, 0.0};
        if (controller.GetKitController() != nullptr)
            controller.GetKitController()->getPosition(p);
        return Vector3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    }
    static Vector3f PositionOf(const CharacterController& controller)
    {
        return TransformOf(*controller.GetGameObject())->GetPosition();
    }

    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    BoxCollider* m_Ground = nullptr;
};

TEST_F(CharacterControllerMoveTest, AMoveWritesBackFlagsTheTransformAtTheCentreAndTheRealVelocity)
{
    Box("Wall", Vector3f(1.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 4.0f));
    CharacterController* controller = Controller("Character", Vector3f(0.0f, 0.1f, 0.0f));
    controller->SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_NE(nullptr, controller->GetKitController());
    EXPECT_NEAR(1.1f, KitPosition(*controller).y, 1e-5f);

    EXPECT_EQ(kCollisionFlagBelow, controller->Move(Vector3f(0.0f, -0.1f, 0.0f)));
    EXPECT_TRUE(controller->IsGrounded());
    const Vector3f start = KitPosition(*controller);
    const int32_t flags = controller->Move(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NE(0, flags & kCollisionFlagSides);
    EXPECT_EQ(flags, controller->GetCollisionFlags());
    // The transform's local point at the centre lands where the kit controller stopped.
    EXPECT_NEAR(0.12f, PositionOf(*controller).x, 0.01f);
    EXPECT_NEAR(kRestingY - 1.0f, PositionOf(*controller).y, 0.01f);
    EXPECT_NEAR(KitPosition(*controller).x, PositionOf(*controller).x, 1e-5f);
    // The velocity is what really moved, per second of the frame, not what was asked: up to the
    // wall along x, and neither up nor across.
    const Vector3f moved = KitPosition(*controller) - start;
    EXPECT_NEAR(0.12f, moved.x, 0.01f);
    EXPECT_NEAR(moved.x * 50.0f, controller->GetVelocity().x, 1e-3f);
    EXPECT_NEAR(0.0f, controller->GetVelocity().y, 1e-3f);
    EXPECT_NEAR(0.0f, controller->GetVelocity().z, 1e-3f);
    // The move's own write of the transform does not teleport the kit controller back.
    EXPECT_NEAR(KitPosition(*controller).y, PositionOf(*controller).y + 1.0f, 1e-5f);
    // A second move in the frame, back from the wall over open ground, has its own displacement's
    // velocity alone: -0.5 in a frame of 0.02 s.
    controller->Move(Vector3f(-0.5f, 0.0f, 0.0f));
    EXPECT_NEAR(-25.0f, controller->GetVelocity().x, 1e-3f);
    EXPECT_NEAR(0.0f, controller->GetVelocity().y, 1e-3f);

    // A non-finite motion moves nothing and reports nothing.
    const Vector3f before = PositionOf(*controller);
    EXPECT_EQ(0, controller->Move(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)));
    EXPECT_EQ(before.x, PositionOf(*controller).x);
    EXPECT_FALSE(std::isnan(PositionOf(*controller).y));
}

TEST_F(CharacterControllerMoveTest, SimpleMoveFallsLandsStaysGroundedAndKeepsItsSpeedOffALedge)
{
    CharacterController* controller = Controller("Character", Vector3f(0.0f, 3.0f, 0.0f));
    int frames = 0;
    while (!controller->SimpleMove(Vector3f(0.0f, 0.0f, 0.0f)) && frames < 200)
    {
        NextFrame();
        ++frames;
    }
    EXPECT_LT(frames, 200);
    EXPECT_NEAR(kRestingY, PositionOf(*controller).y, 0.01f);
    EXPECT_EQ(0.0f, controller->GetVerticalSpeed());
    // Standing: gravity does not pile up, and the y of the speed is never used.
    for (int i = 0; i < 10; ++i)
    {
        NextFrame();
        EXPECT_TRUE(controller->SimpleMove(Vector3f(3.0f, 10.0f, 0.0f)));
        EXPECT_EQ(0.0f, controller->GetVerticalSpeed());
    }
    EXPECT_NEAR(10 * 3.0f * 0.02f, PositionOf(*controller).x, 1e-3f);
    EXPECT_NEAR(kRestingY, PositionOf(*controller).y, 0.01f);

    // Off the ground's edge (x 20) the character keeps its last grounded speed.
    TransformOf(*controller->GetGameObject())->SetPosition(Vector3f(20.5f, kRestingY + 0.01f, 0.0f));
    NextFrame();
    controller->SimpleMove(Vector3f(3.0f, 0.0f, 0.0f));
    ASSERT_FALSE(controller->IsGrounded());
    const float x = PositionOf(*controller).x;
    NextFrame();
    EXPECT_FALSE(controller->SimpleMove(Vector3f(-5.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(x + 3.0f * 0.02f, PositionOf(*controller).x, 1e-4f);
    EXPECT_LT(controller->GetVerticalSpeed(), 0.0f);
}

TEST_F(CharacterControllerMoveTest, RootMotionFollowsTheAnimationOrGravityByItsWeight)
{
    struct Case
    {
        float weight;
        float expectedY;
    };
    // One frame from y 3: the animation asks 0.1 up; gravity gives -9.81 * 0.02 * 0.02.
    const float fall = -9.81f * 0.02f * 0.02f;
    for (const Case c : {Case{0.0f, 0.1f}, Case{1.0f, fall}, Case{2.0f, fall}})
    {
        CharacterController* controller = Controller("Animated", Vector3f(0.0f, 3.0f, 0.0f));
        RootMotionData motion = {{0.5f, 0.1f, 0.0f}, {0.0f, 0.70710677f, 0.0f, 0.70710677f}, c.weight, false};
        controller->OnAnimatorMove(motion);
        EXPECT_TRUE(motion.handled);
        EXPECT_NEAR(0.5f, PositionOf(*controller).x, 1e-4f) << c.weight;
        EXPECT_NEAR(3.0f + c.expectedY, PositionOf(*controller).y, 1e-4f) << c.weight;
        EXPECT_NEAR(0.70710677f, TransformOf(*controller->GetGameObject())->GetRotation().y, 1e-5f);
        controller->SetEnabled(false);
    }
}

TEST_F(CharacterControllerMoveTest, TeleportsResizesAndEnablingReachTheKitController)
{
    CharacterController* controller = Controller("Character", Vector3f(0.0f, 3.0f, 0.0f));
    controller->SimpleMove(Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_LT(controller->GetVerticalSpeed(), 0.0f);
    // A position change teleports the kit controller and ends the fall; a rotation does nothing.
    Transform& transform = *TransformOf(*controller->GetGameObject());
    transform.SetPosition(Vector3f(5.0f, 4.0f, 0.0f));
    EXPECT_NEAR(5.0f, KitPosition(*controller).x, 1e-5f);
    EXPECT_NEAR(4.0f, KitPosition(*controller).y, 1e-5f);
    EXPECT_EQ(0.0f, controller->GetVerticalSpeed());
    transform.SetRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    EXPECT_NEAR(4.0f, KitPosition(*controller).y, 1e-5f);

    PhysicsKit::KitCapsuleController* kit = static_cast<PhysicsKit::KitCapsuleController*>(controller->GetKitController());
    controller->SetRadius(0.5f);
    transform.SetLocalScale(Vector3f(2.0f, 3.0f, 0.5f));
    EXPECT_EQ(1.0f, kit->getRadius());
    EXPECT_EQ(4.0f, kit->getHeight());
    EXPECT_EQ(0.5f, controller->GetRadius());
    EXPECT_EQ(2.0f, controller->GetHeight());
    // A non-finite size reaches the component but the live controller keeps its capsule.
    controller->SetRadius(std::numeric_limits<float>::infinity());
    EXPECT_EQ(1.0f, kit->getRadius());
    controller->SetRadius(0.3f);
    EXPECT_EQ(kit, controller->GetKitController());

    // Step and skin reach the kit controller; the slope limit remakes it.
    controller->SetStepOffset(0.5f);
    controller->SetSkinWidth(0.1f);
    EXPECT_EQ(0.5f, controller->GetKitController()->getStepOffset());
    EXPECT_NEAR(0.1f, controller->GetKitController()->getContactOffset(), 1e-7f);
    controller->SetSlopeLimit(60.0f);
    EXPECT_NEAR(0.5f, controller->GetKitController()->getSlopeLimit(), 1e-6f);
    EXPECT_EQ(1u, GetControllerManager()->getNbControllers());

    controller->SetEnabled(false);
    EXPECT_EQ(nullptr, controller->GetKitController());
    EXPECT_EQ(nullptr, controller->GetShape());
    EXPECT_EQ(0u, GetControllerManager()->getNbControllers());
    EXPECT_EQ(0, controller->Move(Vector3f(1.0f, 0.0f, 0.0f)));
    controller->SetEnabled(true);
    ASSERT_NE(nullptr, controller->GetKitController());
    EXPECT_EQ(controller, controller->GetShape()->userData);

    controller->SetEnableOverlapRecovery(false);
    EXPECT_FALSE(GetControllerManager()->getOverlapRecoveryModule());
    controller->SetEnableOverlapRecovery(true);
    EXPECT_TRUE(GetControllerManager()->getOverlapRecoveryModule());
}

TEST_F(CharacterControllerMoveTest, OwnChildrenIgnoredLayersAndIgnoredCollidersAreNeverHit)
{
    CharacterController* controller = Controller("Character", Vector3f(0.0f, kRestingY, 0.0f));
    // A weapon hanging in front of the character, on a child of its own.
    GameObject* weapon = CreateGameObjectWithComponents("Weapon", "Transform", "BoxCollider", nullptr);
    TransformOf(*weapon)->SetParent(TransformOf(*controller->GetGameObject()), KeepWorldPose);
    TransformOf(*weapon)->SetPosition(Vector3f(0.6f, kRestingY, 0.0f));
    controller->Move(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(1.0f, PositionOf(*controller).x, 0.01f);

    // A wall on a layer the controller's layer ignores, then one whose collider it ignores.
    BoxCollider* layered = Box("Layered", Vector3f(2.0f, 1.0f, 0.0f), Vector3f(0.2f, 2.0f, 4.0f));
    layered->GetGameObject()->SetLayer(9);
    controller->GetGameObject()->SetLayer(8);
    m_Manager->IgnoreLayerCollision(8, 9, true);
    BoxCollider* ignored = Box("Ignored", Vector3f(3.0f, 1.0f, 0.0f), Vector3f(0.2f, 2.0f, 4.0f));
    PhysicsManager::IgnoreCollision(*controller, *ignored, true);
    Box("Blocking", Vector3f(5.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 4.0f));
    controller->Move(Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_NEAR(4.5f - 0.38f, PositionOf(*controller).x, 0.01f);

    // Once the layers collide again the layered wall stops the way back.
    m_Manager->IgnoreLayerCollision(8, 9, false);
    controller->Move(Vector3f(-4.0f, 0.0f, 0.0f));
    EXPECT_NEAR(2.1f + 0.38f, PositionOf(*controller).x, 0.01f);
}

TEST_F(CharacterControllerMoveTest, ControllersOnIgnoredLayersPassThroughEachOther)
{
    for (const bool ignore : {false, true})
    {
        CharacterController* mover = Controller("Mover", Vector3f(0.0f, kRestingY, 0.0f));
        CharacterController* other = Controller("Other", Vector3f(1.5f, kRestingY, 0.0f));
        mover->GetGameObject()->SetLayer(10);
        other->GetGameObject()->SetLayer(11);
        m_Manager->IgnoreLayerCollision(10, 11, ignore);
        mover->Move(Vector3f(3.0f, 0.0f, 0.0f));
        EXPECT_NEAR(ignore ? 3.0f : 1.5f - 0.68f, PositionOf(*mover).x, 0.01f) << ignore;
        mover->SetEnabled(false);
        other->SetEnabled(false);
    }
}

TEST_F(CharacterControllerMoveTest, HitsAreCollectedOnlyForListenersAndAMissingHitClassSendsNothing)
{
    // A record filled by an earlier test of the program goes, so that the look-up is seen.
    CleanupPhysicsScriptingClasses();
    Box("Wall", Vector3f(1.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 4.0f));
    // Without a listener nothing is collected, so the managed classes are never looked up.
    CharacterController* deaf = Controller("Deaf", Vector3f(0.0f, kRestingY, -1.0f));
    {
        LogCapture log;
        deaf->Move(Vector3f(1.0f, -0.01f, 0.0f));
        EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_FALSE(HasPhysicsScriptingClasses());

    SetScriptingClassFinder(&FindNoClass);
    CharacterController* listening = Controller("Listening", Vector3f(0.0f, kRestingY, 1.0f), true);
    LogCapture log;
    listening->Move(Vector3f(1.0f, -0.01f, 0.0f));
    listening->Move(Vector3f(1.0f, -0.01f, 0.0f));
    SetScriptingClassFinder(nullptr);
    int missing = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        missing += entry.message == "Unable to find type [ZanthEngine.dll]ZanthEngine.ControllerColliderHit";
    EXPECT_EQ(1, missing);
    EXPECT_EQ(0, g_HitMessages);
    // The move's results are written all the same.
    EXPECT_NE(0, listening->GetCollisionFlags() & kCollisionFlagSides);
    EXPECT_NEAR(0.12f, PositionOf(*listening).x, 0.01f);
    CleanupPhysicsScriptingClasses();
}
