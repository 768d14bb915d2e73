// The rigid body's stored form over the real kit: its 24-byte layout, the version-1 rotation
// switch, the mass range of the setter and of a first body made from stored values, NaN drags,
// and the applied copies of the detection settings after a load.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
class RigidbodyStoredTest : public PhysicsWorldTest
{
protected:
    Rigidbody* Body(const char* name)
    {
        GameObject* gameObject =
            Keep(CreateGameObjectWithComponents(name, "Transform", "BoxCollider", "Rigidbody", nullptr));
        return static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    }
    static dynamic_array<uint8_t> Write(Rigidbody& body)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteSerializedDataToVector(
            &body, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
            data, 0);
        return data;
    }
    static void Read(Rigidbody& body, const dynamic_array<uint8_t>& data)
    {
        ASSERT_TRUE(ReadSerializedDataFromVector(
            &body, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            data, 0, kMemBaseObject));
    }
    template<class T>
    static T At(const dynamic_array<uint8_t>& data, size_t offset)
    {
        T value;
        memcpy(&value, data.data() + offset, sizeof(T));
        return value;
    }
};

TEST_F(RigidbodyStoredTest, TheStoredFormEndsInTwentyFourBytesOfSettings)
{
    Rigidbody* body = Body("Body");
    body->SetMass(3.5f);
    body->SetConstraints(2 | 8);
    body->SetInterpolation(2);
    body->SetCollisionDetectionMode(1);
    const dynamic_array<uint8_t> data = Write(*body);
    ASSERT_GE(data.size(), 24u);
    const size_t settings = data.size() - 24;
    EXPECT_EQ(3.5f, At<float>(data, settings));
    EXPECT_EQ(0.0f, At<float>(data, settings + 4));
    EXPECT_EQ(0.05f, At<float>(data, settings + 8));
    EXPECT_EQ(1u, At<uint8_t>(data, settings + 12)); // gravity
    EXPECT_EQ(0u, At<uint8_t>(data, settings + 13)); // kinematic
    EXPECT_EQ(2u, At<uint8_t>(data, settings + 14)); // interpolation
    EXPECT_EQ(10, At<int32_t>(data, settings + 16));
    EXPECT_EQ(1, At<int32_t>(data, settings + 20));
}

// A version-1 body: rotation frozen all or nothing.
struct StoredRigidbodyV1
{
    float m_Mass = 2.0f;
    bool m_FreezeRotation = true;
    bool withFreeze = true;
    static const char* GetTypeName() { return "Rigidbody"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Mass, "m_Mass");
        if (withFreeze)
            transfer.Transfer(m_FreezeRotation, "m_FreezeRotation");
    }
};
struct CheckedBodyRead
{
    Rigidbody* body;
    static const char* GetTypeName() { return "Rigidbody"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        body->Transfer(transfer);
    }
};

TEST_F(RigidbodyStoredTest, AVersionOneRotationSwitchBecomesTheThreeRotationBits)
{
    struct Case
    {
        bool withFreeze;
        bool freeze;
        int32_t constraints;
    };
    const Case cases[] = {{true, true, 112}, {true, false, 0}, {false, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.constraints);
        StoredRigidbodyV1 old;
        old.withFreeze = c.withFreeze;
        old.m_FreezeRotation = c.freeze;
        StoredObject stored = StoreLikeAFile(old);
        Rigidbody* body = Body("Old");
        body->SetConstraints(4);
        CheckedBodyRead target{body};
        EXPECT_TRUE(SafeReadStored(target, stored));
        EXPECT_EQ(2.0f, body->GetMass());
        EXPECT_EQ(c.constraints, body->GetConstraints());
        // Written again, the bits are stored as they now are.
        const dynamic_array<uint8_t> data = Write(*body);
        EXPECT_EQ(c.constraints, At<int32_t>(data, data.size() - 8));
    }
}

TEST_F(RigidbodyStoredTest, TheMassSetterKeepsTheKitsRange)
{
    struct Case
    {
        float mass;
        float stored;
    };
    const Case cases[] = {{0.0f, 1e-7f}, {-3.0f, 1e-7f}, {NAN, 1e-7f}, {2e9f, 1e9f}, {INFINITY, 1e9f}, {7.0f, 7.0f}};
    Rigidbody* body = Body("Body");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mass);
        body->SetMass(c.mass);
        EXPECT_EQ(c.stored, body->GetMass());
        EXPECT_FLOAT_EQ(c.stored, body->GetActor()->getMass());
    }
}

TEST_F(RigidbodyStoredTest, StoredValuesAreMendedBeforeTheFirstBodyTakesThem)
{
    GameObject* gameObject = Keep(CreateGameObjectWithComponents("Loaded", "Transform", "BoxCollider", nullptr));
    gameObject->SetActive(false);
    AddComponentsByName(*gameObject, "Rigidbody", nullptr);
    Rigidbody* body = static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    ASSERT_FALSE(body->IsInScene());
    // The body's own stored form (its game object included) with damaged settings.
    dynamic_array<uint8_t> data = Write(*body);
    const size_t settings = data.size() - 24;
    const float infinite = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    memcpy(data.data() + settings, &infinite, sizeof(float));
    memcpy(data.data() + settings + 4, &nan, sizeof(float));
    memcpy(data.data() + settings + 8, &nan, sizeof(float));
    Read(*body, data);
    body->CheckConsistency();
    // Infinity is not below the least mass.
    EXPECT_EQ(infinite, body->GetMass());
    gameObject->SetActive(true);
    ASSERT_NE(nullptr, body->GetActor());
    EXPECT_EQ(1e9f, body->GetMass());
    EXPECT_FLOAT_EQ(1e9f, body->GetActor()->getMass());
    EXPECT_EQ(0.0f, body->GetActor()->getLinearDamping());
    EXPECT_EQ(0.05f, body->GetActor()->getAngularDamping());

    // A NaN mass in a file becomes the least mass in the check.
    memcpy(data.data() + settings, &nan, sizeof(float));
    Read(*body, data);
    body->CheckConsistency();
    EXPECT_EQ(1e-7f, body->GetMass());
}

TEST_F(RigidbodyStoredTest, AfterALoadTheDetectionSettersCompareWithTheLoadedValues)
{
    Rigidbody* body = Body("Loaded");
    dynamic_array<uint8_t> data = Write(*body);
    const int32_t continuous = 1;
    memcpy(data.data() + data.size() - 4, &continuous, sizeof(continuous));
    Read(*body, data);
    body->AfterLoad(1);
    EXPECT_EQ(1, body->GetCollisionDetectionMode());
    body->SetCollisionDetectionMode(0);
    EXPECT_EQ(0, body->GetCollisionDetectionMode());
    EXPECT_EQ(0, body->appliedCollisionDetection);

    // An equal value changes nothing, a new one rebuilds the body's shapes.
    Collider* collider = static_cast<Collider*>(body->GetGameObject()->FindComponentOfType(g_BoxColliderClassRecord));
    PhysicsKit::KitShape* shape = collider->GetShape();
    body->SetCollisionDetectionMode(0);
    EXPECT_EQ(shape, collider->GetShape());
    body->SetCollisionDetectionMode(2);
    EXPECT_EQ(2, body->GetCollisionDetectionMode());
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(body->GetActor(), collider->GetShape()->getActor());
}
} // namespace
