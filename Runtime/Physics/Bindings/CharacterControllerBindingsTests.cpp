// The character controller's script members under the real scripting runtime: scripts
// (Bindings/Testing) read and set the capsule's settings and move it, a controller whose native
// object is gone raises an empty NullReferenceException in every member, and a move hands the
// listeners real "ControllerColliderHit" objects, of which a move made inside a handler sends only
// its own.

#include "Platform/PhysicsKit/KitController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/Bindings/Testing/PhysicsScriptCalls.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

void InstallPhysicsScriptingBindings();
bool CharacterController_Get_Custom_PropDetectCollisions(CharacterController& self);
void CharacterController_Set_Custom_PropDetectCollisions(CharacterController& self, uint8_t value);
bool CharacterController_Get_Custom_PropEnableOverlapRecovery(CharacterController& self);
void CharacterController_Set_Custom_PropEnableOverlapRecovery(CharacterController& self, uint8_t value);

namespace CharacterControllerScriptTesting
{
ScriptingStringPtr NameOfEngineObject(ScriptingObjectPtr wrapper)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    return ScriptingStringNew(native != nullptr ? native->GetName() : "<gone>");
}

class CharacterControllerScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/Physics/CharacterControllerScripts.dll";
        ASSERT_NE(nullptr, runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str()));
        RegisterInternalCall("ZanthTests.CharacterControllerCalls::NameOf",
                             reinterpret_cast<const void*>(&NameOfEngineObject));
        ScriptClassRegistry* registry = ScriptClassTestSupport::NewTestScriptClassRegistry();
        ASSERT_NE(nullptr, registry);
        SetupCommonScriptingClasses(registry->m_CommonClasses);
        RebuildScriptClassTables(*registry);
        InstallPhysicsScriptingBindings();
    }
};

ZANTH_TEST_ENVIRONMENT(CharacterControllerScriptEnvironment);

// A listener whose handler describes each hit through the scripts and, once, moves again.
ClassRecord g_ScriptedHitListenerRecord = {};
std::vector<std::string> g_Described;
CharacterController* g_MoveAgain = nullptr;

class ScriptedHitListener : public Component
{
public:
    ScriptedHitListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_ScriptedHitListenerRecord; }
};

void RegisterScriptedHitListener(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<ScriptedHitListener>,
                                              "ScriptedHitListener", "", 114102, sizeof(ScriptedHitListener),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_ScriptedHitListenerRecord, nullptr, nullptr, nullptr});
}

const bool g_ScriptedHitListenerClass = ObjectTestFixtures::AddTestClassRegistration(&RegisterScriptedHitListener);

std::string CallScript(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                       std::initializer_list<float> numbers = {})
{
    return CallPhysicsScript("CharacterControllerCalls", method, objects, numbers);
}

void DescribeHit(Object*, int, MessageData* data)
{
    g_Described.push_back(CallScript("Describe", {data->scriptingObject}));
    if (CharacterController* again = g_MoveAgain)
    {
        g_MoveAgain = nullptr;
        again->Move(Vector3f(0.0f, 0.0f, 1.0f));
        g_Described.push_back("after the inner move");
    }
}
} // namespace CharacterControllerScriptTesting

using namespace CharacterControllerScriptTesting;

class CharacterControllerScriptTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        CharacterController::InitializeClass();
        GetMessageTable().RegisterCallback(g_ScriptedHitListenerRecord, kOnControllerColliderHit, &DescribeHit,
                                           &g_MonoObjectClassRecord);
        GetMessageTable().ResolveHandlers();
    }
    void SetUp() override
    {
        g_Described.clear();
        g_MoveAgain = nullptr;
        PhysicsWorldTest::SetUp();
    }

    GameObject* Make(const char* name, const char* component, const char* extra, const Vector3f& position)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", component, extra, nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        return gameObject;
    }
    CharacterController* Controller(const char* name, const Vector3f& position, bool listens)
    {
        GameObject* gameObject = Make(name, "CharacterController", listens ? "ScriptedHitListener" : nullptr, position);
        return static_cast<CharacterController*>(gameObject->FindComponentOfType(g_CharacterControllerClassRecord));
    }
    BoxCollider* Box(const char* name, const Vector3f& position, const Vector3f& size)
    {
        BoxCollider* box = static_cast<BoxCollider*>(
            Make(name, "BoxCollider", nullptr, position)->FindComponentOfType(g_BoxColliderClassRecord));
        box->SetSize(size);
        return box;
    }
};

TEST_F(CharacterControllerScriptTest, SettingsReachTheComponentAndTheKitAsScriptsSetThem)
{
    CharacterController* controller = Controller("Character", Vector3f(0.0f, 3.0f, 0.0f), false);
    TransformOf(*controller->GetGameObject())->SetLocalScale(Vector3f(2.0f, 3.0f, 0.5f));
    LogCapture log;
    EXPECT_EQ("0 0.5 2 (0 1 0) False 0.08", CallScript("Settings", {GetManagedWrapper(controller)}));
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ("Step offset can't be negative", log.Entries()[0].message);
    // The getters read the stored sizes while the kit holds the scaled ones.
    PhysicsKit::KitCapsuleController* kit = static_cast<PhysicsKit::KitCapsuleController*>(controller->GetKitController());
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(1.0f, kit->getRadius());
    EXPECT_EQ(4.0f, kit->getHeight());
    // The centre is a local point: scale 3 puts it 3 above the transform.
    double centre[3];
    kit->getPosition(centre);
    EXPECT_NEAR(6.0, centre[1], 1e-5);

    struct SlopeCase
    {
        float degrees;
        float cosine;
    };
    for (const SlopeCase c : {SlopeCase{45.0f, 0.70710677f}, SlopeCase{90.0f, 0.0f}, SlopeCase{120.0f, 0.0f}})
    {
        EXPECT_EQ(std::to_string(static_cast<int>(c.degrees)), CallScript("Slope", {GetManagedWrapper(controller)}, {c.degrees}));
        ASSERT_NE(nullptr, controller->GetKitController());
        EXPECT_EQ(c.cosine, controller->GetKitController()->getSlopeLimit()) << c.degrees;
    }
}

TEST_F(CharacterControllerScriptTest, FlagsTakeOneAndAnyOtherNonZeroByteAsOnAndZeroAsOff)
{
    CharacterController* controller = Controller("Character", Vector3f(0.0f, 3.0f, 0.0f), false);
    const struct
    {
        uint8_t byte;
        bool on;
    } bytes[] = {{1, true}, {0, false}, {2, true}, {0, false}, {255, true}};
    for (const auto& b : bytes)
    {
        CharacterController_Set_Custom_PropDetectCollisions(*controller, b.byte);
        EXPECT_EQ(b.on, CharacterController_Get_Custom_PropDetectCollisions(*controller)) << int(b.byte);
        CharacterController_Set_Custom_PropEnableOverlapRecovery(*controller, b.byte);
        EXPECT_EQ(b.on, CharacterController_Get_Custom_PropEnableOverlapRecovery(*controller)) << int(b.byte);
    }
}

TEST_F(CharacterControllerScriptTest, AControllerWhoseNativeObjectIsGoneRaisesAnEmptyNullReferenceInEveryMember)
{
    CharacterController* controller = Controller("Character", Vector3f(0.0f, 3.0f, 0.0f), false);
    ScriptingObjectPtr wrapper = GetManagedWrapper(controller);
    ASSERT_NE(nullptr, wrapper);
    DestroyObjectWithRules(controller, false);
    std::string expected;
    for (int i = 0; i < 15; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, CallScript("AfterDestroy", {wrapper}));
}

TEST_F(CharacterControllerScriptTest, MovesHandListenersFilledHitObjectsAndAMoveInsideAHandlerSendsOnlyItsOwn)
{
    Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    Box("Wall", Vector3f(1.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 4.0f));
    CharacterController* controller = Controller("Character", Vector3f(0.0f, 1.1f, 0.0f), true);
    EXPECT_EQ("4 4 True (0 -0.1 0)", CallScript("MoveBy", {GetManagedWrapper(controller)}, {0.0f, -0.1f, 0.0f}));
    ASSERT_EQ(1u, g_Described.size());
    EXPECT_EQ(0u, g_Described[0].find("Character Ground ")) << g_Described[0];
    g_Described.clear();

    // The outer move meets the wall and the ground; its first handler moves again sideways, which
    // meets only the ground. The outer move's second hit comes after the inner move's own.
    g_MoveAgain = controller;
    const std::string flags = CallScript("MoveBy", {GetManagedWrapper(controller)}, {1.0f, 0.0f, 0.0f});
    ASSERT_EQ(4u, g_Described.size());
    EXPECT_EQ(0u, g_Described[0].find("Character Wall (0.5 ")) << g_Described[0];
    EXPECT_NE(std::string::npos, g_Described[0].find("(-1 0 0) (1 0 0) 1")) << g_Described[0];
    EXPECT_EQ(0u, g_Described[1].find("Character Ground ")) << g_Described[1];
    EXPECT_EQ("after the inner move", g_Described[2]);
    EXPECT_EQ(0u, g_Described[3].find("Character Ground ")) << g_Described[3];
    EXPECT_EQ(0u, flags.find("5 5 True (1 0 0)")) << flags;
}

namespace CharacterControllerScriptTesting
{
ScriptingClassPtr FindNoPhysicsClass(const std::string&, const std::string&, const std::string&)
{
    return nullptr;
}
} // namespace CharacterControllerScriptTesting

TEST_F(CharacterControllerScriptTest, ThePhysicsClassCacheIsFilledOnceAndRefilledFromTheReloadedAssembly)
{
    // The first fill (here or in an earlier test) registers the refill; emptying the record and
    // filling it again registers nothing more.
    GetPhysicsScriptingClasses();
    CleanupPhysicsScriptingClasses();
    const int registered = GetScriptingInitCallbackCount();
    // An assembly without any of the classes: the reported entries log, the silent ones do not.
    SetScriptingClassFinder(&FindNoPhysicsClass);
    std::vector<std::string> messages;
    {
        LogCapture log;
        PhysicsScriptingClasses& first = GetPhysicsScriptingClasses();
        EXPECT_EQ(&first, &GetPhysicsScriptingClasses());
        EXPECT_EQ(nullptr, first.controllerColliderHit);
        EXPECT_EQ(nullptr, first.contactPoint);
        EXPECT_TRUE(first.raycast.IsNull());
        EXPECT_EQ(0, first.raycastHitElementSize);
        EXPECT_EQ(-1, first.controllerColliderHitLayout.controller);
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
    }
    SetScriptingClassFinder(nullptr);
    EXPECT_EQ(registered, GetScriptingInitCallbackCount());
    const std::vector<std::string> expected = {
        "Unable to find type [ZanthEngine.dll]ZanthEngine.Collision",
        "Unable to find type [ZanthEngine.dll]ZanthEngine.ControllerColliderHit",
        "Unable to find method Raycast in [ZanthEngine.dll]ZanthEngine.Physics",
        "Unable to find method RaycastAll in [ZanthEngine.dll]ZanthEngine.Physics",
    };
    EXPECT_EQ(expected, messages);

    // A reload: the cleanup list frees the record, the init list fills a new one from the assembly
    // now loaded, which has the hit class; no second registration.
    CommonScriptingClasses common;
    ClearCommonScriptingClasses(common);
    EXPECT_FALSE(HasPhysicsScriptingClasses());
    SetupCommonScriptingClasses(common);
    ASSERT_TRUE(HasPhysicsScriptingClasses());
    EXPECT_EQ(registered, GetScriptingInitCallbackCount());
    const PhysicsScriptingClasses& reloaded = GetPhysicsScriptingClasses();
    ASSERT_NE(nullptr, reloaded.controllerColliderHit);
    const ControllerColliderHitLayout& layout = reloaded.controllerColliderHitLayout;
    // The fields after the object header in their declared order, at the offsets the runtime gives.
    EXPECT_GE(layout.controller, static_cast<int32_t>(GetScriptingObjectLayout().headerSize));
    EXPECT_LT(layout.controller, layout.collider);
    EXPECT_LT(layout.collider, layout.point);
    EXPECT_EQ(layout.point + 12, layout.normal);
    EXPECT_EQ(layout.normal + 12, layout.moveDirection);
    EXPECT_EQ(layout.moveDirection + 12, layout.moveLength);
    EXPECT_EQ(layout.moveLength + 4, layout.push);
}
