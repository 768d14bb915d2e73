// What scripts receive from 2D physics, on the real managed runtime: the collision argument of the
// collision messages made from reports as each side sees them, query hits turned into managed
// records, and the cache of the managed classes and field offsets behind both.
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Physics2DScriptClasses.h"
#include "Runtime/Physics2D/Physics2DScriptRecords.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Testing/Physics2DScriptCalls.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The readers' own native side: an engine object's name (the object bindings are not part of this
// program).
ScriptingStringPtr NameOfEngineObject(ScriptingObjectPtr wrapper)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    return ScriptingStringNew(native != nullptr ? native->GetName() : "<gone>");
}

// After the script class environment: the readers' assembly and a class registry that maps the 2D
// classes to their managed classes. Both stay until the program ends.
class Physics2DScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/Physics2D/Physics2DScripts.dll";
        ASSERT_NE(nullptr, runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str()));
        RegisterInternalCall("ZanthTests.Physics2DRecords::NameOf", reinterpret_cast<const void*>(&NameOfEngineObject));
        ScriptClassRegistry* registry = ScriptClassTestSupport::NewTestScriptClassRegistry();
        ASSERT_NE(nullptr, registry);
        SetupCommonScriptingClasses(registry->m_CommonClasses);
        RebuildScriptClassTables(*registry);
    }
};

ZANTH_TEST_ENVIRONMENT(Physics2DScriptEnvironment);

// A reader of the tests' assembly given one managed object; its text.
std::string DescribeWith(const char* method, ScriptingObjectPtr argument)
{
    return CallPhysics2DScript("Physics2DRecords", method, {argument});
}

// Puts a cache entry back however the test ends.
class ClassSlotOverride
{
public:
    ClassSlotOverride(ScriptingClassPtr& slot, ScriptingClassPtr value) : m_Slot(slot), m_Saved(slot) { slot = value; }
    ~ClassSlotOverride() { m_Slot = m_Saved; }
    ClassSlotOverride(const ClassSlotOverride&) = delete;
    ClassSlotOverride& operator=(const ClassSlotOverride&) = delete;

private:
    ScriptingClassPtr& m_Slot;
    ScriptingClassPtr m_Saved;
};
} // namespace

class Physics2DScriptTest : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        m_Mover = MakeAt("Mover", Vector3f(0, 10, 0), "Rigidbody2D", "BoxCollider2D");
        m_Wall = MakeAt("Wall", Vector3f(20, 0, 0), "BoxCollider2D");
        m_Report = ContactReport2D();
        m_Report.rigidbodyA = ComponentOf<Rigidbody2D>(*m_Mover, g_Rigidbody2DClassRecord);
        m_Report.colliderA = ColliderOf(*m_Mover);
        m_Report.colliderB = ColliderOf(*m_Wall);
        m_Report.normal = Vector2f(0.6f, -0.8f);
        m_Report.points[0] = Vector2f(1, 2);
        m_Report.points[1] = Vector2f(3, 4);
        m_Report.relativeVelocity = Vector2f(5, -6);
        m_Report.pointCount = 2;
        m_Report.enabled = 1;
    }

    static Collider2D* ColliderOf(GameObject& gameObject)
    {
        return static_cast<Collider2D*>(gameObject.FindComponentOfType(g_Collider2DClassRecord));
    }

    GameObject* m_Mover = nullptr;
    GameObject* m_Wall = nullptr;
    ContactReport2D m_Report;
};

// Reports as each side receives them: the other side's body (null without one) and collider, the
// normal and velocity negated for side A alone, the points alike for both sides, the colliders of
// each point swapped, and an array even without points.
TEST_F(Physics2DScriptTest, ACollisionShowsTheReportFromTheReceivingSide)
{
    struct Case
    {
        uint8_t perspective;
        int32_t pointCount;
        uint8_t enabled;
        const char* expected;
    };
    const Case cases[] = {
        {1, 2, 1,
         "collider=Wall rigidbody=null velocity=(-5 6) enabled=True contacts=2 [(1 2) (-0.6 0.8) Wall Mover] "
         "[(3 4) (-0.6 0.8) Wall Mover]"},
        {0, 2, 1,
         "collider=Mover rigidbody=Mover velocity=(5 -6) enabled=True contacts=2 [(1 2) (0.6 -0.8) Mover Wall] "
         "[(3 4) (0.6 -0.8) Mover Wall]"},
        {0, 1, 0, "collider=Mover rigidbody=Mover velocity=(5 -6) enabled=False contacts=1 [(1 2) (0.6 -0.8) Mover Wall]"},
        {1, 0, 1, "collider=Wall rigidbody=null velocity=(-5 6) enabled=True contacts=0"},
    };
    for (const Case& c : cases)
    {
        m_Report.perspective = c.perspective;
        m_Report.pointCount = c.pointCount;
        m_Report.enabled = c.enabled;
        ScriptingObjectPtr collision = m_Manager->CreateCollision2DObject(m_Report);
        ASSERT_NE(nullptr, collision);
        EXPECT_EQ(c.expected, DescribeWith("Describe", collision));
        // A new object each time: nothing is shared between receivers.
        EXPECT_NE(collision, m_Manager->CreateCollision2DObject(m_Report));
    }
}

// Without the managed Collision2D there is no argument; without ContactPoint2D the collision comes
// without points; without RaycastHit2D no hit array is made. Restored, the records come back.
TEST_F(Physics2DScriptTest, MissingManagedClassesGiveNullRecordsAndNothingWorse)
{
    Physics2DScriptClasses* classes = GetPhysics2DScriptClasses();
    ASSERT_NE(nullptr, classes);
    {
        ClassSlotOverride missing(classes->collision2D, nullptr);
        EXPECT_EQ(nullptr, m_Manager->CreateCollision2DObject(m_Report));
    }
    {
        ClassSlotOverride missing(classes->contactPoint2D, nullptr);
        EXPECT_EQ("collider=Mover rigidbody=Mover velocity=(5 -6) enabled=True contacts=null",
                  DescribeWith("Describe", m_Manager->CreateCollision2DObject(m_Report)));
    }
    RaycastHit2D hit = {};
    {
        ClassSlotOverride missing(classes->raycastHit2D, nullptr);
        EXPECT_EQ(nullptr, ConvertRaycastHits2D(&hit, 1));
    }
    EXPECT_NE(std::string::npos, DescribeWith("Describe", m_Manager->CreateCollision2DObject(m_Report)).find(" contacts=2 ["));
    EXPECT_NE(nullptr, ConvertRaycastHits2D(&hit, 1));
}

// Query hits handed to scripts: the records copied whole with each collider as its wrapper, null
// staying null; one record turned in place gives back what it stored.
TEST_F(Physics2DScriptTest, HitsReachScriptsWithTheirCollidersAsManagedObjects)
{
    Collider2D* collider = ColliderOf(*m_Wall);
    RaycastHit2D hits[2] = {};
    hits[0] = RaycastHit2D{Vector2f(1, 2), Vector2f(1, 2), Vector2f(0, 1), 3.0f, 0.25f, collider};
    hits[1] = RaycastHit2D{Vector2f(-1, 0.5f), Vector2f(-2, 0.5f), Vector2f(1, 0), 7.5f, 1.0f, nullptr};
    ScriptingArrayPtr array = ConvertRaycastHits2D(hits, 2);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ("2 [(1 2) (1 2) (0 1) 3 0.25 Wall] [(-1 0.5) (-2 0.5) (1 0) 7.5 1 null]", DescribeWith("DescribeHits", array));
    // The native records are left as they were.
    EXPECT_EQ(collider, hits[0].collider);

    ScriptingObjectPtr wrapper = GetManagedWrapper(collider);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(wrapper, RaycastHit2DToManaged(&hits[0]));
    ScriptingObjectPtr stored = nullptr;
    memcpy(&stored, &hits[0].collider, sizeof(stored));
    EXPECT_EQ(wrapper, stored);
    EXPECT_EQ(nullptr, RaycastHit2DToManaged(&hits[1]));
    EXPECT_EQ(nullptr, hits[1].collider);
}

// The cache: the same one until it is freed; built again, it looks its entries up anew (the query
// methods of the engine assembly among them, silently) and is not registered with the domain a
// second time.
TEST_F(Physics2DScriptTest, TheClassCacheIsBuiltOnceAndFindsTheRecordsAndTheirFields)
{
    Physics2DScriptClasses* first = GetPhysics2DScriptClasses();
    ASSERT_NE(nullptr, first);
    const int registered = GetScriptingInitCallbackCount();
    EXPECT_EQ(first, GetPhysics2DScriptClasses());
    EXPECT_EQ(registered, GetScriptingInitCallbackCount());

    FreePhysics2DScriptClasses();
    LogCapture log;
    BuildPhysics2DScriptClasses();
    Physics2DScriptClasses* rebuilt = GetPhysics2DScriptClasses();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(registered, GetScriptingInitCallbackCount());
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_EQ(LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "Collision2D"), rebuilt->collision2D);
    EXPECT_NE(nullptr, rebuilt->contactPoint2D);
    EXPECT_NE(nullptr, rebuilt->raycastHit2D);
    EXPECT_FALSE(rebuilt->raycast.IsNull());
    EXPECT_FALSE(rebuilt->getRayIntersectionAll.IsNull());

    // Every field native code writes is found, inside its record, and the value records' sizes fit
    // their fields: a renamed or reordered managed field shows here first.
    const Physics2DManagedLayout& layout = rebuilt->layout;
    const int32_t reference = static_cast<int32_t>(sizeof(void*));
    for (int32_t offset : {layout.collisionRigidbody, layout.collisionCollider, layout.collisionContacts,
                           layout.collisionRelativeVelocity, layout.collisionEnabled})
    {
        EXPECT_GE(offset, static_cast<int32_t>(GetScriptingObjectLayout().headerSize));
    }
    EXPECT_EQ(16 + 2 * reference, layout.contactPointSize);
    EXPECT_EQ((std::vector<int32_t>{0, 8, 16, 16 + reference}),
              (std::vector<int32_t>{layout.contactPoint, layout.contactNormal, layout.contactCollider,
                                    layout.contactOtherCollider}));
    EXPECT_EQ(32 + reference, layout.raycastHitSize);
    EXPECT_EQ((std::vector<int32_t>{0, 8, 16, 24, 28, 32}),
              (std::vector<int32_t>{layout.hitCentroid, layout.hitPoint, layout.hitNormal, layout.hitDistance,
                                    layout.hitFraction, layout.hitCollider}));
}
