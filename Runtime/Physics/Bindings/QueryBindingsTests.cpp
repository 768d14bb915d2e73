// The scene queries' script members under the real scripting runtime (the readers in
// Bindings/Testing, QueryScripts.cs): short directions answer at once, long ones are made unit,
// arrays are filled up to their length with the colliders' wrappers, a miss clears only the hit's
// collider, a hit's texture coordinates and body, destroyed bodies and colliders raise, and the
// settings' limits and messages.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics/Bindings/Testing/PhysicsScriptCalls.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

void Physics_CUSTOM_INTERNAL_get_gravity(Vector3f* value);
void Physics_CUSTOM_INTERNAL_set_gravity(const Vector3f* value);

namespace
{
class QueryScriptTest : public PhysicsWorldTest
{
protected:
    GameObject* BoxAt(float z, const char* body = nullptr)
    {
        GameObject* gameObject =
            Keep(CreateGameObjectWithComponents("Box", "Transform", body != nullptr ? body : "BoxCollider",
                                                body != nullptr ? "BoxCollider" : nullptr, nullptr));
        TransformOf(*gameObject)->SetPosition(Vector3f(0, 0, z));
        return gameObject;
    }
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {},
                            std::initializer_list<float> numbers = {})
    {
        return CallPhysicsScript("QueryCalls", method, objects, numbers);
    }
};

TEST_F(QueryScriptTest, ShortDirectionsHitNothingAndLongOnesAreMadeUnit)
{
    BoxAt(5.0f);
    EXPECT_EQ("miss miss miss miss 0 0 0 0 0 0", Call("AlongZ", {}, {1e-5f}));
    const std::string unit = Call("AlongZ", {}, {1.0f});
    EXPECT_EQ(0u, unit.find("4.5 hit ")) << unit;
    EXPECT_NE(std::string::npos, unit.find(" 1 1 1 1 1 1")) << unit;
    EXPECT_EQ(unit, Call("AlongZ", {}, {1.01e-5f}));
    EXPECT_EQ(unit, Call("AlongZ", {}, {10.0f}));
}

// The box's near face is at z = 4.5: a sphere of radius 0.25 touches it after 4.25; one of 0.1 whose
// centre runs 0.05 beside the box's side meets the edge when 0.05² + d² = 0.1², d = 0.0866, after
// 4.5 - 0.0866 = 4.4134, where a ray misses; the test form with 3 stops short of 4.25.
TEST_F(QueryScriptTest, SphereCastsSweepASphereAlongTheirDirection)
{
    BoxAt(5.0f);
    EXPECT_EQ("4.25 4.25 miss 4.4134 miss 1 1 1", Call("Spheres"));
}

TEST_F(QueryScriptTest, ArraysTakeWhatFitsAndKeepTheRest)
{
    for (int i = 0; i < 10; ++i)
        BoxAt(2.0f + 2.0f * float(i));
    EXPECT_EQ("4 4 0 10 77 1 True 0", Call("NonAlloc"));
}

TEST_F(QueryScriptTest, AMissClearsTheColliderAndKeepsTheRestOfTheRecord)
{
    BoxAt(5.0f);
    EXPECT_EQ("True collider False null 4.5", Call("MissKeepsTheRecord"));
}

TEST_F(QueryScriptTest, OverlapsHandOutWrappersAndChecksAnswer)
{
    BoxAt(2.0f);
    BoxAt(4.0f);
    // An array of one takes the one collider too.
    EXPECT_EQ("2 BoxCollider 1 BoxCollider 0 1 BoxCollider True False True", Call("Overlaps"));
}

TEST_F(QueryScriptTest, AMeshCollidersMembersReachItsMeshAndSettings)
{
    GameObject* rock = Keep(CreateGameObjectWithComponents("Rock", "Transform", "MeshCollider", nullptr));
    MeshCollider* collider = static_cast<MeshCollider*>(rock->FindComponentOfType(g_MeshColliderClassRecord));
    ASSERT_NE(nullptr, collider);
    NewMesh mesh;
    EXPECT_EQ("True False False 0.01 | True True True 1E-20 | True",
              Call("MeshColliderMembers", {GetManagedWrapper(collider), GetManagedWrapper(&*mesh)}));
    EXPECT_EQ(0, collider->GetSharedMesh());
    EXPECT_TRUE(collider->GetConvex());
    EXPECT_EQ(1e-20f, collider->GetSkinWidth());
}

TEST_F(QueryScriptTest, AMeshHitMixesItsTrianglesTextureCoordinatesOfTwoFloatsAVertex)
{
    // The module interface cooks and caches the kit's meshes; the mesh goes before it.
    struct ModuleInterface
    {
        ModuleInterface() { CreatePhysicsModuleInterface(); }
        ~ModuleInterface() { DestroyPhysicsModuleInterface(); }
    } module;
    GameObject* block = Keep(CreateGameObjectWithComponents("Block", "Transform", "MeshCollider", nullptr));
    MeshCollider* collider = static_cast<MeshCollider*>(block->FindComponentOfType(g_MeshColliderClassRecord));
    ASSERT_NE(nullptr, collider);
    // A closed block from (3, 1, 5) to (5, 3, 6), away from the origin, whose first texture
    // coordinates run across its front face as u = 0.1 + 0.4 (x - 3) and v = 0.2 + 0.2 (y - 1); the
    // second set has one float a vertex, too few to be a texture coordinate.
    NewMesh mesh;
    const Vector3f corners[8] = {Vector3f(3, 1, 5), Vector3f(5, 1, 5), Vector3f(5, 1, 6), Vector3f(3, 1, 6),
                                 Vector3f(3, 3, 5), Vector3f(5, 3, 5), Vector3f(5, 3, 6), Vector3f(3, 3, 6)};
    mesh->SetVertices(corners, 8);
    const float first[16] = {0.1f, 0.2f, 0.9f, 0.2f, 0.9f, 0.2f, 0.1f, 0.2f,
                             0.1f, 0.6f, 0.9f, 0.6f, 0.9f, 0.6f, 0.1f, 0.6f};
    mesh->SetUVs(0, first, 2, 8);
    const float second[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    mesh->SetUVs(1, second, 1, 8);
    const uint32_t indices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                  1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    ASSERT_TRUE(mesh->SetIndices(indices, 36, 0, kTopologyTriangles, 0));
    collider->SetSharedMesh(mesh->GetInstanceID());

    // Points of the front face: one on the diagonal its two triangles share, where a corner of each
    // weighs nothing, and one inside each triangle, where every corner has its share.
    const struct
    {
        const char* where;
        float x, y;
        float u, v;
    } cases[] = {
        {"on the shared diagonal", 3.5f, 1.5f, 0.3f, 0.3f},
        {"inside the lower right triangle", 4.5f, 1.5f, 0.7f, 0.3f},
        {"inside the upper left triangle", 3.5f, 2.5f, 0.3f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        const std::string text = Call("TexCoords", {}, {c.x, c.y});
        std::istringstream read(text);
        float u = 0, v = 0, u2 = 7, v2 = 7;
        ASSERT_TRUE(read >> u >> v >> u2 >> v2) << text;
        EXPECT_NEAR(c.u, u, 1e-5f);
        EXPECT_NEAR(c.v, v, 1e-5f);
        EXPECT_EQ(0.0f, u2);
        EXPECT_EQ(0.0f, v2);
    }

    // The first and the last triangle mix their corners too: the bottom face's triangle 0 at
    // (4.5, 1, 5.25) and the left face's triangle 11 at (3, 1.5, 5.25), each hit from outside.
    struct Case
    {
        Vector3f origin, direction;
        int triangle;
        float u, v;
    };
    for (const Case& c : {Case{Vector3f(4.5f, 0, 5.25f), Vector3f(0, 1, 0), 0, 0.7f, 0.2f},
                          Case{Vector3f(0, 1.5f, 5.25f), Vector3f(1, 0, 0), 11, 0.1f, 0.3f}})
    {
        const std::string along = Call("TexCoordsAlong", {},
                                       {c.origin.x, c.origin.y, c.origin.z, c.direction.x, c.direction.y, c.direction.z});
        std::istringstream fields(along);
        int triangle = -1;
        float hitU = 0, hitV = 0;
        ASSERT_TRUE(fields >> triangle >> hitU >> hitV) << along;
        EXPECT_EQ(c.triangle, triangle) << along;
        EXPECT_NEAR(c.u, hitU, 1e-5f) << along;
        EXPECT_NEAR(c.v, hitV, 1e-5f) << along;
    }
    // The collider keeps its cooked shape once its mesh is gone: a hit still comes, without
    // coordinates to mix.
    mesh.Destroy();
    EXPECT_EQ("0 0 0", Call("TexCoordsAlong", {}, {4.5f, 0, 5.25f, 0, 1, 0}));
    collider->SetSharedMesh(0);
}

TEST_F(QueryScriptTest, ACollidersAttachedBodyAndItsHitsNameTheBodyAndALoneColliderNone)
{
    GameObject* moving = BoxAt(5.0f, "Rigidbody");
    GameObject* fixed = BoxAt(10.0f);
    Rigidbody* body = static_cast<Rigidbody*>(moving->FindComponentOfType(g_RigidbodyClassRecord));
    body->SetUseGravity(false);
    Collider* onBody = static_cast<Collider*>(moving->FindComponentOfType(g_ColliderClassRecord));
    Collider* alone = static_cast<Collider*>(fixed->FindComponentOfType(g_ColliderClassRecord));
    EXPECT_EQ("True True True True True True",
              Call("AttachedBodies", {GetManagedWrapper(onBody), GetManagedWrapper(alone), GetManagedWrapper(body)}));
}

TEST_F(QueryScriptTest, ACollidersOwnMaterialAndNewMaterialsCarryTheirNames)
{
    Collider* colliders[3];
    for (int i = 0; i < 3; ++i)
        colliders[i] = static_cast<Collider*>(BoxAt(2.0f * float(i))->FindComponentOfType(g_ColliderClassRecord));
    EXPECT_EQ("True", Call("Materials", {GetManagedWrapper(colliders[0]), GetManagedWrapper(colliders[1]),
                                         GetManagedWrapper(colliders[2])}));
    const char* const names[] = {"Default (Instance)", "Ice", ""};
    for (int i = 0; i < 3; ++i)
    {
        Object* material = Object::FindByInstanceID(colliders[i]->GetMaterial());
        ASSERT_NE(nullptr, material) << i;
        EXPECT_STREQ(names[i], material->GetName()) << i;
    }
}

TEST_F(QueryScriptTest, ABodysSweepAndACollidersRayRaiseOnceTheirObjectsAreGone)
{
    GameObject* moving = BoxAt(0.0f, "Rigidbody");
    GameObject* wall = BoxAt(5.0f);
    Rigidbody* body = static_cast<Rigidbody*>(moving->FindComponentOfType(g_RigidbodyClassRecord));
    body->SetUseGravity(false);
    Collider* wallCollider = static_cast<Collider*>(wall->FindComponentOfType(g_ColliderClassRecord));
    ScriptingObjectPtr bodyWrapper = GetManagedWrapper(body);
    ScriptingObjectPtr wallWrapper = GetManagedWrapper(wallCollider);
    EXPECT_EQ("1 4", Call("SweepOf", {bodyWrapper}, {2.0f}));
    EXPECT_EQ("True 4.5 True", Call("ColliderRay", {wallWrapper}));

    DestroyObjectWithRules(body, true);
    DestroyObjectWithRules(wallCollider, true);
    // A direction that points nowhere answers before the body is looked at.
    EXPECT_EQ("0", Call("SweepOf", {bodyWrapper}, {0.0f}));
    EXPECT_EQ("NullReferenceException:empty", Call("SweepOf", {bodyWrapper}, {2.0f}));
    EXPECT_EQ("NullReferenceException:empty", Call("ColliderRay", {wallWrapper}));
    EXPECT_EQ("NullReferenceException:empty", Call("ClosestPoint", {wallWrapper}));
}

// Each query's QueryTriggerInteraction form meets a trigger when it collides with triggers and not when
// it ignores them, whatever the project's switch, and only within the reach and on the layers given; the QueryTriggerMode forms keep their meaning, with
// and without the argument (the switch, which is off here), and a literal 0 still compiles as the
// switch's.
TEST_F(QueryScriptTest, TheTriggerInteractionFormsHitTriggersOnlyWhenAskedTo)
{
    GameObject* ahead = BoxAt(5.0f);
    GameObject* aheadOfBody = BoxAt(5.0f);
    TransformOf(*aheadOfBody)->SetPosition(Vector3f(20, 0, 5));
    for (GameObject* trigger : {ahead, aheadOfBody})
        static_cast<Collider*>(trigger->FindComponentOfType(g_ColliderClassRecord))->SetIsTrigger(true);
    GameObject* moving = BoxAt(0.0f, "Rigidbody");
    TransformOf(*moving)->SetPosition(Vector3f(20, 0, 0));
    Rigidbody* body = static_cast<Rigidbody*>(moving->FindComponentOfType(g_RigidbodyClassRecord));
    body->SetUseGravity(false);
    // Reaching 3 the rays, casts and sweeps stop short of the near faces (4.5 ahead of the origin,
    // 4 ahead of the body's front face), where the overlaps and checks reach no farther than their
    // shapes; on layer 8 alone every form but the sweeps, which take no layers, misses the box on
    // layer 0.
    EXPECT_EQ("0000000 000000000000 000000000 00 | 1111111 111111111111 111111111 11 | "
              "0000000 000000000000 111111111 00 | 0000000 000000000000 000000000 11 | 11000",
              Call("TriggerInteractions", {GetManagedWrapper(body)}));
}

TEST_F(QueryScriptTest, GravityReadsBackWhatWasSetRatherThanTheDefault)
{
    const Vector3f sideways(1.0f, -3.0f, 2.0f);
    Physics_CUSTOM_INTERNAL_set_gravity(&sideways);
    EXPECT_EQ(sideways, m_Manager->GetGravity());
    Vector3f read(0.0f, -9.81f, 0.0f);
    Physics_CUSTOM_INTERNAL_get_gravity(&read);
    EXPECT_EQ(sideways, read);
}

TEST_F(QueryScriptTest, SettingsClampIterationsAndReportBadLayersAndOffsets)
{
    LogCapture log;
    EXPECT_EQ("1 255 True", Call("Settings"));
    EXPECT_EQ(1, log.Count("layer numbers must be between 0 and 31"));
    EXPECT_EQ(1, log.Count("The default contact offset must be greater than zero"));
}
} // namespace
