// Physics materials over the real kit: values and their kit material, the setters' corrections and
// messages, the script numbering of combine modes, values read from files, the default material's
// copy into the kit's first material, per-owner copies, world recreation, and what contacts do with
// a collider's material.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
class PhysicMaterialTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsWorldTest::SetUpTestSuite();
        PhysicMaterial::InitializeClass();
    }
    void TearDown() override
    {
        for (PhysicMaterial* material : m_Materials)
            DestroyObjectNow(material);
        m_Materials.clear();
        PhysicsWorldTest::TearDown();
    }
    PhysicMaterial* Own(PhysicMaterial* material)
    {
        EXPECT_NE(nullptr, material);
        m_Materials.push_back(material);
        return material;
    }
    PhysicMaterial* NewMaterial(const char* name) { return Own(PhysicMaterial::CreateDynamicsMaterial(name)); }
    static PhysicsKit::KitMaterial* FirstKitMaterial()
    {
        PhysicsKit::KitMaterial* first = nullptr;
        GetPhysicsSDK()->getMaterials(&first, 1, 0);
        return first;
    }
    static dynamic_array<uint8_t> Write(PhysicMaterial& material)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteSerializedDataToVector(
            &material, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
            data, 0);
        return data;
    }
    static void Read(PhysicMaterial& material, const dynamic_array<uint8_t>& data)
    {
        ASSERT_TRUE(ReadSerializedDataFromVector(
            &material, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            data, 0, kMemBaseObject));
    }
    GameObject* Make(const char* name, const char* first, const char* second = nullptr)
    {
        return Keep(CreateGameObjectWithComponents(name, "Transform", first, second, nullptr));
    }
    std::vector<PhysicMaterial*> m_Materials;
};

TEST_F(PhysicMaterialTest, AScriptMaterialHoldsTheResetValuesAndSoDoesItsKitMaterial)
{
    PhysicMaterial* material = NewMaterial("Ice");
    EXPECT_STREQ("Ice", material->GetName());
    EXPECT_EQ(0, material->frictionCombine);
    EXPECT_EQ(0, material->bounceCombine);
    EXPECT_EQ(0.6f, material->GetDynamicFriction());
    EXPECT_EQ(0.6f, material->GetStaticFriction());
    EXPECT_EQ(0.0f, material->GetBounciness());
    EXPECT_EQ(0, material->ownerInstanceID);
    PhysicsKit::KitMaterial* kit = material->pxMaterial;
    ASSERT_NE(nullptr, kit);
    EXPECT_NE(FirstKitMaterial(), kit);
    EXPECT_EQ(0.6f, kit->getDynamicFriction());
    EXPECT_EQ(0.6f, kit->getStaticFriction());
    EXPECT_EQ(0.0f, kit->getRestitution());
    EXPECT_EQ(PhysicsKit::kCombineAverage, kit->getFrictionCombineMode());
    // A second load reuses the kit material.
    const uint32_t count = GetPhysicsSDK()->getNbMaterials();
    material->AfterLoad(0);
    EXPECT_EQ(kit, material->pxMaterial);
    EXPECT_EQ(count, GetPhysicsSDK()->getNbMaterials());
}

TEST_F(PhysicMaterialTest, SettersCorrectOutOfRangeValuesWithTheirMessages)
{
    PhysicMaterial* material = NewMaterial("Ice");
    struct Case
    {
        void (PhysicMaterial::*set)(float);
        float PhysicMaterial::*field;
        float (PhysicsKit::KitMaterial::*kitGet)() const;
        float value;
        float stored;
        const char* message;
    };
    const Case cases[] = {
        {&PhysicMaterial::SetDynamicFriction, &PhysicMaterial::dynamicFriction, &PhysicsKit::KitMaterial::getDynamicFriction,
         -1.0f, 0.0f, "Physics material Ice cannot have dynamicFriction = -1.000000"},
        {&PhysicMaterial::SetDynamicFriction, &PhysicMaterial::dynamicFriction, &PhysicsKit::KitMaterial::getDynamicFriction,
         5.0f, 5.0f, nullptr},
        {&PhysicMaterial::SetStaticFriction, &PhysicMaterial::staticFriction, &PhysicsKit::KitMaterial::getStaticFriction,
         -0.25f, 0.0f, "Physics material Ice cannot have staticFriction = -0.250000"},
        {&PhysicMaterial::SetStaticFriction, &PhysicMaterial::staticFriction, &PhysicsKit::KitMaterial::getStaticFriction,
         NAN, 0.0f, "Physics material Ice cannot have staticFriction = nan"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::bounciness, &PhysicsKit::KitMaterial::getRestitution, 1.5f, 1.0f,
         "Physics material Ice cannot have bounciness = 1.500000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::bounciness, &PhysicsKit::KitMaterial::getRestitution, -0.5f, 0.0f,
         "Physics material Ice cannot have bounciness = -0.500000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::bounciness, &PhysicsKit::KitMaterial::getRestitution, 0.0f, 0.0f,
         nullptr},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::bounciness, &PhysicsKit::KitMaterial::getRestitution, 1.0f, 1.0f,
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        LogCapture log;
        material->*c.field = 0.3f;
        (material->*c.set)(c.value);
        EXPECT_EQ(c.stored, material->*c.field);
        EXPECT_EQ(c.stored, (material->pxMaterial->*c.kitGet)());
        if (c.message != nullptr)
        {
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ(c.message, log.Entries()[0].message);
            EXPECT_EQ(0, log.Entries()[0].instanceID);
        }
        else
        {
            EXPECT_TRUE(log.Entries().empty());
        }
    }
}

TEST_F(PhysicMaterialTest, CombineModesExchangeOneAndTwoBetweenScriptsAndStorage)
{
    PhysicMaterial* material = NewMaterial("Ice");
    struct Case
    {
        int32_t script;
        int32_t stored;
        int32_t readBack;
    };
    const Case cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 1, 2}, {3, 3, 3}, {7, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        LogCapture log;
        material->SetFrictionCombine(c.script);
        material->SetBounceCombine(c.script);
        EXPECT_EQ(c.stored, material->frictionCombine);
        EXPECT_EQ(c.stored, material->bounceCombine);
        EXPECT_EQ(c.readBack, material->GetFrictionCombine());
        EXPECT_EQ(c.readBack, material->GetBounceCombine());
        EXPECT_EQ(c.stored, material->pxMaterial->getFrictionCombineMode());
        EXPECT_EQ(c.stored, material->pxMaterial->getRestitutionCombineMode());
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST_F(PhysicMaterialTest, ValuesReadFromAFileStayAsStoredWhileTheKitGetsUsableOnes)
{
    PhysicMaterial* written = NewMaterial("Odd");
    written->bounciness = 2.0f;
    written->dynamicFriction = -1.0f;
    written->staticFriction = NAN;
    written->frictionCombine = 7;
    written->bounceCombine = 3;
    const dynamic_array<uint8_t> data = Write(*written);
    // Name (4-byte length and padded text) and five 4-byte values.
    EXPECT_EQ(4u + 4u + 5u * sizeof(float), data.size());

    PhysicMaterial* read = Own(static_cast<PhysicMaterial*>(
        Object::CreateByFactory(&g_PhysicMaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
    Read(*read, data);
    LogCapture log;
    read->AfterLoad(0);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_STREQ("Odd", read->GetName());
    EXPECT_EQ(2.0f, read->GetBounciness());
    EXPECT_EQ(-1.0f, read->GetDynamicFriction());
    EXPECT_TRUE(std::isnan(read->GetStaticFriction()));
    EXPECT_EQ(7, read->frictionCombine);
    EXPECT_EQ(0, read->GetFrictionCombine());
    EXPECT_EQ(3, read->GetBounceCombine());
    ASSERT_NE(nullptr, read->pxMaterial);
    EXPECT_EQ(1.0f, read->pxMaterial->getRestitution());
    EXPECT_EQ(0.0f, read->pxMaterial->getDynamicFriction());
    EXPECT_EQ(0.0f, read->pxMaterial->getStaticFriction());
}

namespace
{
// A kit material that keeps exactly what it is handed, so that a test sees the engine's values
// before any clamp of the kit's.
class HandedKitMaterial : public PhysicsKit::KitMaterial
{
public:
    ~HandedKitMaterial() override = default;
    void release() override {}
    void setStaticFriction(float friction) override { staticFriction = friction; }
    float getStaticFriction() const override { return staticFriction; }
    void setDynamicFriction(float friction) override { dynamicFriction = friction; }
    float getDynamicFriction() const override { return dynamicFriction; }
    void setRestitution(float value) override { restitution = value; }
    float getRestitution() const override { return restitution; }
    void setFrictionCombineMode(PhysicsKit::KitCombineMode mode) override { frictionCombine = mode; }
    PhysicsKit::KitCombineMode getFrictionCombineMode() const override { return frictionCombine; }
    void setRestitutionCombineMode(PhysicsKit::KitCombineMode mode) override { restitutionCombine = mode; }
    PhysicsKit::KitCombineMode getRestitutionCombineMode() const override { return restitutionCombine; }

    float staticFriction = -100.0f, dynamicFriction = -100.0f, restitution = -100.0f;
    PhysicsKit::KitCombineMode frictionCombine{}, restitutionCombine{};
};
} // namespace

// What a file holds reaches the kit as usable values: bounciness within 0-1, friction at least 0.
TEST_F(PhysicMaterialTest, StoredValuesAreMadeUsableBeforeTheKitSeesThem)
{
    PhysicMaterial* material = NewMaterial("Odd");
    const struct
    {
        float stored, restitution;
    } bounces[] = {{2.0f, 1.0f}, {1.0f, 1.0f}, {0.25f, 0.25f}, {0.0f, 0.0f}, {-0.5f, 0.0f}, {NAN, 0.0f}};
    for (const auto& b : bounces)
    {
        material->bounciness = b.stored;
        material->dynamicFriction = -1.0f;
        material->staticFriction = 0.5f;
        HandedKitMaterial handed;
        material->ApplyToPxMaterial(&handed);
        EXPECT_EQ(b.restitution, handed.restitution) << b.stored;
        EXPECT_EQ(0.0f, handed.dynamicFriction);
        EXPECT_EQ(0.5f, handed.staticFriction);
    }
}

// A material stored under the bounciness's former name.
struct StoredOldPhysicMaterial
{
    float dynamicFriction = 0.2f;
    float staticFriction = 0.3f;
    float bouncyness = 0.75f;
    int32_t frictionCombine = 3;
    int32_t bounceCombine = 1;
    static const char* GetTypeName() { return "PhysicMaterial"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};
struct CheckedMaterialRead
{
    PhysicMaterial* material;
    static const char* GetTypeName() { return "PhysicMaterial"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        material->Transfer(transfer);
    }
};

TEST_F(PhysicMaterialTest, TheCheckedReadTakesTheFormerBouncinessName)
{
    StoredOldPhysicMaterial old;
    StoredObject stored = StoreLikeAFile(old);
    PhysicMaterial* read = NewMaterial("Old");
    CheckedMaterialRead target{read};
    EXPECT_TRUE(SafeReadStored(target, stored));
    EXPECT_EQ(0.75f, read->GetBounciness());
    EXPECT_EQ(0.2f, read->GetDynamicFriction());
    EXPECT_EQ(0.3f, read->GetStaticFriction());
    EXPECT_EQ(3, read->frictionCombine);
    EXPECT_EQ(1, read->bounceCombine);
    // The name was not stored: it stays.
    EXPECT_STREQ("Old", read->GetName());
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialCopiesAllValuesIntoTheKitsFirstOnBouncinessButNotOnFriction)
{
    PhysicMaterial* material = NewMaterial("Rubber");
    PhysicsKit::KitMaterial* first = FirstKitMaterial();
    ASSERT_NE(nullptr, first);
    m_Manager->SetDefaultMaterial(material->GetInstanceID());
    EXPECT_TRUE(material->IsDefaultMaterial());
    EXPECT_EQ(0.6f, first->getDynamicFriction());

    material->dynamicFriction = 0.1f;
    material->staticFriction = 0.2f;
    material->frictionCombine = 3;
    material->SetBounciness(0.5f);
    EXPECT_EQ(0.5f, first->getRestitution());
    EXPECT_EQ(0.1f, first->getDynamicFriction());
    EXPECT_EQ(0.2f, first->getStaticFriction());
    EXPECT_EQ(PhysicsKit::kCombineMaximum, first->getFrictionCombineMode());

    material->SetDynamicFriction(0.9f);
    EXPECT_EQ(0.1f, first->getDynamicFriction());
    EXPECT_EQ(0.9f, material->pxMaterial->getDynamicFriction());

    // Another material's changes never reach the kit's first material.
    PhysicMaterial* other = NewMaterial("Other");
    EXPECT_FALSE(other->IsDefaultMaterial());
    other->SetBounciness(0.9f);
    EXPECT_EQ(0.5f, first->getRestitution());
}

TEST_F(PhysicMaterialTest, CopiesBelongToTheirOwnerAndCarryTheSourcesNameAndValues)
{
    GameObject* a = Make("A", "BoxCollider");
    GameObject* b = Make("B", "BoxCollider");
    PhysicMaterial* ice = NewMaterial("Ice");
    ice->SetBounciness(0.25f);
    ice->SetFrictionCombine(2);

    PhysicMaterial* ownA = Own(PhysicMaterial::GetOrCreateInstance(ice, a));
    EXPECT_NE(ice, ownA);
    EXPECT_STREQ("Ice (Instance)", ownA->GetName());
    EXPECT_EQ(0.25f, ownA->GetBounciness());
    EXPECT_EQ(1, ownA->frictionCombine);
    EXPECT_EQ(a->GetInstanceID(), ownA->ownerInstanceID);
    ASSERT_NE(nullptr, ownA->pxMaterial);
    EXPECT_NE(ice->pxMaterial, ownA->pxMaterial);
    EXPECT_EQ(0.25f, ownA->pxMaterial->getRestitution());
    EXPECT_EQ(0, ice->ownerInstanceID);
    EXPECT_STREQ("Ice", ice->GetName());

    EXPECT_EQ(ownA, PhysicMaterial::GetOrCreateInstance(ownA, a));
    PhysicMaterial* ownB = Own(PhysicMaterial::GetOrCreateInstance(ownA, b));
    EXPECT_STREQ("Ice (Instance) (Instance)", ownB->GetName());

    // Without a source: the reset values, not the scene default's.
    PhysicMaterial* rubber = NewMaterial("Rubber");
    rubber->SetBounciness(1.0f);
    m_Manager->SetDefaultMaterial(rubber->GetInstanceID());
    PhysicMaterial* fresh = Own(PhysicMaterial::GetOrCreateInstance(nullptr, a));
    EXPECT_STREQ("Default (Instance)", fresh->GetName());
    EXPECT_EQ(0.0f, fresh->GetBounciness());
    EXPECT_EQ(0.6f, fresh->GetDynamicFriction());
    EXPECT_EQ(a->GetInstanceID(), fresh->ownerInstanceID);
}

TEST_F(PhysicMaterialTest, ATooLongMaterialTableIsReportedAndTheMaterialKeepsItsValues)
{
    // Fill the kit's table with plain kit materials up to its limit.
    std::vector<PhysicsKit::KitMaterial*> filler;
    while (GetPhysicsSDK()->getNbMaterials() < 65535)
        filler.push_back(GetPhysicsSDK()->createMaterial(1.0f, 1.0f, 0.0f));
    LogCapture log;
    PhysicMaterial* material = NewMaterial("Late");
    EXPECT_EQ(nullptr, material->pxMaterial);
    ASSERT_EQ(1, log.Count("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are "
                           "allowed."));
    EXPECT_EQ(material->GetInstanceID(), log.Entries().back().instanceID);
    material->SetDynamicFriction(0.4f);
    EXPECT_EQ(0.4f, material->GetDynamicFriction());

    // A collider naming it takes the kit's first material.
    GameObject* box = Make("Box", "BoxCollider");
    Collider* collider = static_cast<Collider*>(box->FindComponentOfType(g_BoxColliderClassRecord));
    collider->SetMaterial(material->GetInstanceID());
    EXPECT_EQ(FirstKitMaterial(), collider->KitMaterialOfShape());

    for (PhysicsKit::KitMaterial* kit : filler)
        kit->release();
    material->AfterLoad(0);
    EXPECT_NE(nullptr, material->pxMaterial);
}

TEST_F(PhysicMaterialTest, ShapesTakeTheirCollidersMaterialAndWorldRecreationRemakesItWithCurrentValues)
{
    PhysicMaterial* ice = NewMaterial("Ice");
    GameObject* box = Make("Box", "BoxCollider");
    Collider* collider = static_cast<Collider*>(box->FindComponentOfType(g_BoxColliderClassRecord));
    ASSERT_NE(nullptr, collider->GetShape());
    collider->SetMaterial(ice->GetInstanceID());
    PhysicsKit::KitMaterial* held = nullptr;
    ASSERT_EQ(1u, collider->GetShape()->getMaterials(&held, 1));
    EXPECT_EQ(ice->pxMaterial, held);
    collider->SetMaterial(0);
    collider->GetShape()->getMaterials(&held, 1);
    EXPECT_EQ(FirstKitMaterial(), held);

    // Recreation needs an empty scene.
    DestroyObjectWithRules(box, true);
    m_Objects.clear();
    ice->staticFriction = 0.05f;
    RecreatePhysicsSceneIfEmpty();
    ASSERT_NE(nullptr, ice->pxMaterial);
    EXPECT_EQ(0.05f, ice->pxMaterial->getStaticFriction());
    EXPECT_EQ(ice->pxMaterial, FindKitMaterialOf(ice->GetInstanceID()));
}

// A ball dropped from 1 m onto a box; its upward speed one step after it lands.
class BounceTest : public PhysicMaterialTest
{
protected:
    float BounceSpeed(PhysicMaterial& ballMaterial, PhysicMaterial& groundMaterial)
    {
        GameObject* ground = Make("Ground", "BoxCollider");
        TransformOf(*ground)->SetLocalScale(Vector3f(10, 1, 10));
        static_cast<Collider*>(ground->FindComponentOfType(g_BoxColliderClassRecord))
            ->SetMaterial(groundMaterial.GetInstanceID());
        GameObject* ball = Make("Ball", "SphereCollider", "Rigidbody");
        TransformOf(*ball)->SetPosition(Vector3f(0, 2, 0));
        static_cast<Collider*>(ball->FindComponentOfType(g_SphereColliderClassRecord))
            ->SetMaterial(ballMaterial.GetInstanceID());
        Rigidbody* body = static_cast<Rigidbody*>(ball->FindComponentOfType(g_RigidbodyClassRecord));
        float best = 0.0f;
        for (int step = 0; step < 60; ++step)
        {
            PhysicsFixedStep(0.02f);
            best = std::max(best, body->GetVelocity().y);
        }
        DestroyObjectWithRules(ball, true);
        DestroyObjectWithRules(ground, true);
        m_Objects.clear();
        return best;
    }
};

TEST_F(BounceTest, ContactPairsCombineRestitutionByTheLargerMode)
{
    PhysicMaterial* bouncy = NewMaterial("Bouncy");
    bouncy->SetBounciness(1.0f);
    PhysicMaterial* dead = NewMaterial("Dead");
    // Average of 1 and 0 bounces at about half the landing speed (about 4.4 m/s).
    const float average = BounceSpeed(*bouncy, *dead);
    EXPECT_GT(average, 1.5f);
    EXPECT_LT(average, 3.0f);
    bouncy->SetBounceCombine(3);
    const float maximum = BounceSpeed(*bouncy, *dead);
    EXPECT_GT(maximum, 3.5f);
    bouncy->SetBounceCombine(2);
    EXPECT_LT(BounceSpeed(*bouncy, *dead), 0.3f);
    // A mode outside the kit's four, read from a file, combines as the average: the other side's
    // maximum wins.
    bouncy->bounceCombine = 9;
    bouncy->AfterLoad(0);
    dead->SetBounceCombine(3);
    EXPECT_GT(BounceSpeed(*bouncy, *dead), 3.5f);
}
} // namespace

namespace
{
TEST_F(PhysicMaterialTest, AColliderAskedForItsOwnMaterialKeepsTheCopyItGets)
{
    GameObject* box = Make("Box", "BoxCollider");
    Collider* collider = static_cast<Collider*>(box->FindComponentOfType(g_BoxColliderClassRecord));
    PhysicMaterial* fresh = Own(GetColliderOwnMaterial(*collider));
    EXPECT_STREQ("Default (Instance)", fresh->GetName());
    EXPECT_EQ(fresh->GetInstanceID(), collider->GetMaterial());
    EXPECT_EQ(fresh->pxMaterial, collider->KitMaterialOfShape());
    // Asked again: the same copy.
    EXPECT_EQ(fresh, GetColliderOwnMaterial(*collider));

    PhysicMaterial* ice = NewMaterial("Ice");
    collider->SetMaterial(ice->GetInstanceID());
    PhysicMaterial* own = Own(GetColliderOwnMaterial(*collider));
    EXPECT_STREQ("Ice (Instance)", own->GetName());
    EXPECT_EQ(own->GetInstanceID(), collider->GetMaterial());
    PhysicsKit::KitMaterial* held = nullptr;
    collider->GetShape()->getMaterials(&held, 1);
    EXPECT_EQ(own->pxMaterial, held);
}
} // namespace
