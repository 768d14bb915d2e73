// The capsule controller description check: what the manager refuses before making anything.

#include "Platform/PhysicsKit/KitController.h"
#include "Platform/PhysicsKit/Testing/KitTestCallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Only the material's address is read by the check.
PhysicsKit::KitMaterial* const kSomeMaterial = reinterpret_cast<PhysicsKit::KitMaterial*>(16);

PhysicsKit::KitCapsuleControllerDesc ValidCapsule()
{
    PhysicsKit::KitCapsuleControllerDesc desc;
    desc.material = kSomeMaterial;
    desc.radius = 0.3f;
    desc.height = 1.4f;
    desc.contactOffset = 0.08f;
    desc.stepOffset = 0.3f;
    return desc;
}
} // namespace

TEST(KitControllerTest, TheDescriptionCheckRefusesEachBadFieldAndNonFiniteSizes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<void(PhysicsKit::KitCapsuleControllerDesc&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"unchanged", [](auto&) {}, true},
        {"step 0", [](auto& d) { d.stepOffset = 0.0f; }, true},
        {"slope 0", [](auto& d) { d.slopeLimit = 0.0f; }, true},
        {"step at full height", [](auto& d) { d.stepOffset = 2.0f; }, true},
        {"box type", [](auto& d) { d.type = PhysicsKit::kControllerShapeBox; }, false},
        {"negative scale coefficient", [](auto& d) { d.scaleCoeff = -0.1f; }, false},
        {"volume growth below 1", [](auto& d) { d.volumeGrowth = 0.9f; }, false},
        {"negative density", [](auto& d) { d.density = -1.0f; }, false},
        {"negative slope", [](auto& d) { d.slopeLimit = -0.1f; }, false},
        {"negative step", [](auto& d) { d.stepOffset = -0.1f; }, false},
        {"zero contact offset", [](auto& d) { d.contactOffset = 0.0f; }, false},
        {"no material", [](auto& d) { d.material = nullptr; }, false},
        {"zero radius", [](auto& d) { d.radius = 0.0f; }, false},
        {"zero height", [](auto& d) { d.height = 0.0f; }, false},
        {"step above full height", [](auto& d) { d.stepOffset = 2.01f; }, false},
        {"NaN radius", [=](auto& d) { d.radius = nan; }, false},
        {"infinite radius", [=](auto& d) { d.radius = inf; }, false},
        {"infinite height", [=](auto& d) { d.height = inf; }, false},
        {"NaN slope", [=](auto& d) { d.slopeLimit = nan; }, false},
        {"NaN step", [=](auto& d) { d.stepOffset = nan; }, false},
        {"infinite contact offset", [=](auto& d) { d.contactOffset = inf; }, false},
        {"NaN position", [](auto& d) { d.position[1] = std::nan(""); }, false},
    };
    for (const Case& c : cases)
    {
        PhysicsKit::KitCapsuleControllerDesc desc = ValidCapsule();
        c.change(desc);
        EXPECT_EQ(c.valid, desc.isValid()) << c.what;
    }
}

// ---- The controller on the real kit ------------------------------------------------------------

using namespace PhysicsKit;

namespace ControllerMoveTesting
{
class ControllerErrors final : public ErrorCallback
{
public:
    void reportError(int code, const char*, const char*, int) override { m_Codes.push_back(code); }
    std::vector<int> m_Codes;
};

struct RecordedHit
{
    KitShape* shape;
    KitController* other;
    Vector3f point;
    Vector3f normal;
};

class RecordingHitReport final : public KitUserControllerHitReport
{
public:
    void onShapeHit(const KitControllerShapeHit& hit) override
    {
        m_Hits.push_back({hit.shape, nullptr, Point(hit), hit.worldNormal});
    }
    void onControllerHit(const KitControllersHit& hit) override
    {
        m_Hits.push_back({nullptr, hit.other, Point(hit), hit.worldNormal});
    }
    static Vector3f Point(const KitControllerHit& hit)
    {
        return Vector3f(static_cast<float>(hit.worldPos[0]), static_cast<float>(hit.worldPos[1]),
                        static_cast<float>(hit.worldPos[2]));
    }
    int Count(const KitShape* shape) const
    {
        return static_cast<int>(std::count_if(m_Hits.begin(), m_Hits.end(),
                                              [=](const RecordedHit& h) { return h.shape == shape; }));
    }
    std::vector<RecordedHit> m_Hits;
};

// Lets every candidate through except the shapes it names, and counts whom it was asked about.
class RefusingPreFilter final : public QueryFilterCallback
{
public:
    KitQueryHitType preFilter(const KitFilterData&, const KitShape* shape, const KitRigidActor*, uint16_t&) override
    {
        m_Asked.push_back(shape);
        return std::find(m_Refused.begin(), m_Refused.end(), shape) != m_Refused.end() ? kHitNone : kHitBlock;
    }
    KitQueryHitType postFilter(const KitFilterData&, const KitQueryHit&) override { return kHitBlock; }
    std::vector<const KitShape*> m_Refused;
    std::vector<const KitShape*> m_Asked;
};

class FixedControllerFilter final : public KitControllerFilterCallback
{
public:
    explicit FixedControllerFilter(bool collide) : m_Collide(collide) {}
    bool filter(const KitController&, const KitController&) override
    {
        ++m_Calls;
        return m_Collide;
    }
    bool m_Collide;
    int m_Calls = 0;
};

} // namespace ControllerMoveTesting

using namespace ControllerMoveTesting;

// Radius 0.3, full height 2, skin 0.08, step 0.3, slope limit 45 degrees: standing on the ground
// (top at y 0) its centre rests at 0.08 + 1 = 1.08.
constexpr float kControllerStandingY = 1.08f;

class KitControllerMoveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Sdk = CreateSdk(kKitVersion, KitTolerancesScale(), m_Allocator, m_Errors);
        ASSERT_NE(nullptr, m_Sdk);
        m_Material = m_Sdk->createMaterial(0.5f, 0.5f, 0.0f);
        KitSceneDesc desc(m_Sdk->getTolerancesScale());
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        desc.filterShader = &PhysicsKitTesting::SolidPairs;
        desc.cpuDispatcher = &m_Dispatcher;
        m_Scene = m_Sdk->createScene(desc);
        ASSERT_NE(nullptr, m_Scene);
        m_Manager = KitCreateControllerManager(*m_Scene);
        ASSERT_NE(nullptr, m_Manager);
        m_Ground = AddBox(Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 0.5f, 20.0f));
    }
    void TearDown() override
    {
        m_Manager->release();
        m_Sdk->release();
        EXPECT_EQ(0, m_Allocator.m_Blocks);
    }

    KitShape* AddBox(const Vector3f& centre, const Vector3f& half,
                     const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), uint8_t flags = 0)
    {
        KitRigidStatic* actor = m_Sdk->createRigidStatic(KitPose(centre, rotation));
        KitShape* shape = actor->createShape(KitBoxGeometry(half), *m_Material,
                                             flags != 0 ? flags : kShapeSimulation | kShapeSceneQuery);
        m_Scene->addActor(*actor);
        return shape;
    }

    KitController* MakeController(float x, float z = 0.0f, float y = kControllerStandingY + 0.01f)
    {
        KitCapsuleControllerDesc desc;
        desc.position[0] = x;
        desc.position[1] = y;
        desc.position[2] = z;
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.contactOffset = 0.08f;
        desc.stepOffset = 0.3f;
        desc.slopeLimit = std::cos(45.0f * 3.1415927f / 180.0f);
        desc.material = m_Material;
        desc.reportCallback = &m_Report;
        desc.climbingMode = kClimbingConstrained;
        KitController* controller = m_Manager->createController(desc);
        EXPECT_NE(nullptr, controller);
        return controller;
    }

    uint8_t Move(KitController& controller, const Vector3f& disp)
    {
        controller.invalidateCache();
        return controller.move(disp, 0.001f, 1.0f / 60.0f, m_Filters);
    }

    static Vector3f Position(const KitController& controller)
    {
        double p[3];
        controller.getPosition(p);
        return Vector3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    }

    PhysicsKitTesting::CountingAllocator m_Allocator;
    ControllerErrors m_Errors;
    PhysicsKitTesting::InlineDispatcher m_Dispatcher;
    KitSdk* m_Sdk = nullptr;
    KitMaterial* m_Material = nullptr;
    KitScene* m_Scene = nullptr;
    KitControllerManager* m_Manager = nullptr;
    KitShape* m_Ground = nullptr;
    RecordingHitReport m_Report;
    KitControllerFilters m_Filters;
};

TEST_F(KitControllerMoveTest, AWallStopsTheCapsuleAtItsSkinAndEachTouchedShapeIsReportedOnce)
{
    KitShape* wall = AddBox(Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 2.0f));
    KitController& controller = *MakeController(0.0f);
    EXPECT_EQ(kControllerCollisionDown, Move(controller, Vector3f(0.0f, -0.05f, 0.0f)));
    EXPECT_NEAR(kControllerStandingY, Position(controller).y, 0.005f);
    m_Report.m_Hits.clear();

    const uint8_t flags = Move(controller, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE((flags & kControllerCollisionSides) != 0) << int(flags);
    EXPECT_FALSE((flags & kControllerCollisionUp) != 0);
    EXPECT_NEAR(0.12f, Position(controller).x, 0.01f);
    EXPECT_NEAR(kControllerStandingY, Position(controller).y, 0.005f);
    // The ground (down pass) and the wall (side pass), each once however often the pass slid.
    EXPECT_EQ(1, m_Report.Count(wall));
    EXPECT_EQ(1, m_Report.Count(m_Ground));
    for (const RecordedHit& hit : m_Report.m_Hits)
        if (hit.shape == wall)
        {
            EXPECT_NEAR(-1.0f, hit.normal.x, 1e-3f);
            EXPECT_NEAR(0.5f, hit.point.x, 0.01f);
        }

    // In the air beside a tall wall the move touches the sides alone. The wall is met on the
    // capsule's side, level with its straight part, straight ahead of its axis: every coordinate of
    // the reported point is the wall's.
    KitShape* tall = AddBox(Vector3f(1.0f, 10.0f, 5.0f), Vector3f(0.5f, 3.0f, 2.0f));
    KitController& flying = *MakeController(0.0f, 5.0f, 10.0f);
    m_Report.m_Hits.clear();
    EXPECT_EQ(kControllerCollisionSides, Move(flying, Vector3f(1.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(0.12f, Position(flying).x, 0.01f);
    EXPECT_NEAR(10.0f, Position(flying).y, 1e-4f);
    ASSERT_EQ(1u, m_Report.m_Hits.size());
    EXPECT_EQ(tall, m_Report.m_Hits[0].shape);
    EXPECT_NEAR(0.5f, m_Report.m_Hits[0].point.x, 0.01f);
    EXPECT_NEAR(10.0f, m_Report.m_Hits[0].point.y, 0.7f + 1e-3f);
    EXPECT_NEAR(5.0f, m_Report.m_Hits[0].point.z, 1e-3f);

    // A diagonal move slides along the wall instead of stopping.
    Move(controller, Vector3f(0.5f, 0.0f, 0.5f));
    EXPECT_NEAR(0.12f, Position(controller).x, 0.01f);
    EXPECT_NEAR(0.5f, Position(controller).z, 0.02f);
}

TEST_F(KitControllerMoveTest, StepsUpToTheStepOffsetAreClimbedAndHigherOnesBlock)
{
    struct Case
    {
        float height;
        bool climbed;
    };
    for (const Case c : {Case{0.25f, true}, Case{0.35f, false}})
    {
        KitShape* step = AddBox(Vector3f(2.5f, 0.5f * c.height, 0.0f), Vector3f(2.0f, 0.5f * c.height, 2.0f));
        KitController& controller = *MakeController(0.0f);
        Move(controller, Vector3f(0.0f, -0.05f, 0.0f));
        for (int i = 0; i < 2; ++i)
            Move(controller, Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f at = Position(controller);
        if (c.climbed)
        {
            EXPECT_NEAR(2.0f, at.x, 0.01f) << c.height;
            EXPECT_NEAR(kControllerStandingY + c.height, at.y, 0.01f) << c.height;
        }
        else
        {
            EXPECT_NEAR(0.12f, at.x, 0.01f) << c.height;
            EXPECT_NEAR(kControllerStandingY, at.y, 0.01f) << c.height;
        }
        controller.release();
        step->getActor()->release();
    }
}

TEST_F(KitControllerMoveTest, RampsWithinTheSlopeLimitAreWalkedAndSteeperOnesAreNot)
{
    struct Case
    {
        float degrees;
        bool walked;
    };
    for (const Case c : {Case{40.0f, true}, Case{50.0f, false}})
    {
        const float angle = c.degrees * 3.1415927f / 180.0f;
        const Quaternionf rotation(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
        // The slab's top face meets the ground at x = 1.
        const Vector3f corner(-3.0f * std::cos(angle) - 0.5f * -std::sin(angle),
                              -3.0f * std::sin(angle) + 0.5f * std::cos(angle), 0.0f);
        KitShape* ramp = AddBox(Vector3f(1.0f - corner.x, -corner.y, 0.0f), Vector3f(3.0f, 0.5f, 2.0f), rotation);
        KitController& controller = *MakeController(0.0f);
        Move(controller, Vector3f(0.0f, -0.05f, 0.0f));
        for (int i = 0; i < 40; ++i)
            Move(controller, Vector3f(0.05f, -0.01f, 0.0f));
        const Vector3f at = Position(controller);
        if (c.walked)
        {
            EXPECT_GT(at.x, 1.8f) << c.degrees;
            EXPECT_GT(at.y, kControllerStandingY + 0.5f) << c.degrees;
        }
        else
        {
            EXPECT_LT(at.x, 1.0f) << c.degrees;
            EXPECT_LT(at.y, kControllerStandingY + 0.2f) << c.degrees;
        }
        controller.release();
        ramp->getActor()->release();
    }
}

TEST_F(KitControllerMoveTest, ACeilingGivesTheUpFlagAndStopsTheRise)
{
    KitShape* ceiling = AddBox(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(2.0f, 0.5f, 2.0f));
    KitController& controller = *MakeController(0.0f);
    Move(controller, Vector3f(0.0f, -0.05f, 0.0f));
    EXPECT_EQ(kControllerCollisionUp, Move(controller, Vector3f(0.0f, 1.0f, 0.0f)));
    EXPECT_NEAR(2.5f - 0.08f - 1.0f, Position(controller).y, 0.01f);
    EXPECT_EQ(1, m_Report.Count(ceiling));
}

TEST_F(KitControllerMoveTest, ThePreFilterIsAskedPerCandidateAndWhatItRefusesOrATriggerIsPassedThrough)
{
    KitShape* refused = AddBox(Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.2f, 1.0f, 2.0f));
    KitShape* trigger = AddBox(Vector3f(2.0f, 1.0f, 0.0f), Vector3f(0.2f, 1.0f, 2.0f), Quaternionf(0, 0, 0, 1),
                               kShapeTrigger);
    KitShape* wall = AddBox(Vector3f(3.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 2.0f));
    RefusingPreFilter filter;
    filter.m_Refused.push_back(refused);
    KitFilterData data;
    data.word0 = 3;
    m_Filters.filterData = &data;
    m_Filters.filterCallback = &filter;
    m_Filters.filterFlags = kQueryStatic | kQueryDynamic | kQueryPreFilter;
    KitController& controller = *MakeController(0.0f);
    Move(controller, Vector3f(0.0f, -0.05f, 0.0f));
    filter.m_Asked.clear();
    m_Report.m_Hits.clear();

    EXPECT_TRUE((Move(controller, Vector3f(4.0f, 0.0f, 0.0f)) & kControllerCollisionSides) != 0);
    EXPECT_NEAR(3.0f - 0.38f, Position(controller).x, 0.01f);
    EXPECT_EQ(1, std::count(filter.m_Asked.begin(), filter.m_Asked.end(), refused));
    EXPECT_EQ(1, std::count(filter.m_Asked.begin(), filter.m_Asked.end(), wall));
    // Triggers are never candidates, so the filter is not asked about them.
    EXPECT_EQ(0, std::count(filter.m_Asked.begin(), filter.m_Asked.end(), trigger));
    EXPECT_EQ(0, m_Report.Count(refused));
    EXPECT_EQ(0, m_Report.Count(trigger));
    EXPECT_EQ(1, m_Report.Count(wall));

    // Without the pre-filter flag the callback is not asked and the refused box blocks.
    m_Filters.filterFlags = kQueryStatic | kQueryDynamic;
    filter.m_Asked.clear();
    Move(controller, Vector3f(-3.0f, 0.0f, 0.0f));
    EXPECT_TRUE(filter.m_Asked.empty());
    EXPECT_NEAR(1.2f + 0.38f, Position(controller).x, 0.01f);
}

// A move that meets a wall and then, sliding along it, another capsule reports each once: the
// capsule as a controller after the wall's shape.
// Only shapes that take part in scene queries stand in a controller's way: a wall that only
// simulates is passed through and not reported, the query wall behind it stops the capsule at its
// skin, 0.3 + 0.08 before its face at x 3.
TEST_F(KitControllerMoveTest, OnlyAWallThatTakesPartInQueriesStopsTheCapsule)
{
    KitShape* simulated =
        AddBox(Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.2f, 1.0f, 2.0f), Quaternionf(0, 0, 0, 1), kShapeSimulation);
    KitShape* wall = AddBox(Vector3f(3.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 2.0f));
    KitController& controller = *MakeController(0.0f);
    Move(controller, Vector3f(0.0f, -0.05f, 0.0f));
    m_Report.m_Hits.clear();
    EXPECT_TRUE((Move(controller, Vector3f(4.0f, 0.0f, 0.0f)) & kControllerCollisionSides) != 0);
    EXPECT_NEAR(3.0f - 0.38f, Position(controller).x, 0.01f);
    EXPECT_EQ(0, m_Report.Count(simulated));
    EXPECT_EQ(1, m_Report.Count(wall));
}

TEST_F(KitControllerMoveTest, AMoveReportsTheWallAndThenTheCapsuleItSlidesIntoEachOnce)
{
    KitShape* wall = AddBox(Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 2.0f));
    KitController& mover = *MakeController(0.0f);
    KitController& other = *MakeController(0.12f, 1.2f);
    FixedControllerFilter filter(true);
    m_Filters.cctFilterCallback = &filter;
    m_Report.m_Hits.clear();
    Move(mover, Vector3f(0.5f, 0.0f, 1.0f));
    EXPECT_NEAR(0.12f, Position(mover).x, 0.01f);
    EXPECT_LT(Position(mover).z, 1.2f - 0.6f);
    EXPECT_EQ(1, m_Report.Count(wall));
    const int otherHits = static_cast<int>(std::count_if(
        m_Report.m_Hits.begin(), m_Report.m_Hits.end(), [&](const RecordedHit& h) { return h.other == &other; }));
    EXPECT_EQ(1, otherHits);
    mover.release();
    other.release();
}

// A box beside the way, reaching into the capsule's path by less than its radius, is met by a
// move straight past its side: the capsule, touching the box's edge, slides off it sideways and
// never into it, its axis at least its radius from the box's side while beside it.
TEST_F(KitControllerMoveTest, ABoxReachingIntoTheWayBySomeOfTheRadiusStopsTheMove)
{
    // Its face towards the capsule at z 0.8, its side at x 0.2, inside the radius 0.3 of the axis.
    KitShape* box = AddBox(Vector3f(0.7f, 1.0f, 1.0f), Vector3f(0.5f, 1.0f, 0.2f));
    KitController& controller = *MakeController(0.0f);
    m_Report.m_Hits.clear();
    Move(controller, Vector3f(0.0f, 0.0f, 2.0f));
    const Vector3f end = Position(controller);
    EXPECT_EQ(1, m_Report.Count(box));
    EXPECT_LT(end.x, 0.2f - 0.3f);
    EXPECT_LT(end.z, 2.0f);
    controller.release();
}

TEST_F(KitControllerMoveTest, ControllersCollideUnlessTheirFilterSaysNoAndAreReportedAsControllers)
{
    for (const bool collide : {true, false})
    {
        KitController& mover = *MakeController(0.0f);
        KitController& other = *MakeController(1.5f);
        FixedControllerFilter filter(collide);
        m_Filters.cctFilterCallback = &filter;
        m_Report.m_Hits.clear();
        Move(mover, Vector3f(3.0f, -0.05f, 0.0f));
        EXPECT_EQ(1, filter.m_Calls) << collide;
        const int otherHits = static_cast<int>(std::count_if(
            m_Report.m_Hits.begin(), m_Report.m_Hits.end(), [&](const RecordedHit& h) { return h.other == &other; }));
        if (collide)
        {
            // The other capsule's grown radius is not counted: only the mover's skin.
            EXPECT_NEAR(1.5f - 0.6f - 0.08f, Position(mover).x, 0.01f);
            EXPECT_EQ(1, otherHits);
        }
        else
        {
            EXPECT_NEAR(3.0f, Position(mover).x, 0.01f);
            EXPECT_EQ(0, otherHits);
        }
        mover.release();
        other.release();
    }
    EXPECT_EQ(0u, m_Manager->getNbControllers());
}

TEST_F(KitControllerMoveTest, BadInputMovesNothingAndSettingsKeepTheirValues)
{
    KitCapsuleController& controller = *static_cast<KitCapsuleController*>(MakeController(0.0f));
    const Vector3f before = Position(controller);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    m_Errors.m_Codes.clear();
    EXPECT_EQ(0, Move(controller, Vector3f(nan, 0.0f, 0.0f)));
    EXPECT_EQ(0, Move(controller, Vector3f(0.0f, -inf, 0.0f)));
    EXPECT_EQ(before.x, Position(controller).x);
    EXPECT_EQ(before.y, Position(controller).y);
    EXPECT_EQ(2u, m_Errors.m_Codes.size());

    // Shorter than the minimum distance: not moved.
    EXPECT_EQ(0, controller.move(Vector3f(0.0005f, 0.0f, 0.0f), 0.001f, 0.0f, m_Filters));
    EXPECT_EQ(before.x, Position(controller).x);

    for (const float bad : {0.0f, -1.0f, nan})
    {
        controller.setStepOffset(bad);
        controller.setContactOffset(bad);
        EXPECT_FALSE(controller.setRadius(bad));
        EXPECT_FALSE(controller.setHeight(bad));
    }
    EXPECT_FALSE(controller.setRadius(inf));
    EXPECT_EQ(0.3f, controller.getStepOffset());
    EXPECT_EQ(0.08f, controller.getContactOffset());
    EXPECT_EQ(0.3f, controller.getRadius());
    EXPECT_EQ(1.4f, controller.getHeight());
    const double far[3] = {0.0, std::nan(""), 0.0};
    EXPECT_FALSE(controller.setPosition(far));
    EXPECT_EQ(before.y, Position(controller).y);

    // A resize reaches the actor's shape.
    EXPECT_TRUE(controller.setRadius(0.5f));
    KitShape* shape = nullptr;
    ASSERT_EQ(1u, controller.getActor()->getShapes(&shape, 1));
    KitCapsuleGeometry capsule;
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_EQ(0.5f, capsule.radius);
    EXPECT_EQ(0.7f, capsule.halfHeight);
}

// The description check leaves the up direction to the manager: any finite direction of some
// length makes a controller, none or a NaN one is refused with a report.
// A position is taken only when all three of its coordinates are finite: one not-a-number or
// infinity on any axis is refused with a report and the controller stays where it was, its actor
// too; a finite one, however far, is taken whole.
TEST_F(KitControllerMoveTest, APositionIsTakenOnlyWhenEachOfItsCoordinatesIsFinite)
{
    KitCapsuleController& controller = *static_cast<KitCapsuleController*>(MakeController(0.0f));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        double position[3];
        bool taken;
    } cases[] = {
        {"x not a number", {nan, 2.0, 3.0}, false},
        {"y not a number", {1.0, nan, 3.0}, false},
        {"z not a number", {1.0, 2.0, nan}, false},
        {"x endless", {inf, 2.0, 3.0}, false},
        {"z endless", {1.0, 2.0, -inf}, false},
        {"finite", {1.0, 2.0, 3.0}, true},
        {"finite, far off", {-4000.0, 25.5, 1e6}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double start[3] = {5.0, 6.0, 7.0};
        ASSERT_TRUE(controller.setPosition(start));
        const KitPose actorBefore = controller.getActor()->getGlobalPose();
        m_Errors.m_Codes.clear();
        EXPECT_EQ(c.taken, controller.setPosition(c.position));
        EXPECT_EQ(c.taken ? 0u : 1u, m_Errors.m_Codes.size());
        double now[3];
        controller.getPosition(now);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.taken ? c.position[i] : start[i], now[i]) << i;
        if (!c.taken)
        {
            const KitPose actorAfter = controller.getActor()->getGlobalPose();
            EXPECT_EQ(actorBefore.p.x, actorAfter.p.x);
            EXPECT_EQ(actorBefore.p.y, actorAfter.p.y);
            EXPECT_EQ(actorBefore.p.z, actorAfter.p.z);
        }
    }
    controller.release();
}

TEST_F(KitControllerMoveTest, AControllerNeedsAnUpDirectionOfSomeLength)
{
    const struct
    {
        const char* name;
        Vector3f up;
        bool made;
    } cases[] = {
        {"up", Vector3f(0.0f, 1.0f, 0.0f), true},
        {"tilted and short", Vector3f(0.0f, 0.1f, 0.1f), true},
        {"down", Vector3f(0.0f, -1.0f, 0.0f), true},
        {"none", Vector3f(0.0f, 0.0f, 0.0f), false},
        {"NaN", Vector3f(std::nanf(""), 1.0f, 0.0f), false},
    };
    float x = 2.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitCapsuleControllerDesc desc;
        desc.position[0] = x;
        desc.position[1] = 3.0;
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.material = m_Material;
        desc.upDirection = c.up;
        x += 2.0f;
        ASSERT_TRUE(desc.isValid());
        m_Errors.m_Codes.clear();
        const uint32_t before = m_Manager->getNbControllers();
        KitController* controller = m_Manager->createController(desc);
        EXPECT_EQ(c.made, controller != nullptr);
        EXPECT_EQ(before + (c.made ? 1u : 0u), m_Manager->getNbControllers());
        EXPECT_EQ(c.made ? 0u : 1u, m_Errors.m_Codes.size());
        if (controller != nullptr)
            controller->release();
    }
}

TEST_F(KitControllerMoveTest, TheActorIsAQueryableUprightCapsuleThatFollowsTheMoves)
{
    KitController& controller = *MakeController(0.0f);
    Move(controller, Vector3f(2.0f, -0.05f, 0.0f));
    EXPECT_EQ(kActorRigidDynamic, controller.getActor()->getType());
    EXPECT_EQ(kNonWalkablePreventClimbing, controller.getNonWalkableMode());
    EXPECT_NEAR(1.0f, controller.getUpDirection().y, 1e-6f);
    KitRaycastBuffer hits;
    KitQueryFilterData data;
    // Straight down from above the capsule's top (2 + 0.08 over the ground) hits the capsule.
    ASSERT_TRUE(m_Scene->raycast(Vector3f(2.0f, 5.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 10.0f, hits,
                                 kHitPosition | kHitDistance, data, nullptr));
    EXPECT_EQ(controller.getActor(), hits.block.actor);
    EXPECT_NEAR(kControllerStandingY + 1.0f, hits.block.position.y, 0.01f);
}

// Overlap recovery moves only a capsule that is inside a shape: one beside a wall, short of it by
// less than its skin or by more, or just touching it, stays where it stands.
TEST_F(KitControllerMoveTest, OverlapRecoveryLeavesACapsuleThatIsNotInsideAShape)
{
    m_Manager->setOverlapRecoveryModule(true);
    AddBox(Vector3f(1.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 2.0f));
    // The wall's face at x 0.5; the capsule's radius 0.3.
    for (const float gap : {0.0f, 0.01f, 0.05f, 0.079f, 0.1f, 0.2f})
    {
        SCOPED_TRACE(gap);
        const float x = 0.5f - 0.3f - gap;
        KitController& controller = *MakeController(x, 0.0f, kControllerStandingY);
        Move(controller, Vector3f(0.0f, 0.0f, 0.01f));
        EXPECT_NEAR(x, Position(controller).x, 1e-4f);
        EXPECT_NEAR(kControllerStandingY, Position(controller).y, 0.005f);
        controller.release();
    }
}

TEST_F(KitControllerMoveTest, OverlapRecoveryPushesAnEmbeddedCapsuleOutWhileSwitchedOn)
{
    for (const bool recovery : {true, false})
    {
        m_Manager->setOverlapRecoveryModule(recovery);
        KitController& controller = *MakeController(0.0f, 0.0f, 0.8f);
        Move(controller, Vector3f(0.0f, -0.01f, 0.0f));
        if (recovery)
            EXPECT_NEAR(kControllerStandingY, Position(controller).y, 0.01f);
        else
            EXPECT_LT(Position(controller).y, 0.81f);
        controller.release();
    }
}

// Recovery goes on while a pass still moves the capsule: pushed out of one shape into another, it is
// pushed out of that one too, whichever of the two it meets first. The capsule (radius 0.3, skin
// 0.08) stands at the origin 0.2 into a wall whose face is at x 0.1, and 0.0068 clear of a post
// over x -0.6 to -0.1 and z 0.29 on (the post's corner lies sqrt(0.1^2 + 0.29^2) = 0.3068 from its
// axis). Out of the wall to its skin puts the axis at x 0.1 - 0.3 - 0.08 = -0.28, over the post's
// span, 0.29 from its face: 0.01 into the post, whose way out is straight along -z, to its skin,
// z -(0.01 + 0.08) = -0.09, which leaves the wall alone.
TEST_F(KitControllerMoveTest, OverlapRecoveryPushesTheCapsuleOutOfAShapeTheLastPushPutItInto)
{
    m_Manager->setOverlapRecoveryModule(true);
    for (const bool wallFirst : {true, false})
    {
        SCOPED_TRACE(wallFirst ? "the wall made first" : "the post made first");
        KitShape* shapes[2];
        for (int i = 0; i < 2; ++i)
        {
            if ((i == 0) == wallFirst)
                shapes[i] = AddBox(Vector3f(0.6f, 1.5f, 0.0f), Vector3f(0.5f, 1.5f, 5.0f));
            else
                shapes[i] = AddBox(Vector3f(-0.35f, 1.5f, 0.79f), Vector3f(0.25f, 1.5f, 0.5f));
        }
        KitController& controller = *MakeController(0.0f, 0.0f, kControllerStandingY);
        Move(controller, Vector3f(0.0f, -0.01f, 0.0f));
        EXPECT_NEAR(-0.28f, Position(controller).x, 0.005f);
        EXPECT_NEAR(-0.09f, Position(controller).z, 0.005f);
        controller.release();
        for (KitShape* shape : shapes)
        {
            KitRigidActor* actor = shape->getActor();
            m_Scene->removeActor(*actor);
            actor->release();
        }
    }
}

// Each pass of a move (up, sideways, down) shorter than the minimum distance of 0.001 is left
// undone, and one of at least that is made, in the air at y 5 where nothing is met.
TEST_F(KitControllerMoveTest, EachPassShorterThanTheMinimumDistanceIsLeftUndone)
{
    const struct
    {
        const char* name;
        Vector3f disp;
        bool moves;
    } cases[] = {
        {"up below the minimum", Vector3f(0.0f, 0.0009f, 0.0f), false},
        {"up at the minimum", Vector3f(0.0f, 0.001f, 0.0f), true},
        {"side below the minimum", Vector3f(0.0009f, 0.0f, 0.0f), false},
        {"side at the minimum", Vector3f(0.0f, 0.0f, 0.001f), true},
        {"down below the minimum", Vector3f(0.0f, -0.0009f, 0.0f), false},
        {"down at the minimum", Vector3f(0.0f, -0.001f, 0.0f), true},
    };
    float x = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        x += 3.0f;
        KitController& controller = *MakeController(x, 0.0f, 5.0f);
        const Vector3f before = Position(controller);
        EXPECT_EQ(0, controller.move(c.disp, 0.001f, 0.0f, m_Filters));
        const Vector3f moved = Position(controller) - before;
        const Vector3f expected = c.moves ? c.disp : Vector3f(0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(expected.x, moved.x, 1e-6f);
        EXPECT_NEAR(expected.y, moved.y, 1e-6f);
        EXPECT_NEAR(expected.z, moved.z, 1e-6f);
    }
}
