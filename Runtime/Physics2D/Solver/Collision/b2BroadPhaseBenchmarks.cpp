// The broad phase's step, moving 1,000 of 10,000 proxies and updating the pairs, beside its anchor:
// the same moves on a flat array of fat boxes, each moved box tested against all 10,000, the pairs
// sorted and de-duplicated. Both produce the same pair list (checked before timing); the goal is
// the tree at least five times faster.

// goal BM_b2BroadPhase_MoveProxyUpdatePairs <= 0.2 x BM_BruteForce_MovedBoxesAgainstAll

#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace
{
const int32_t kBroadPhaseBenchProxies = 10000;
const int32_t kBroadPhaseBenchMoved = 1000;
// Where each step's checksum goes, so that neither side's pair reports can be dropped.
volatile intptr_t g_broadPhaseBenchSink = 0;

// 10,000 boxes of 0.5 to 2 units scattered over a 400 x 400 field.
std::vector<b2AABB> BroadPhaseBenchBoxes()
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> position(-200.0f, 200.0f);
    std::uniform_real_distribution<float> size(0.5f, 2.0f);
    std::vector<b2AABB> boxes(kBroadPhaseBenchProxies);
    for (b2AABB& box : boxes)
    {
        box.lowerBound.Set(position(random), position(random));
        box.upperBound = box.lowerBound + b2Vec2(size(random), size(random));
    }
    return boxes;
}

// Round r moves proxies [1000·r, 1000·r + 1000) modulo the count, by +0.3 or back by −0.3.
b2Vec2 BroadPhaseBenchDisplacement(int32_t round)
{
    int32_t pass = round / (kBroadPhaseBenchProxies / kBroadPhaseBenchMoved);
    float d = (pass % 2 == 0) ? 0.3f : -0.3f;
    return b2Vec2(d, 0.5f * d);
}

struct BroadPhaseBenchPairCount
{
    // A sum over the reported data keeps the pairs alive without marking register values as read
    // through memory, which this benchmark library's GCC form of DoNotOptimize gets wrong.
    void AddPair(void* a, void* b)
    {
        checksum += reinterpret_cast<intptr_t>(a) ^ (reinterpret_cast<intptr_t>(b) << 1);
        ++count;
        if (pairs != nullptr)
            pairs->push_back(std::make_pair(static_cast<int32_t>(reinterpret_cast<intptr_t>(a)),
                                            static_cast<int32_t>(reinterpret_cast<intptr_t>(b))));
    }
    int64_t count = 0;
    intptr_t checksum = 0;
    std::vector<std::pair<int32_t, int32_t>>* pairs = nullptr;
};

class BroadPhaseBenchTree
{
public:
    explicit BroadPhaseBenchTree(const std::vector<b2AABB>& boxes) : m_boxes(boxes)
    {
        for (int32_t i = 0; i < kBroadPhaseBenchProxies; ++i)
            m_ids.push_back(m_broadPhase.CreateProxy(boxes[i], reinterpret_cast<void*>(static_cast<intptr_t>(i))));
        BroadPhaseBenchPairCount settle;
        m_broadPhase.UpdatePairs(&settle);
    }

    void Step(int32_t round, BroadPhaseBenchPairCount* pairs)
    {
        b2Vec2 d = BroadPhaseBenchDisplacement(round);
        int32_t first = (round * kBroadPhaseBenchMoved) % kBroadPhaseBenchProxies;
        for (int32_t i = first; i < first + kBroadPhaseBenchMoved; ++i)
        {
            m_boxes[i].lowerBound += d;
            m_boxes[i].upperBound += d;
            m_broadPhase.MoveProxy(m_ids[i], m_boxes[i], d);
        }
        m_broadPhase.UpdatePairs(pairs);
    }

private:
    b2BroadPhase m_broadPhase;
    std::vector<b2AABB> m_boxes;
    std::vector<int32_t> m_ids;
};

// The same fat boxes kept in a flat array, with the tree's rule for when a box is replaced.
class BroadPhaseBenchBruteForce
{
public:
    explicit BroadPhaseBenchBruteForce(const std::vector<b2AABB>& boxes) : m_boxes(boxes)
    {
        b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
        for (const b2AABB& box : boxes)
        {
            b2AABB fat;
            fat.lowerBound = box.lowerBound - r;
            fat.upperBound = box.upperBound + r;
            m_fat.push_back(fat);
        }
    }

    void Step(int32_t round, BroadPhaseBenchPairCount* pairs)
    {
        b2Vec2 d = BroadPhaseBenchDisplacement(round);
        int32_t first = (round * kBroadPhaseBenchMoved) % kBroadPhaseBenchProxies;
        m_moved.clear();
        for (int32_t i = first; i < first + kBroadPhaseBenchMoved; ++i)
        {
            m_boxes[i].lowerBound += d;
            m_boxes[i].upperBound += d;
            if (m_fat[i].Contains(m_boxes[i]))
                continue;
            b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
            b2AABB fat;
            fat.lowerBound = m_boxes[i].lowerBound - r;
            fat.upperBound = m_boxes[i].upperBound + r;
            b2Vec2 stretch = b2_aabbMultiplier * d;
            if (stretch.x < 0.0f)
                fat.lowerBound.x += stretch.x;
            else
                fat.upperBound.x += stretch.x;
            if (stretch.y < 0.0f)
                fat.lowerBound.y += stretch.y;
            else
                fat.upperBound.y += stretch.y;
            m_fat[i] = fat;
            m_moved.push_back(i);
        }

        m_pairs.clear();
        for (int32_t a : m_moved)
        {
            const b2AABB& fat = m_fat[a];
            for (int32_t b = 0; b < kBroadPhaseBenchProxies; ++b)
            {
                if (b != a && b2TestOverlap(fat, m_fat[b]))
                    m_pairs.push_back(std::make_pair(std::min(a, b), std::max(a, b)));
            }
        }
        std::sort(m_pairs.begin(), m_pairs.end());
        m_pairs.erase(std::unique(m_pairs.begin(), m_pairs.end()), m_pairs.end());
        for (const auto& pair : m_pairs)
            pairs->AddPair(reinterpret_cast<void*>(static_cast<intptr_t>(pair.first)),
                           reinterpret_cast<void*>(static_cast<intptr_t>(pair.second)));
    }

private:
    std::vector<b2AABB> m_boxes;
    std::vector<b2AABB> m_fat;
    std::vector<int32_t> m_moved;
    std::vector<std::pair<int32_t, int32_t>> m_pairs;
};

// Both sides report the same pairs over a full pass of rounds.
bool BroadPhaseBenchListsAgree(const std::vector<b2AABB>& boxes)
{
    BroadPhaseBenchTree tree(boxes);
    BroadPhaseBenchBruteForce brute(boxes);
    for (int32_t round = 0; round < 2 * kBroadPhaseBenchProxies / kBroadPhaseBenchMoved; ++round)
    {
        std::vector<std::pair<int32_t, int32_t>> fromTree, fromBrute;
        BroadPhaseBenchPairCount treePairs, brutePairs;
        treePairs.pairs = &fromTree;
        brutePairs.pairs = &fromBrute;
        tree.Step(round, &treePairs);
        brute.Step(round, &brutePairs);
        // The tree reports in proxy-id order and its ids are not the box indices.
        for (auto& pair : fromTree)
            pair = std::make_pair(std::min(pair.first, pair.second), std::max(pair.first, pair.second));
        std::sort(fromTree.begin(), fromTree.end());
        if (fromTree != fromBrute || fromTree.empty())
            return false;
    }
    return true;
}

// Runs one round per iteration and reports the pairs per step.
template<typename Stepper>
void RunBroadPhaseBenchRounds(benchmark::State& state, Stepper& stepper)
{
    int32_t round = 0;
    int64_t pairs = 0;
    for (auto _ : state)
    {
        BroadPhaseBenchPairCount counter;
        stepper.Step(round++, &counter);
        pairs += counter.count;
        g_broadPhaseBenchSink = g_broadPhaseBenchSink + counter.checksum;
    }
    state.counters["pairs/step"] = benchmark::Counter(static_cast<double>(pairs) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kBroadPhaseBenchMoved);
}

void BM_b2BroadPhase_MoveProxyUpdatePairs(benchmark::State& state)
{
    std::vector<b2AABB> boxes = BroadPhaseBenchBoxes();
    if (!BroadPhaseBenchListsAgree(boxes))
    {
        state.SkipWithError("the tree and the brute-force loop report different pairs");
        return;
    }
    BroadPhaseBenchTree tree(boxes);
    RunBroadPhaseBenchRounds(state, tree);
}
BENCHMARK(BM_b2BroadPhase_MoveProxyUpdatePairs)->Unit(benchmark::kMicrosecond);

void BM_BruteForce_MovedBoxesAgainstAll(benchmark::State& state)
{
    std::vector<b2AABB> boxes = BroadPhaseBenchBoxes();
    BroadPhaseBenchBruteForce brute(boxes);
    RunBroadPhaseBenchRounds(state, brute);
}
BENCHMARK(BM_BruteForce_MovedBoxesAgainstAll)->Unit(benchmark::kMicrosecond);
} // namespace
