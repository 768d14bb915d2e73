#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/Collision/b2DynamicTree.h"
#include "Runtime/Physics2D/Solver/Testing/b2BoxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
using b2testing::Box;

void* TagOf(int32_t id)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(id + 1));
}

int32_t IdOfTag(void* tag)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(tag)) - 1;
}

bool SameBox(const b2AABB& a, const b2AABB& b)
{
    return a.lowerBound == b.lowerBound && a.upperBound == b.upperBound;
}

// The test's own walk over the pool: every parent link, height and internal box, and the free list.
// Returns a description of the first fault, empty when the tree is sound.
std::string CheckTreeStructure(const b2DynamicTree& tree, const std::map<int32_t, b2AABB>& liveBoxes)
{
    const b2TreeNode* nodes = tree.GetNodes();
    int32_t capacity = tree.GetNodeCapacity();
    std::vector<int> seen(capacity, 0);
    std::vector<int32_t> pending;
    int32_t reachable = 0;
    int32_t leaves = 0;
    if (tree.GetRoot() != b2_nullNode)
    {
        if (nodes[tree.GetRoot()].parent != b2_nullNode)
            return "root has a parent";
        pending.push_back(tree.GetRoot());
    }
    while (!pending.empty())
    {
        int32_t id = pending.back();
        pending.pop_back();
        if (id < 0 || id >= capacity || seen[id]++)
            return "node reached twice or out of the pool";
        ++reachable;
        const b2TreeNode& node = nodes[id];
        if (node.IsLeaf())
        {
            ++leaves;
            if (node.child2 != b2_nullNode || node.height != 0)
                return "leaf with a second child or a height";
            auto live = liveBoxes.find(id);
            if (live == liveBoxes.end())
                return "leaf that is not a live proxy";
            // A finite fat box contains the proxy's box; a non-finite one is stored empty.
            if (live->second.lowerBound.IsValid() && live->second.upperBound.IsValid())
            {
                if (!node.aabb.Contains(live->second))
                    return "fat box that does not contain its proxy";
            }
            else if (node.aabb.lowerBound.x != b2_maxFloat || node.aabb.upperBound.x != -b2_maxFloat)
            {
                return "non-finite proxy not stored as the empty box";
            }
            continue;
        }
        const b2TreeNode& c1 = nodes[node.child1];
        const b2TreeNode& c2 = nodes[node.child2];
        if (c1.parent != id || c2.parent != id)
            return "child whose parent link is wrong";
        if (node.height != 1 + std::max(c1.height, c2.height))
            return "wrong height";
        if (std::abs(c2.height - c1.height) > 1)
            return "unbalanced node";
        b2AABB expected;
        expected.Combine(c1.aabb, c2.aabb);
        if (!SameBox(expected, node.aabb))
            return "internal box that is not the union of its children";
        if (node.userData != nullptr)
            return "internal node with user data";
        pending.push_back(node.child1);
        pending.push_back(node.child2);
    }
    if (leaves != static_cast<int32_t>(liveBoxes.size()))
        return "leaf count differs from the live proxies";
    if (reachable != tree.GetNodeCount())
        return "node count differs from the reachable nodes";

    int32_t freeCount = 0;
    for (int32_t id = tree.GetFreeList(); id != b2_nullNode; id = nodes[id].next)
    {
        if (id < 0 || id >= capacity || seen[id]++)
            return "free list loops, leaves the pool or holds a tree node";
        if (nodes[id].height != -1)
            return "free node with a height";
        ++freeCount;
    }
    if (freeCount + reachable != capacity)
        return "nodes lost between the tree and the free list";
    return std::string();
}

// Collects the pairs an update reports, as proxy ids.
struct PairRecorder
{
    void AddPair(void* userDataA, void* userDataB)
    {
        pairs.push_back(std::make_pair(IdOfTag(userDataA), IdOfTag(userDataB)));
    }
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

// The pairs a pair update must report: every live moved proxy against every other live proxy whose
// fat box it overlaps, sorted and without repeats.
std::vector<std::pair<int32_t, int32_t>> BruteForcePairs(const b2BroadPhase& broadPhase,
                                                         const std::set<int32_t>& moved,
                                                         const std::set<int32_t>& live)
{
    std::set<std::pair<int32_t, int32_t>> found;
    for (int32_t a : moved)
    {
        for (int32_t b : live)
        {
            if (a == b || !b2TestOverlap(broadPhase.GetFatAABB(a), broadPhase.GetFatAABB(b)))
                continue;
            found.insert(std::make_pair(std::min(a, b), std::max(a, b)));
        }
    }
    return std::vector<std::pair<int32_t, int32_t>>(found.begin(), found.end());
}

struct QueryRecorder
{
    bool QueryCallback(int32_t proxyId)
    {
        ids.push_back(proxyId);
        return static_cast<int32_t>(ids.size()) < stopAfter;
    }
    std::vector<int32_t> ids;
    int32_t stopAfter = 1 << 30;
};

struct RayRecorder
{
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        ids.push_back(proxyId);
        fractions.push_back(input.maxFraction);
        return answer;
    }
    std::vector<int32_t> ids;
    std::vector<float> fractions;
    float answer = -1.0f;
};

TEST(DynamicTree, AnEmptyTreeAndItsPool)
{
    b2DynamicTree tree;
    EXPECT_EQ(tree.GetRoot(), b2_nullNode);
    EXPECT_EQ(tree.GetHeight(), 0);
    EXPECT_EQ(tree.GetAreaRatio(), 0.0f);
    EXPECT_EQ(tree.GetMaxBalance(), 0);
    EXPECT_EQ(tree.GetNodeCapacity(), 16);
    EXPECT_EQ(tree.GetFreeList(), 0);
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(tree.GetNodes()[i].height, -1);
        EXPECT_EQ(tree.GetNodes()[i].next, i < 15 ? i + 1 : b2_nullNode);
    }
    EXPECT_TRUE(tree.Validate());
}

TEST(DynamicTree, ProxiesGetTheFatMarginAndMovesStretchAlongTheDisplacement)
{
    b2DynamicTree tree;
    int32_t id = tree.CreateProxy(Box(0, 0, 1, 1), TagOf(0));
    EXPECT_TRUE(SameBox(tree.GetFatAABB(id), Box(-0.1f, -0.1f, 1.1f, 1.1f)));
    EXPECT_EQ(tree.GetUserData(id), TagOf(0));

    // Within the margin: nothing changes.
    EXPECT_FALSE(tree.MoveProxy(id, Box(0.05f, 0.05f, 1.05f, 1.05f), b2Vec2(0.05f, 0.05f)));
    EXPECT_TRUE(SameBox(tree.GetFatAABB(id), Box(-0.1f, -0.1f, 1.1f, 1.1f)));
    EXPECT_EQ(tree.GetInsertionCount(), 1);

    // Out of it: the new box grown, then stretched by twice the displacement ahead of the motion.
    EXPECT_TRUE(tree.MoveProxy(id, Box(2, -3, 3, -2), b2Vec2(2.0f, -3.0f)));
    const b2AABB& fat = tree.GetFatAABB(id);
    EXPECT_FLOAT_EQ(fat.lowerBound.x, 1.9f);
    EXPECT_FLOAT_EQ(fat.upperBound.x, 3.1f + 4.0f);
    EXPECT_FLOAT_EQ(fat.lowerBound.y, -3.1f - 6.0f);
    EXPECT_FLOAT_EQ(fat.upperBound.y, -1.9f);
    EXPECT_EQ(tree.GetInsertionCount(), 2);
}

TEST(DynamicTree, ABoxOnTheFatBoundsStaysAndOnePastAnySideReinserts)
{
    b2DynamicTree tree;
    int32_t id = tree.CreateProxy(Box(0, 0, 1, 1), TagOf(0));
    const b2AABB fat = tree.GetFatAABB(id);
    EXPECT_FALSE(tree.MoveProxy(id, fat, b2Vec2_zero));
    EXPECT_EQ(tree.GetInsertionCount(), 1);

    for (int side = 0; side < 4; ++side)
    {
        SCOPED_TRACE(side);
        b2DynamicTree fresh;
        int32_t proxy = fresh.CreateProxy(Box(0, 0, 1, 1), TagOf(0));
        b2AABB past = fresh.GetFatAABB(proxy);
        float* bounds[] = {&past.lowerBound.x, &past.lowerBound.y, &past.upperBound.x, &past.upperBound.y};
        *bounds[side] = std::nextafter(*bounds[side], side < 2 ? -10.0f : 10.0f);
        EXPECT_TRUE(fresh.MoveProxy(proxy, past, b2Vec2_zero));
        EXPECT_EQ(fresh.GetInsertionCount(), 2);
    }
}

TEST(DynamicTree, GrowingPastSixteenNodesDoublesThePoolAndKeepsEveryId)
{
    b2DynamicTree tree;
    std::map<int32_t, b2AABB> live;
    for (int32_t i = 0; i < 9; ++i)
    {
        b2AABB box = Box(3.0f * i, 0, 3.0f * i + 1, 1);
        int32_t id = tree.CreateProxy(box, TagOf(i));
        live[id] = box;
    }
    // Nine leaves and eight parents.
    EXPECT_EQ(tree.GetNodeCount(), 17);
    EXPECT_EQ(tree.GetNodeCapacity(), 32);
    int32_t index = 0;
    for (const auto& entry : live)
    {
        EXPECT_EQ(tree.GetUserData(entry.first), TagOf(index++));
        EXPECT_TRUE(tree.GetFatAABB(entry.first).Contains(entry.second));
    }
    EXPECT_EQ(CheckTreeStructure(tree, live), "");
    EXPECT_TRUE(tree.Validate());
}

TEST(DynamicTree, EqualDescentCostsGoToTheSecondChild)
{
    b2DynamicTree tree;
    int32_t left = tree.CreateProxy(Box(-5, 0, -4, 1), TagOf(0));
    int32_t right = tree.CreateProxy(Box(4, 0, 5, 1), TagOf(1));
    int32_t root = tree.GetRoot();
    ASSERT_EQ(tree.GetNodes()[root].child1, left);
    ASSERT_EQ(tree.GetNodes()[root].child2, right);

    // Midway between the two, both children cost the same.
    int32_t middle = tree.CreateProxy(Box(-0.5f, 0, 0.5f, 1), TagOf(2));
    const b2TreeNode* nodes = tree.GetNodes();
    int32_t parent = nodes[middle].parent;
    EXPECT_EQ(nodes[right].parent, parent);
    EXPECT_EQ(nodes[parent].child1, right);
    EXPECT_EQ(nodes[parent].child2, middle);
    EXPECT_EQ(nodes[left].parent, tree.GetRoot());
}

// Going down into an inner child costs only what its box grows by, however large the box already
// is. Under a root of a wide inner node (A, B) and a leaf C far above it, a leaf that lies inside
// the wide box pairs with A; one just below C pairs with C.
TEST(DynamicTree, DescendingIntoAnInnerChildCostsItsGrowthNotItsSize)
{
    const struct
    {
        b2AABB box;
        int32_t sibling; // 0 for A, 2 for C
    } cases[] = {{Box(14, 0, 15, 1), 0}, {Box(14.5f, 46, 15.5f, 47), 2}};
    for (const auto& c : cases)
    {
        b2DynamicTree tree;
        const int32_t ids[] = {tree.CreateProxy(Box(0, 0, 1, 1), TagOf(0)),
                               tree.CreateProxy(Box(29, 0, 30, 1), TagOf(1)),
                               tree.CreateProxy(Box(14.5f, 50, 15.5f, 51), TagOf(2))};
        const b2TreeNode* nodes = tree.GetNodes();
        const int32_t inner = nodes[ids[0]].parent;
        ASSERT_EQ(inner, nodes[ids[1]].parent);
        ASSERT_EQ(tree.GetRoot(), nodes[inner].parent);
        ASSERT_EQ(tree.GetRoot(), nodes[ids[2]].parent) << "C is the root's leaf child";

        const int32_t added = tree.CreateProxy(c.box, TagOf(3));
        nodes = tree.GetNodes();
        const b2TreeNode& parent = nodes[nodes[added].parent];
        const int32_t sibling = parent.child1 == added ? parent.child2 : parent.child1;
        EXPECT_EQ(ids[c.sibling], sibling) << c.sibling;
        EXPECT_TRUE(tree.Validate());
    }
}

TEST(DynamicTree, RotationsKeepALineOfLeavesBalanced)
{
    b2DynamicTree tree;
    std::map<int32_t, b2AABB> live;
    for (int32_t i = 0; i < 64; ++i)
    {
        b2AABB box = Box(2.0f * i, 0, 2.0f * i + 1, 1);
        live[tree.CreateProxy(box, TagOf(i))] = box;
        ASSERT_EQ(CheckTreeStructure(tree, live), "") << i;
    }
    EXPECT_LE(tree.GetMaxBalance(), 1);
    // 64 leaves fit a tree of height 6; a few levels more are the price of inserting in order.
    EXPECT_LE(tree.GetHeight(), 9);
    EXPECT_EQ(tree.GetHeight(), tree.ComputeHeight());
    EXPECT_GT(tree.GetAreaRatio(), 1.0f);

    // Rebuilt from its leaves, the tree keeps them and stays sound (its balance is not promised).
    tree.RebuildBottomUp();
    EXPECT_TRUE(tree.Validate());
    QueryRecorder all;
    tree.Query(&all, Box(-10, -10, 200, 10));
    EXPECT_EQ(all.ids.size(), 64u);
}

TEST(DynamicTree, QueriesStopWhenTheCallbackSaysSo)
{
    b2DynamicTree tree;
    for (int32_t i = 0; i < 10; ++i)
        tree.CreateProxy(Box(static_cast<float>(i), 0, i + 0.5f, 1), TagOf(i));

    QueryRecorder overlapping;
    tree.Query(&overlapping, Box(2.2f, 0.2f, 4.2f, 0.4f));
    std::sort(overlapping.ids.begin(), overlapping.ids.end());
    // Leaves 2, 3 and 4 (fat boxes [i − 0.1, i + 0.6]) and nothing else; touching counts.
    std::vector<int32_t> expected;
    for (int32_t id = 0; id < tree.GetNodeCapacity(); ++id)
    {
        if (tree.GetNodes()[id].height == 0)
        {
            int32_t tag = IdOfTag(tree.GetUserData(id));
            if (tag >= 2 && tag <= 4)
                expected.push_back(id);
        }
    }
    EXPECT_EQ(overlapping.ids, expected);

    QueryRecorder first;
    first.stopAfter = 1;
    tree.Query(&first, Box(-5, -5, 50, 5));
    EXPECT_EQ(first.ids.size(), 1u);
}

TEST(DynamicTree, RayCastsVisitTheLeavesAlongTheRayAndFollowTheCallback)
{
    b2DynamicTree tree;
    // A row of boxes on y in [0, 1] and one far above the ray.
    for (int32_t i = 0; i < 8; ++i)
        tree.CreateProxy(Box(2.0f * i, 0, 2.0f * i + 1, 1), TagOf(i));
    int32_t above = tree.CreateProxy(Box(4, 5, 5, 6), TagOf(100));

    b2RayCastInput input;
    input.p1.Set(-1.0f, 0.5f);
    input.p2.Set(20.0f, 0.5f);
    input.maxFraction = 1.0f;

    RayRecorder all;
    tree.RayCast(&all, input);
    EXPECT_EQ(all.ids.size(), 8u);
    EXPECT_EQ(std::count(all.ids.begin(), all.ids.end(), above), 0);

    RayRecorder stop;
    stop.answer = 0.0f;
    tree.RayCast(&stop, input);
    EXPECT_EQ(stop.ids.size(), 1u);

    // A positive answer clips the segment: after clipping at 0.1 (x = 1.1) only boxes before it remain.
    RayRecorder clip;
    clip.answer = 0.1f;
    tree.RayCast(&clip, input);
    ASSERT_FALSE(clip.ids.empty());
    EXPECT_LT(clip.ids.size(), 8u);
    EXPECT_EQ(clip.fractions[0], 1.0f);
    for (size_t i = 1; i < clip.fractions.size(); ++i)
        EXPECT_EQ(clip.fractions[i], 0.1f);

    // A ray beside the row, crossing no fat box on its line, visits nothing.
    RayRecorder beside;
    input.p1.Set(-1.0f, 2.0f);
    input.p2.Set(20.0f, 2.0f);
    tree.RayCast(&beside, input);
    EXPECT_TRUE(beside.ids.empty());
}

// A callback that keeps the nearest hit: it answers each leaf's entry fraction while that is within
// the clipped ray, as a shape's ray test would.
struct NearestRay
{
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        const float entry = entries.at(proxyId);
        if (entry > input.maxFraction)
            return -1.0f;
        nearest = proxyId;
        return entry;
    }
    std::map<int32_t, float> entries;
    int32_t nearest = -1;
};

TEST(DynamicTree, AClippedRayAwayFromTheOriginStillFindsTheNearestLeafEitherWay)
{
    // A row of boxes on x in [−20, −5], y in [−11, −10], crossed by rays of length 19 along y = −10.5:
    // from x = −22 box i is entered at (2 + 2i) / 19, from x = −3 at (16 − 2i) / 19.
    b2DynamicTree tree;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 8; ++i)
        ids.push_back(tree.CreateProxy(Box(-20.0f + 2.0f * i, -11, -19.0f + 2.0f * i, -10), TagOf(i)));
    const struct
    {
        float fromX, toX;
        int32_t nearestBox;
    } rays[] = {{-22.0f, -3.0f, 0}, {-3.0f, -22.0f, 7}};
    for (const auto& ray : rays)
    {
        SCOPED_TRACE(ray.fromX);
        NearestRay nearest;
        for (int32_t i = 0; i < 8; ++i)
            nearest.entries[ids[i]] = ray.fromX < ray.toX ? (2.0f + 2.0f * i) / 19.0f : (16.0f - 2.0f * i) / 19.0f;
        b2RayCastInput input;
        input.p1.Set(ray.fromX, -10.5f);
        input.p2.Set(ray.toX, -10.5f);
        input.maxFraction = 1.0f;
        tree.RayCast(&nearest, input);
        EXPECT_EQ(ids[ray.nearestBox], nearest.nearest);
    }
}

TEST(DynamicTree, ShiftOriginMovesEveryBox)
{
    b2DynamicTree tree;
    int32_t id = tree.CreateProxy(Box(0, 0, 1, 1), TagOf(0));
    tree.CreateProxy(Box(5, 5, 6, 6), TagOf(1));
    tree.ShiftOrigin(b2Vec2(10.0f, -2.0f));
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).lowerBound.x, -10.1f);
    EXPECT_FLOAT_EQ(tree.GetFatAABB(id).upperBound.y, 3.1f);
    EXPECT_FLOAT_EQ(tree.GetNodes()[tree.GetRoot()].aabb.upperBound.x, -3.9f);
}

TEST(BroadPhase, PairsAreReportedOnceInAscendingOrderAndNeverWithThemselves)
{
    b2BroadPhase broadPhase;
    int32_t a = broadPhase.CreateProxy(Box(0, 0, 1, 1), TagOf(0));
    int32_t b = broadPhase.CreateProxy(Box(0.5f, 0.5f, 1.5f, 1.5f), TagOf(1));
    int32_t c = broadPhase.CreateProxy(Box(1.2f, 1.2f, 2, 2), TagOf(2));
    int32_t d = broadPhase.CreateProxy(Box(10, 10, 11, 11), TagOf(3));
    EXPECT_EQ(broadPhase.GetProxyCount(), 4);
    EXPECT_EQ(broadPhase.GetMoveCount(), 4);

    PairRecorder first;
    broadPhase.UpdatePairs(&first);
    // All four moved: (a, b), (b, c) found from both sides, (a, c) through their fat boxes.
    std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {0, 2}, {1, 2}};
    EXPECT_EQ(first.pairs, expected);
    EXPECT_EQ(broadPhase.GetMoveCount(), 0);
    EXPECT_TRUE(broadPhase.TestOverlap(a, b));
    EXPECT_FALSE(broadPhase.TestOverlap(a, d));

    // Nothing moved: nothing is reported.
    PairRecorder none;
    broadPhase.UpdatePairs(&none);
    EXPECT_TRUE(none.pairs.empty());

    // A move inside the margin buffers nothing; a touch re-queries without a move.
    broadPhase.MoveProxy(c, Box(1.25f, 1.25f, 2.05f, 2.05f), b2Vec2(0.05f, 0.05f));
    EXPECT_EQ(broadPhase.GetMoveCount(), 0);
    broadPhase.TouchProxy(d);
    broadPhase.MoveProxy(d, Box(1.8f, 1.8f, 2.8f, 2.8f), b2Vec2(-8.2f, -8.2f));
    EXPECT_EQ(broadPhase.GetMoveCount(), 2);
    PairRecorder moved;
    broadPhase.UpdatePairs(&moved);
    // d's fat box is stretched back along its motion over a, b and c; buffered twice, each pair is
    // reported once.
    expected = {{0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(moved.pairs, expected);
}

TEST(BroadPhase, AProxyDestroyedBeforeTheUpdateIsNotQueried)
{
    b2BroadPhase broadPhase;
    broadPhase.CreateProxy(Box(0, 0, 1, 1), TagOf(0));
    PairRecorder ignored;
    broadPhase.UpdatePairs(&ignored);

    int32_t doomed = broadPhase.CreateProxy(Box(0, 0, 1, 1), TagOf(1));
    broadPhase.TouchProxy(doomed);
    broadPhase.DestroyProxy(doomed);
    EXPECT_EQ(broadPhase.GetMoveCount(), 2);
    PairRecorder recorder;
    broadPhase.UpdatePairs(&recorder);
    EXPECT_TRUE(recorder.pairs.empty());
    EXPECT_EQ(broadPhase.GetProxyCount(), 1);
}

TEST(BroadPhase, ANonFiniteProxyAmongFiniteOnesPairsWithNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    b2BroadPhase broadPhase;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(0.0f, 20.0f);
    std::set<int32_t> finite;
    std::map<int32_t, int32_t> idOfTag;
    int32_t broken = b2_nullNode;
    for (int32_t i = 0; i < 100; ++i)
    {
        float x = position(random), y = position(random);
        int32_t tag = static_cast<int32_t>(idOfTag.size());
        int32_t id = broadPhase.CreateProxy(Box(x, y, x + 2.0f, y + 2.0f), TagOf(tag));
        idOfTag[tag] = id;
        finite.insert(id);
        if (i == 40)
        {
            // A body a script moved to NaN.
            tag = static_cast<int32_t>(idOfTag.size());
            broken = broadPhase.CreateProxy(Box(nan, nan, nan, nan), TagOf(tag));
            idOfTag[tag] = broken;
        }
    }
    auto reportedIds = [&idOfTag](const PairRecorder& recorder) {
        std::vector<std::pair<int32_t, int32_t>> ids;
        for (const auto& pair : recorder.pairs)
            ids.push_back(std::make_pair(idOfTag[pair.first], idOfTag[pair.second]));
        return ids;
    };

    PairRecorder recorder;
    broadPhase.UpdatePairs(&recorder);
    EXPECT_EQ(reportedIds(recorder), BruteForcePairs(broadPhase, finite, finite));
    EXPECT_GT(recorder.pairs.size(), 10u);
    const b2AABB& root = broadPhase.GetTree().GetNodes()[broadPhase.GetTree().GetRoot()].aabb;
    EXPECT_TRUE(root.lowerBound.IsValid() && root.upperBound.IsValid());

    // Moving finite proxies around it, and the broken one to NaN again, changes nothing of that.
    broadPhase.MoveProxy(broken, Box(nan, 0, 1, nan), b2Vec2(nan, nan));
    std::set<int32_t> moved;
    for (int32_t id : finite)
    {
        if (id % 7 != 0)
            continue;
        b2AABB fat = broadPhase.GetFatAABB(id);
        b2AABB shifted = Box(fat.lowerBound.x + 3.0f, fat.lowerBound.y, fat.upperBound.x + 3.0f, fat.upperBound.y);
        broadPhase.MoveProxy(id, shifted, b2Vec2(3.0f, 0.0f));
        moved.insert(id);
    }
    PairRecorder after;
    broadPhase.UpdatePairs(&after);
    std::vector<std::pair<int32_t, int32_t>> afterIds = reportedIds(after);
    EXPECT_EQ(afterIds, BruteForcePairs(broadPhase, moved, finite));
    for (const auto& pair : afterIds)
        EXPECT_TRUE(pair.first != broken && pair.second != broken);
    const b2AABB& rootAfter = broadPhase.GetTree().GetNodes()[broadPhase.GetTree().GetRoot()].aabb;
    EXPECT_TRUE(rootAfter.lowerBound.IsValid() && rootAfter.upperBound.IsValid());
}

TEST(BroadPhase, TenThousandRandomOperationsKeepTheTreeSoundAndThePairsExact)
{
    b2BroadPhase broadPhase;
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> position(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    std::uniform_real_distribution<float> step(-1.5f, 1.5f);
    std::uniform_int_distribution<int> operation(0, 99);

    std::map<int32_t, b2AABB> boxes;
    std::set<int32_t> live;
    std::set<int32_t> moved;
    // Each proxy's user data is a serial of its own, mapped back to its id when pairs come in.
    std::map<int32_t, int32_t> idOfSerial;
    int32_t nextSerial = 0;
    int32_t updates = 0;
    size_t reportedPairs = 0;

    for (int32_t i = 0; i < 10000; ++i)
    {
        int op = operation(random);
        if (live.size() < 20 || op < 30)
        {
            float x = position(random), y = position(random);
            b2AABB box = Box(x, y, x + size(random), y + size(random));
            int32_t serial = nextSerial++;
            int32_t id = broadPhase.CreateProxy(box, TagOf(serial));
            idOfSerial[serial] = id;
            live.insert(id);
            boxes[id] = box;
            moved.insert(id);
        }
        else if (op < 45)
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            int32_t id = *it;
            broadPhase.DestroyProxy(id);
            live.erase(id);
            boxes.erase(id);
            moved.erase(id);
        }
        else
        {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            int32_t id = *it;
            b2Vec2 displacement(step(random), step(random));
            b2AABB box = boxes[id];
            box.lowerBound += displacement;
            box.upperBound += displacement;
            b2AABB fatBefore = broadPhase.GetFatAABB(id);
            int32_t movesBefore = broadPhase.GetMoveCount();
            broadPhase.MoveProxy(id, box, displacement);
            boxes[id] = box;
            bool reinserted = broadPhase.GetMoveCount() > movesBefore;
            ASSERT_EQ(reinserted, !fatBefore.Contains(box)) << i;
            if (reinserted)
                moved.insert(id);
        }

        if (i % 97 == 0)
        {
            std::string fault = CheckTreeStructure(broadPhase.GetTree(), boxes);
            ASSERT_EQ(fault, "") << "after operation " << i;
        }
        if (i % 50 == 49)
        {
            std::vector<std::pair<int32_t, int32_t>> expected = BruteForcePairs(broadPhase, moved, live);
            PairRecorder recorder;
            broadPhase.UpdatePairs(&recorder);
            std::vector<std::pair<int32_t, int32_t>> reported;
            for (const auto& pair : recorder.pairs)
                reported.push_back(std::make_pair(idOfSerial[pair.first], idOfSerial[pair.second]));
            // The oracle's pairs, in its ascending order.
            ASSERT_EQ(reported, expected) << "update after operation " << i;
            reportedPairs += reported.size();
            moved.clear();
            ++updates;
        }
    }
    EXPECT_EQ(updates, 200);
    EXPECT_GT(reportedPairs, 1000u);
    EXPECT_LE(broadPhase.GetTree().GetMaxBalance(), 1);
    EXPECT_TRUE(broadPhase.GetTree().Validate());
}
} // namespace
