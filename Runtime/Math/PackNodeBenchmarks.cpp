// Placing 1000 rectangles of 8 to 64 texels into a 2048 square with the packer tree, beside
// stb_rect_pack on the same sizes (goal: at most three times its time).

// goal BM_PackNode_Place1000 <= 1.5 x BM_StbRectPack_Place1000

#include "Runtime/Math/PackNode.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#pragma GCC diagnostic pop

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
const int kRectangleCount = 1000;
const int kAtlasSide = 2048;

std::vector<std::pair<int, int>> RectangleSizes()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> side(8, 64);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < kRectangleCount; ++i)
        sizes.push_back({side(random), side(random)});
    return sizes;
}

void BM_PackNode_Place1000(benchmark::State& state)
{
    const std::vector<std::pair<int, int>> sizes = RectangleSizes();
    int64_t placed = 0;
    for (auto _ : state)
    {
        PackNode root;
        root.Init(0.0f, 0.0f, kAtlasSide, kAtlasSide);
        for (const std::pair<int, int>& size : sizes)
        {
            float width = static_cast<float>(size.first);
            float height = static_cast<float>(size.second);
            placed += root.Insert(width, height, 0.0f, 0.0f, false, false) != nullptr;
        }
        root.DeleteChildren();
    }
    benchmark::DoNotOptimize(placed);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRectangleCount);
}
BENCHMARK(BM_PackNode_Place1000);

void BM_StbRectPack_Place1000(benchmark::State& state)
{
    const std::vector<std::pair<int, int>> sizes = RectangleSizes();
    std::vector<stbrp_node> nodes(kAtlasSide);
    std::vector<stbrp_rect> rects(kRectangleCount);
    int64_t placed = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRectangleCount; ++i)
            rects[i] = stbrp_rect{i, sizes[i].first, sizes[i].second, 0, 0, 0};
        stbrp_context context;
        stbrp_init_target(&context, kAtlasSide, kAtlasSide, nodes.data(), kAtlasSide);
        placed += stbrp_pack_rects(&context, rects.data(), kRectangleCount);
    }
    benchmark::DoNotOptimize(placed);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRectangleCount);
}
BENCHMARK(BM_StbRectPack_Place1000);
}
