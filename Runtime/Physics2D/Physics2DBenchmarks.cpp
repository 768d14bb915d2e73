// The module's fixed step of 1,000 boxes (Rigidbody2D and BoxCollider2D on game objects) settling
// on a ground box for 200 steps through PhysicsManager2D::Simulate, with its depth-ordered pose
// write-back into the transforms, beside b2World::Step on an identical world followed by a loop
// that copies each awake body's pose into an array (goal: within 1.15 times).
// Also the contact table beside std::unordered_map, the polygon decomposition beside plain triangles,
// and the joint break check over 1,000 listed hinges beside a loop reading the same solver joints'
// reaction force and torque against the same limits (goal: within 1.2 times).
// And the area effector's step over 1,000 bodies touching it with two colliders each beside a loop
// that sorts a copy of the same records by body and computes and adds the same force and drags to
// each body's fields (goal: within 1.3 times).

// goal BM_PhysicsManager2DSimulate_SettlingBoxes <= 1.15 x BM_b2WorldStep_SettlingBoxes
// goal BM_ContactTable_InsertFindErase <= 1.5 x BM_StdUnorderedMap_InsertFindErase
// goal BM_PolygonCollider2DDecompose_Circle100 <= 1.5 x BM_Tess2Triangles_Circle100
// goal BM_PhysicsManager2DCheckJointBreaks_1000 <= 1.2 x BM_b2JointReactions_1000
// goal BM_AreaEffector2DUpdateForces_1000Bodies <= 1.3 x BM_SortedRecordsForceAndDrag_1000Bodies

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Platform/Tess2/Tess2.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"
#include "Runtime/Physics2D/Joints/HingeJoint2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace Physics2DBench
{
constexpr int kFallingBoxes = 1000;
constexpr int kColumns = 50;
constexpr int kSteps = 200;
constexpr float kStep = 0.02f;

// Twenty rows of fifty unit boxes, a little apart, above a ground box 100 wide.
Vector2f FallingBoxPosition(int i)
{
    return Vector2f(-27.5f + 1.1f * static_cast<float>(i % kColumns), 1.0f + 1.1f * static_cast<float>(i / kColumns));
}

// The object model with the module's classes, a reset Physics2DSettings in its slot and the module
// state, made once per program.
void StartPhysics2DOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    Transform::InstallClassHooks();
    RegisterCoreClasses();
    RegisterPhysics2DClasses(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Transform::InitializeClass();
    Collider2D::InitializeClass();
    Rigidbody2D::InitializeClass();
    table.ResolveHandlers();
    CreatePhysicsManager2D();
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        Object::CreateByFactory(&g_Physics2DSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    settings->ResetToDefaults();
    SetGlobalManager(kPhysics2DSettingsSlot, settings);
    Physics2DSettings::InitializeClass();
}

GameObject* MakeBox(const Vector2f& position, const Vector2f& size, bool body)
{
    // Placed first, so that the body is made where the box stands.
    GameObject* gameObject = CreateGameObjectWithComponents("Box", "Transform", nullptr);
    static_cast<Transform*>(gameObject->GetTransformComponent())->SetPosition(Vector3f(position.x, position.y, 0.0f));
    if (body)
        AddComponentByName(*gameObject, "Rigidbody2D", nullptr);
    AddComponentByName(*gameObject, "BoxCollider2D", nullptr);
    static_cast<BoxCollider2D*>(gameObject->FindComponentOfType(g_BoxCollider2DClassRecord))->SetSize(size);
    return gameObject;
}

void BM_PhysicsManager2DSimulate_SettlingBoxes(benchmark::State& state)
{
    StartPhysics2DOnce();
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // The step is timed on its own scene: colliders that another row of the program left in the
    // module's world would be stepped with it.
    const int32_t leftOver = GetPhysics2DWorld()->GetContactManager().m_broadPhase.GetProxyCount();
    if (leftOver != 0)
    {
        state.SkipWithError(("the module's world holds " + std::to_string(leftOver) +
                             " colliders that an earlier row left").c_str());
        return;
    }
    int awake = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> objects;
        objects.push_back(MakeBox(Vector2f(0.0f, -0.5f), Vector2f(100.0f, 1.0f), false));
        for (int i = 0; i < kFallingBoxes; ++i)
            objects.push_back(MakeBox(FallingBoxPosition(i), Vector2f(1.0f, 1.0f), true));
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            manager->SimulateStep(kStep);
        state.PauseTiming();
        awake = 0;
        for (b2Body* body = GetPhysics2DWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
            awake += body->IsAwake() ? 1 : 0;
        benchmark::DoNotOptimize(static_cast<Transform*>(objects.back()->GetTransformComponent())->GetPosition());
        for (GameObject* gameObject : objects)
            DestroyObjectWithRules(gameObject, true);
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
}
BENCHMARK(BM_PhysicsManager2DSimulate_SettlingBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

struct CopiedPose
{
    float x, y, angle;
};

// The same world straight on the solver: the bodies as the components make them, the same fixtures,
// and a copy of every awake body's pose after each step.
void BM_b2WorldStep_SettlingBoxes(benchmark::State& state)
{
    StartPhysics2DOnce();
    std::vector<CopiedPose> poses(kFallingBoxes + 1);
    int awake = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        b2World world(b2Vec2(0.0f, -9.81f));
        b2PolygonShape box;
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        box.SetAsBox(50.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
        box.m_radius = b2GetSkinRadius();
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.friction = 0.4f;
        fixture.density = 1.0f;
        ground->CreateFixture(&fixture, true);
        for (int i = 0; i < kFallingBoxes; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            const Vector2f position = FallingBoxPosition(i);
            def.position = b2Vec2(position.x, position.y);
            def.angularDamping = 0.05f;
            b2Body* body = world.CreateBody(&def);
            box.SetAsBox(0.5f, 0.5f);
            box.m_radius = b2GetSkinRadius();
            body->CreateFixture(&fixture, true);
            body->ResetMassData();
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            world.Step(kStep, 8, 3);
            size_t n = 0;
            for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
            {
                if (!body->IsAwake())
                    continue;
                poses[n++] = {body->GetPosition().x, body->GetPosition().y, body->GetAngle()};
            }
            benchmark::DoNotOptimize(poses.data());
        }
        state.PauseTiming();
        awake = 0;
        for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
            awake += body->IsAwake() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
}
BENCHMARK(BM_b2WorldStep_SettlingBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace Physics2DBench

// The contact table's insert, find and erase of 10,000 collider pairs (every pair of 142 colliders)
// beside std::unordered_map with the same pair hash (goal: within 1x).
namespace Physics2DBench
{
constexpr int kPairColliders = 142;
constexpr int kTablePairs = 10000;

// The colliders live only as long as the row: the module's world is shared by every row of the
// program, and the step rows time their own scene in it.
struct TableColliders
{
    std::vector<GameObject*> objects;
    std::vector<Collider2DPair> pairs;

    TableColliders()
    {
        StartPhysics2DOnce();
        std::vector<const Collider2D*> colliders;
        for (int i = 0; i < kPairColliders; ++i)
        {
            GameObject* box = MakeBox(Vector2f(3.0f * static_cast<float>(i), 50.0f), Vector2f(1.0f, 1.0f), false);
            objects.push_back(box);
            colliders.push_back(static_cast<Collider2D*>(box->FindComponentOfType(g_BoxCollider2DClassRecord)));
        }
        for (int a = 0; a < kPairColliders && static_cast<int>(pairs.size()) < kTablePairs; ++a)
        {
            for (int b = a + 1; b < kPairColliders && static_cast<int>(pairs.size()) < kTablePairs; ++b)
                pairs.push_back(MakeCollider2DPair(*colliders[a], *colliders[b]));
        }
    }
    ~TableColliders()
    {
        for (GameObject* gameObject : objects)
            DestroyObjectWithRules(gameObject, true);
    }
    TableColliders(const TableColliders&) = delete;
    TableColliders& operator=(const TableColliders&) = delete;
};

void BM_ContactTable_InsertFindErase(benchmark::State& state)
{
    const TableColliders colliders;
    const std::vector<Collider2DPair>& pairs = colliders.pairs;
    ContactReport2D report{};
    for (auto _ : state)
    {
        ContactTracker2D::Table table(EmptyCollider2DPair(), DeletedCollider2DPair(), kMemSTL, 32);
        for (const Collider2DPair& pair : pairs)
            table.insert(pair, report);
        int found = 0;
        for (const Collider2DPair& pair : pairs)
            found += table.find(pair) != table.end() ? 1 : 0;
        for (const Collider2DPair& pair : pairs)
            table.erase(pair);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ContactTable_InsertFindErase)->Unit(benchmark::kMicrosecond);

void BM_StdUnorderedMap_InsertFindErase(benchmark::State& state)
{
    const TableColliders colliders;
    const std::vector<Collider2DPair>& pairs = colliders.pairs;
    ContactReport2D report{};
    for (auto _ : state)
    {
        std::unordered_map<Collider2DPair, ContactReport2D, Collider2DPairHash> table;
        for (const Collider2DPair& pair : pairs)
            table.emplace(pair, report);
        int found = 0;
        for (const Collider2DPair& pair : pairs)
            found += table.find(pair) != table.end() ? 1 : 0;
        for (const Collider2DPair& pair : pairs)
            table.erase(pair);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_StdUnorderedMap_InsertFindErase)->Unit(benchmark::kMicrosecond);
} // namespace Physics2DBench

// Decomposing a 100-point circle into the polygon collider's convex pieces (tessellation under the
// odd rule, merging into pieces of up to 8 vertices, welding and the solver's checks) beside the
// tessellator cutting the same contour into triangles alone (goal: within 2x).
namespace Physics2DBench
{
std::vector<Vector2f> HundredPointCircle()
{
    std::vector<Vector2f> circle;
    for (int i = 0; i < 100; ++i)
    {
        const float angle = 6.2831853f * static_cast<float>(i) / 100.0f;
        circle.push_back(Vector2f(2.0f * cosf(angle), 2.0f * sinf(angle)));
    }
    return circle;
}

void BM_PolygonCollider2DDecompose_Circle100(benchmark::State& state)
{
    StartPhysics2DOnce();
    GameObject* gameObject = CreateGameObjectWithComponents("Circle", "Transform", "PolygonCollider2D", nullptr);
    PolygonCollider2D* collider =
        static_cast<PolygonCollider2D*>(gameObject->FindComponentOfType(g_PolygonCollider2DClassRecord));
    const std::vector<Vector2f> circle = HundredPointCircle();
    collider->GetPolygon2D().SetPoints(circle.data(), static_cast<uint32_t>(circle.size()));
    Matrix4x4f identity;
    identity.MakeIdentity();
    size_t pieces = 0;
    for (auto _ : state)
    {
        std::vector<b2PolygonShape> shapes;
        collider->Decompose(identity, shapes);
        pieces = shapes.size();
        benchmark::DoNotOptimize(shapes.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    DestroyObjectWithRules(gameObject, true);
}
BENCHMARK(BM_PolygonCollider2DDecompose_Circle100)->Unit(benchmark::kMicrosecond);

void BM_Tess2Triangles_Circle100(benchmark::State& state)
{
    const std::vector<Vector2f> circle = HundredPointCircle();
    int triangles = 0;
    for (auto _ : state)
    {
        TessTesselator* tess = tessNewTess(nullptr);
        tessAddContour(tess, 2, circle.data(), static_cast<int>(sizeof(Vector2f)), static_cast<int>(circle.size()));
        tessTesselate(tess, TESS_WINDING_ODD, TESS_POLYGONS, 3, 2, nullptr);
        triangles = tessGetElementCount(tess);
        benchmark::DoNotOptimize(tessGetElements(tess));
        tessDeleteTess(tess);
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_Tess2Triangles_Circle100)->Unit(benchmark::kMicrosecond);

// ---- Joint break check ------------------------------------------------------------------------------

constexpr int kListedJoints = 1000;

// A thousand boxes hinged to the ground where they stand, each listed with limits no step passes,
// stepped once so that every joint has reactions to read.
struct ListedHinges
{
    std::vector<GameObject*> objects;
    std::vector<HingeJoint2D*> hinges;

    ListedHinges()
    {
        StartPhysics2DOnce();
        for (int i = 0; i < kListedJoints; ++i)
        {
            GameObject* box = MakeBox(FallingBoxPosition(i), Vector2f(1.0f, 1.0f), true);
            HingeJoint2D* hinge = static_cast<HingeJoint2D*>(AddComponentByName(*box, "HingeJoint2D", nullptr));
            hinge->SetBreakForce(1e30f);
            hinge->SetBreakTorque(1e30f);
            objects.push_back(box);
            hinges.push_back(hinge);
        }
        GetPhysicsManager2D()->SimulateStep(kStep);
    }
    ~ListedHinges()
    {
        for (GameObject* gameObject : objects)
            DestroyObjectWithRules(gameObject, true);
    }
};

void BM_PhysicsManager2DCheckJointBreaks_1000(benchmark::State& state)
{
    ListedHinges fixture;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    for (auto _ : state)
        manager->CheckJointBreaks(kStep);
    state.counters["joints"] = static_cast<double>(fixture.hinges.size());
}
BENCHMARK(BM_PhysicsManager2DCheckJointBreaks_1000)->Unit(benchmark::kMicrosecond);

void BM_b2JointReactions_1000(benchmark::State& state)
{
    ListedHinges fixture;
    std::vector<b2Joint*> joints;
    for (HingeJoint2D* hinge : fixture.hinges)
        joints.push_back(hinge->GetSolverJoint());
    const float inverse = 1.0f / kStep;
    const float limit = 1e30f;
    for (auto _ : state)
    {
        int broken = 0;
        for (b2Joint* joint : joints)
        {
            const b2Vec2 force = joint->GetReactionForce(inverse);
            if (sqrtf(force.x * force.x + force.y * force.y) > limit || joint->GetReactionTorque(inverse) > limit)
                ++broken;
        }
        benchmark::DoNotOptimize(broken);
    }
}
BENCHMARK(BM_b2JointReactions_1000)->Unit(benchmark::kMicrosecond);
} // namespace Physics2DBench

// ---- Area effector step -------------------------------------------------------------------------------

namespace Physics2DBench
{
constexpr int kAreaBodies = 1000;

// A thousand bodies with two unit boxes each inside one trigger area of magnitude 10 with drags,
// stepped once so that the area holds its 2,000 records.
struct AreaWithBodies
{
    std::vector<GameObject*> objects;
    AreaEffector2D* area = nullptr;

    AreaWithBodies()
    {
        StartPhysics2DOnce();
        GameObject* water = MakeBox(Vector2f(0.0f, 12.0f), Vector2f(120.0f, 40.0f), false);
        Collider2D* collider = static_cast<Collider2D*>(water->FindComponentOfType(g_Collider2DClassRecord));
        collider->SetIsTrigger(true);
        collider->SetUsedByEffector(true);
        area = static_cast<AreaEffector2D*>(AddComponentByName(*water, "AreaEffector2D", nullptr));
        area->SetForceVariation(1.0f);
        area->SetDrag(0.5f);
        area->SetAngularDrag(0.5f);
        objects.push_back(water);
        for (int i = 0; i < kAreaBodies; ++i)
        {
            GameObject* box = MakeBox(FallingBoxPosition(i), Vector2f(0.5f, 0.5f), true);
            BoxCollider2D* second = static_cast<BoxCollider2D*>(AddComponentByName(*box, "BoxCollider2D", nullptr));
            second->SetSize(Vector2f(0.5f, 0.5f));
            second->SetOffset(Vector2f(0.0f, 0.5f));
            objects.push_back(box);
        }
        GetPhysicsManager2D()->SimulateStep(kStep);
    }
    ~AreaWithBodies()
    {
        for (GameObject* gameObject : objects)
            DestroyObjectWithRules(gameObject, true);
    }
};

void BM_AreaEffector2DUpdateForces_1000Bodies(benchmark::State& state)
{
    AreaWithBodies fixture;
    for (auto _ : state)
        fixture.area->UpdateForces(kStep);
    state.counters["records"] = static_cast<double>(fixture.area->GetContacts().size());
}
BENCHMARK(BM_AreaEffector2DUpdateForces_1000Bodies)->Unit(benchmark::kMicrosecond);

void BM_SortedRecordsForceAndDrag_1000Bodies(benchmark::State& state)
{
    AreaWithBodies fixture;
    struct Record
    {
        b2Body* body;
        b2Fixture* fixture;
    };
    std::vector<Record> records;
    for (const EffectorContact& contact : fixture.area->GetContacts())
        records.push_back(Record{contact.otherBody, contact.otherFixture});
    XorshiftRandom random;
    const float drag = 0.5f;
    const float angularDrag = 0.5f;
    for (auto _ : state)
    {
        const float magnitude = 10.0f + random.GetFloat();
        const float angle = 0.0f;
        const b2Vec2 force(magnitude * cosf(angle), magnitude * sinf(angle));
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
            return a.body != b.body ? a.body < b.body : a.fixture < b.fixture;
        });
        for (size_t i = 0; i < records.size();)
        {
            b2Body* body = records[i].body;
            while (i < records.size() && records[i].body == body)
                ++i;
            body->m_force += force;
            const float scale = 1.0f / (1.0f + drag * kStep);
            body->m_linearVelocity = b2Vec2(body->m_linearVelocity.x * scale, body->m_linearVelocity.y * scale);
            body->m_angularVelocity *= 1.0f / (1.0f + angularDrag * kStep);
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_SortedRecordsForceAndDrag_1000Bodies)->Unit(benchmark::kMicrosecond);
} // namespace Physics2DBench
