// The character controller's settings over the real kit world: the scaled capsule, the setters'
// clamps, the description it hands the kit and the messages explaining a refused one, its resets
// and its stored form.

#include "Platform/PhysicsKit/KitController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace CharacterControllerTestData
{
// Older data that hold only the capsule's size.
struct StoredSizeOnly
{
    float m_Height = 4.0f;
    float m_Radius = 1.0f;
    static const char* GetTypeName() { return "CharacterController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Radius, "m_Radius");
    }
};
struct CheckedControllerRead
{
    CharacterController* controller;
    static const char* GetTypeName() { return "CharacterController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        controller->Transfer(transfer);
    }
};
} // namespace CharacterControllerTestData

class CharacterControllerTest : public PhysicsWorldTest
{
protected:
    CharacterController* MakeController(const char* name = "Character")
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", "CharacterController", nullptr));
        return static_cast<CharacterController*>(gameObject->FindComponentOfType(g_CharacterControllerClassRecord));
    }
    static int ErrorCount(const LogCapture& log)
    {
        int count = 0;
        for (const CapturedLogEntry& entry : log.Entries())
            count += (entry.mode & kLogModeError) != 0 ? 1 : 0;
        return count;
    }
};

TEST_F(CharacterControllerTest, TheScaledCapsuleTakesTheWiderHorizontalScaleAndFloorsBothSizes)
{
    struct Case
    {
        Vector3f scale;
        float radius;
        float height;
        float scaledRadius;
        float scaledCylinder;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0.3f, 2.0f, 0.3f, 1.4f},
        {Vector3f(2, 1, 3), 0.5f, 2.0f, 1.5f, 0.00001f},
        {Vector3f(2, 3, 0.5f), 0.5f, 2.0f, 1.0f, 4.0f},
        {Vector3f(-2, -1, 1), 0.25f, 2.0f, 0.5f, 1.0f},
        {Vector3f(1, 1, 1), 0.0f, 2.0f, 0.00001f, 2.0f},
        {Vector3f(1, 0, 1), 0.0f, 2.0f, 0.00001f, 0.00001f},
    };
    CharacterController* controller = MakeController();
    for (const Case& c : cases)
    {
        TransformOf(*controller->GetGameObject())->SetLocalScale(c.scale);
        controller->SetRadius(c.radius);
        controller->SetHeight(c.height);
        const CharacterController::ScaledCapsule capsule = controller->GetScaledCapsule();
        EXPECT_FLOAT_EQ(c.scaledRadius, capsule.radius) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        EXPECT_FLOAT_EQ(c.scaledCylinder, capsule.height) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(CharacterControllerTest, ANewControllerIsResetAndFittedWithoutARenderer)
{
    CharacterController* controller = MakeController();
    // Without a renderer the second reset gives radius 0.5 and height 2; the rest are reset values.
    EXPECT_FLOAT_EQ(0.5f, controller->GetRadius());
    EXPECT_FLOAT_EQ(2.0f, controller->GetHeight());
    EXPECT_FLOAT_EQ(45.0f, controller->GetSlopeLimit());
    EXPECT_FLOAT_EQ(0.3f, controller->GetStepOffset());
    EXPECT_FLOAT_EQ(0.08f, controller->GetSkinWidth());
    EXPECT_FLOAT_EQ(0.001f, controller->GetMinMoveDistance());
    EXPECT_EQ(Vector3f(0, 0, 0), controller->GetCenter());
    EXPECT_TRUE(controller->GetDetectCollisions());
    EXPECT_TRUE(controller->GetEnableOverlapRecovery());
    EXPECT_FALSE(controller->IsGrounded());
    EXPECT_EQ(0, controller->GetCollisionFlags());
}

TEST_F(CharacterControllerTest, SettersClampStepOffsetSkinWidthAndRefuseTriggers)
{
    CharacterController* controller = MakeController();
    controller->SetHeight(2.0f);
    struct StepCase
    {
        float given;
        float stored;
        const char* message;
    };
    const StepCase steps[] = {
        {0.4f, 0.4f, nullptr},
        {-1.0f, 0.0f, "Step offset can't be negative"},
        {5.0f, 2.0f, "Step offset can't be greater than the height of the character controller"},
        {2.0f, 2.0f, nullptr},
    };
    for (const StepCase& c : steps)
    {
        LogCapture log;
        controller->SetStepOffset(c.given);
        EXPECT_FLOAT_EQ(c.stored, controller->GetStepOffset()) << c.given;
        EXPECT_EQ(c.message != nullptr ? 1 : 0, ErrorCount(log)) << c.given;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.message)) << c.given;
        }
    }

    LogCapture log;
    controller->SetSkinWidth(-0.5f);
    EXPECT_EQ(0.0f, controller->GetSkinWidth());
    EXPECT_EQ(1, ErrorCount(log));
    log.Clear();
    controller->SetSkinWidth(0.02f);
    EXPECT_FLOAT_EQ(0.02f, controller->GetSkinWidth());
    EXPECT_EQ(0, ErrorCount(log));

    controller->SetIsTrigger(false);
    EXPECT_EQ(0, ErrorCount(log));
    controller->SetIsTrigger(true);
    EXPECT_FALSE(controller->GetIsTrigger());
    EXPECT_EQ(1, log.Count("A Character Controller cannot be a trigger."));
}

TEST_F(CharacterControllerTest, TheDescriptionCarriesTheSlopeCosineSkinStepAndScaledCapsule)
{
    CharacterController* controller = MakeController();
    TransformOf(*controller->GetGameObject())->SetPosition(Vector3f(1, 2, 3));
    TransformOf(*controller->GetGameObject())->SetLocalScale(Vector3f(2, 3, 0.5f));
    controller->SetCenter(Vector3f(0, 1, 0));
    controller->SetRadius(0.5f);
    controller->SetHeight(2.0f);
    controller->SetSkinWidth(0.08f);
    controller->SetStepOffset(0.3f);
    struct SlopeCase
    {
        float degrees;
        float cosine;
    };
    for (const SlopeCase& c : {SlopeCase{45.0f, 0.70710677f}, SlopeCase{0.0f, 1.0f}, SlopeCase{90.0f, 0.0f},
                               SlopeCase{120.0f, 0.0f}})
    {
        controller->SetSlopeLimit(c.degrees);
        PhysicsKit::KitCapsuleControllerDesc desc;
        controller->FillDescription(desc);
        EXPECT_FLOAT_EQ(c.cosine, desc.slopeLimit) << c.degrees;
        EXPECT_GE(desc.slopeLimit, 0.0f) << c.degrees;
        EXPECT_FLOAT_EQ(1.0f, desc.radius);
        EXPECT_FLOAT_EQ(4.0f, desc.height);
        EXPECT_FLOAT_EQ(0.08f, desc.contactOffset);
        EXPECT_FLOAT_EQ(0.3f, desc.stepOffset);
        EXPECT_DOUBLE_EQ(1.0, desc.position[0]);
        EXPECT_DOUBLE_EQ(5.0, desc.position[1]);
        EXPECT_DOUBLE_EQ(3.0, desc.position[2]);
        EXPECT_EQ(GetDefaultKitMaterial(), desc.material);
        EXPECT_EQ(controller, desc.userData);
        EXPECT_EQ(PhysicsKit::kClimbingConstrained, desc.climbingMode);
        EXPECT_EQ(PhysicsKit::kNonWalkablePreventClimbing, desc.nonWalkableMode);
        EXPECT_TRUE(desc.isValid()) << c.degrees;
    }
}

TEST_F(CharacterControllerTest, ARefusedDescriptionIsExplainedOnlyByTheChecksThatFail)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float slope;
        float skin;
        float step;
        float radius;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"valid", 45.0f, 0.08f, 0.3f, 0.3f, {}},
        {"step 0 alone passes", 45.0f, 0.08f, 0.0f, 0.3f, {}},
        {"slope 100 alone passes", 100.0f, 0.08f, 0.3f, 0.3f, {}},
        {"skin and step 0", 45.0f, 0.0f, 0.0f, 0.3f, {"Skin Width must be positive.", "Step Offset must be positive."}},
        {"skin 0 with slope 100", 100.0f, 0.0f, 0.3f, 0.3f,
         {"Slope Limit must be smaller than 90 degrees.", "Skin Width must be positive."}},
        {"skin 0 with slope -10", -10.0f, 0.0f, 0.3f, 0.3f,
         {"Slope Limit should be positive or zero, clamping to zero.", "Skin Width must be positive."}},
        {"NaN skin", 45.0f, nan, 0.3f, 0.3f, {"Skin Width must be positive."}},
        {"step above the capsule", 45.0f, 0.08f, 1.5f, 0.3f, {"Step Offset must be less or equal to 0.4 + 0.3 * 2"}},
        {"infinite radius", 45.0f, 0.08f, 0.3f, inf, {"Uncaught error"}},
    };
    CharacterController* controller = MakeController();
    for (const Case& c : cases)
    {
        controller->SetHeight(2.0f);
        controller->SetRadius(c.radius);
        controller->SetSlopeLimit(c.slope);
        controller->SetSkinWidth(c.skin);
        controller->SetStepOffset(c.step);
        // The capsule shrinks after the step offset was set, so the setter's height rule passes.
        if (std::string(c.what) == "step above the capsule")
            TransformOf(*controller->GetGameObject())->SetLocalScale(Vector3f(1, 0.5f, 1));
        LogCapture log;
        controller->CreateShape(nullptr);
        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(c.messages.size(), entries.size()) << c.what;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(c.messages[i], entries[i].message) << c.what;
            EXPECT_EQ(controller->GetInstanceID(), entries[i].instanceID) << c.what;
        }
        // A passing description makes a kit controller whose capsule is the collider's shape.
        EXPECT_EQ(c.messages.empty(), controller->GetShape() != nullptr) << c.what;
        EXPECT_EQ(c.messages.empty(), controller->GetKitController() != nullptr) << c.what;
        TransformOf(*controller->GetGameObject())->SetLocalScale(Vector3f(1, 1, 1));
    }
    // A warning alone is not an error.
    controller->SetSlopeLimit(-10.0f);
    controller->SetSkinWidth(0.0f);
    LogCapture log;
    controller->CreateShape(nullptr);
    EXPECT_EQ(1, ErrorCount(log));
}

TEST_F(CharacterControllerTest, TheStoredFormKeepsTheSevenSettingsAsTheyWereHeld)
{
    CharacterController* controller = MakeController();
    controller->SetHeight(3.5f);
    controller->SetRadius(0.75f);
    controller->SetSlopeLimit(120.0f);
    controller->SetStepOffset(0.6f);
    controller->SetSkinWidth(0.02f);
    controller->SetMinMoveDistance(0.01f);
    controller->SetCenter(Vector3f(0.5f, 1.5f, -2.0f));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    WriteSerializedDataToVector(controller, write, data, 0);
    CharacterController* copy = static_cast<CharacterController*>(
        Object::CreateByFactory(&g_CharacterControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    // The copy starts from its construction values, which a read must replace.
    EXPECT_FLOAT_EQ(0.3f, copy->GetRadius());
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_FLOAT_EQ(3.5f, copy->GetHeight());
    EXPECT_FLOAT_EQ(0.75f, copy->GetRadius());
    // No setter check runs while reading: a slope past 90 stays.
    EXPECT_FLOAT_EQ(120.0f, copy->GetSlopeLimit());
    EXPECT_FLOAT_EQ(0.6f, copy->GetStepOffset());
    EXPECT_FLOAT_EQ(0.02f, copy->GetSkinWidth());
    EXPECT_FLOAT_EQ(0.01f, copy->GetMinMoveDistance());
    EXPECT_EQ(Vector3f(0.5f, 1.5f, -2.0f), copy->GetCenter());
    EXPECT_FALSE(copy->GetIsTrigger());
    DestroyObjectNow(copy);
}

TEST_F(CharacterControllerTest, ACheckedReadOfANewControllerKeepsItsStartValuesForMissingFields)
{
    using namespace CharacterControllerTestData;
    // Made without the resets, as loading makes it: only construction sets the values kept.
    CharacterController* fresh = static_cast<CharacterController*>(
        Object::CreateByFactory(&g_CharacterControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, fresh);
    StoredSizeOnly stored;
    StoredObject file = StoreLikeAFile(stored);
    CheckedControllerRead target{fresh};
    EXPECT_TRUE(SafeReadStored(target, file));
    EXPECT_FLOAT_EQ(4.0f, fresh->GetHeight());
    EXPECT_FLOAT_EQ(1.0f, fresh->GetRadius());
    EXPECT_FLOAT_EQ(45.0f, fresh->GetSlopeLimit());
    EXPECT_FLOAT_EQ(0.3f, fresh->GetStepOffset());
    EXPECT_FLOAT_EQ(0.08f, fresh->GetSkinWidth());
    EXPECT_FLOAT_EQ(0.001f, fresh->GetMinMoveDistance());
    EXPECT_EQ(Vector3f(0, 0, 0), fresh->GetCenter());
    DestroyObjectNow(fresh);
}
