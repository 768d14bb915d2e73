#include "Runtime/Math/Random.h"

#include "Runtime/Math/SimdKernels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void ExpectState(const Rand& random, uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    uint32_t state[4];
    random.GetState(state);
    EXPECT_EQ(state[0], x);
    EXPECT_EQ(state[1], y);
    EXPECT_EQ(state[2], z);
    EXPECT_EQ(state[3], w);
}
}

TEST(Random, SetSeedChainsTheMultiplier)
{
    Rand random;
    random.SetSeed(0);
    ExpectState(random, 0, 1, 1812433254u, 1900727103u);
    // The closed forms of the chain for any seed.
    const uint32_t seed = 0xDEADBEEFu;
    random.SetSeed(seed);
    ExpectState(random, seed, seed * 1812433253u + 1u, seed * 88293849u + 1812433254u, seed * 1790253981u + 1900727103u);
}

TEST(Random, SequenceAfterASeedIsFixed)
{
    // Computed with the xorshift128 recurrence outside the engine.
    const uint32_t expected42[] = {0xf3001c1bu, 0xae3578fau, 0x6556926bu, 0x9c365c9bu, 0x6f256bc2u, 0x6ad23c74u};
    Rand random(42);
    for (uint32_t value : expected42)
        EXPECT_EQ(random.Get(), value);

    const uint32_t expected0[] = {0x714ac516u, 0x714ac336u, 0x215638c0u, 0x06621ce6u};
    random.SetSeed(0);
    for (uint32_t value : expected0)
        EXPECT_EQ(random.Get(), value);

    const float expectedFloats[] = {0.5868507027626038f, 0.8995605707168579f, 0.5325164198875427f, 0.9154857397079468f};
    random.SetSeed(12345);
    for (float value : expectedFloats)
        EXPECT_EQ(random.GetFloat(), value);
}

TEST(Random, ReplacingTheStateRepeatsTheSequence)
{
    Rand first(777);
    Rand second(777);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(first.Get(), second.Get());

    uint32_t saved[4];
    first.GetState(saved);
    uint32_t drawn[8];
    for (uint32_t& value : drawn)
        value = first.Get();
    first.SetState(saved);
    for (uint32_t value : drawn)
        EXPECT_EQ(first.Get(), value);
}

TEST(Random, GetFloatReachesBothEnds)
{
    // x = 0 makes t = 0, so the next word is w ^ (w >> 19) = 0x7FFFF0 ^ 0xF: all 23 low bits set.
    Rand random;
    const uint32_t allOnes[4] = {0, 0, 0, 0x7FFFF0u};
    random.SetState(allOnes);
    EXPECT_EQ(random.GetFloat(), 1.0f);

    const uint32_t zeros[4] = {0, 0, 0, 0};
    random.SetState(zeros);
    EXPECT_EQ(random.GetFloat(), 0.0f);
}

TEST(Random, FloatRangeMapsTheDrawBetweenItsEnds)
{
    Rand random;
    const uint32_t allOnes[4] = {0, 0, 0, 0x7FFFF0u};
    random.SetState(allOnes);
    EXPECT_EQ(random.Range(2.0f, 5.0f), 2.0f);  // e = 1 gives min
    const uint32_t zeros[4] = {0, 0, 0, 0};
    random.SetState(zeros);
    EXPECT_EQ(random.Range(2.0f, 5.0f), 5.0f);  // e = 0 gives max
}

TEST(Random, IntRangeStaysInItsHalfOpenInterval)
{
    Rand random(99);
    uint32_t before[4];
    random.GetState(before);
    EXPECT_EQ(random.Range(5, 5), 5);
    uint32_t after[4];
    random.GetState(after);
    EXPECT_EQ(memcmp(before, after, sizeof(before)), 0) << "equal bounds draw nothing";

    EXPECT_EQ(random.Range(0, 1), 0);
    random.GetState(after);
    EXPECT_NE(memcmp(before, after, sizeof(before)), 0) << "a one-value range still draws";

    bool seen[11] = {};
    for (int i = 0; i < 2000; ++i)
    {
        const int value = random.Range(10, 0);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 10);
        seen[value] = true;
        const int forward = random.Range(-3, 4);
        ASSERT_GE(forward, -3);
        ASSERT_LT(forward, 4);
    }
    for (int value = 1; value <= 10; ++value)
        EXPECT_TRUE(seen[value]) << value;

    // The whole int range neither overflows nor escapes its bounds.
    for (int i = 0; i < 100; ++i)
    {
        const int wide = random.Range(-2147483647 - 1, 2147483647);
        EXPECT_LT(wide, 2147483647);
        const int reversed = random.Range(2147483647, -2147483647 - 1);
        EXPECT_GT(reversed, -2147483647 - 1);
    }
}

TEST(Random, ModuloOfADrawMatchesTheFormula)
{
    Rand reference(5);
    Rand random(5);
    EXPECT_EQ(random.Range(10, 17), 10 + int(reference.Get() % 7u));
    EXPECT_EQ(random.Range(17, 10), 17 - int(reference.Get() % 7u));
}

TEST(Random, SimdRandomLanesAreSeededGenerators)
{
    SimdRandom simd;
    const uint32_t seed[4] = {0, 99, 99, 99};
    simd.SetSeed(seed[0]);
    const uint32_t expectedX[4] = {0, 367, 734, 1101};
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(simd.x[lane], expectedX[lane]);
        EXPECT_EQ(simd.y[lane], expectedX[lane] * 1812433253u + 1u);
    }
    EXPECT_EQ(simd.y[0], 1u);

    // Each lane runs the sequence of a Rand seeded with seed + 367 * lane.
    const uint32_t base = 2024;
    simd.SetSeed(base);
    Rand lanes[4] = {Rand(base), Rand(base + 367), Rand(base + 734), Rand(base + 1101)};
    for (int step = 0; step < 50; ++step)
    {
        uint32_t words[4];
        simd.Get(words);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(words[lane], lanes[lane].Get()) << "lane " << lane << " step " << step;
        float floats[4];
        simd.GetFloat(floats);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(floats[lane], lanes[lane].GetFloat()) << "lane " << lane << " step " << step;
    }
}

TEST(Random, SimdRandomVectorStepMatchesItsScalarTwin)
{
    SimdRandom vector, scalar;
    vector.SetSeed(0xFFFFFFF0u);
    scalar.SetSeed(0xFFFFFFF0u);
    for (int step = 0; step < 200; ++step)
    {
        uint32_t fromVector[4], fromScalar[4];
        math_kernels::SimdRandomGetSimd(vector, fromVector);
        math_kernels::SimdRandomGetScalar(scalar, fromScalar);
        ASSERT_EQ(memcmp(fromVector, fromScalar, sizeof(fromVector)), 0) << step;
        ASSERT_EQ(memcmp(&vector, &scalar, sizeof(vector)), 0) << step;
    }
}

TEST(Random, GlobalRandomIsOneSeededGenerator)
{
    Rand& global = GetGlobalRandom();
    EXPECT_EQ(&global, &GetGlobalRandom());
    global.SetSeed(42);
    EXPECT_EQ(GetGlobalRandom().Get(), 0xf3001c1bu);
}

TEST(Random, SeededValuesAreTheFirstFloatOfASeededGenerator)
{
    // The collapsed seeding chain: x * 0x6AB51B9D + 0x714ACB3F is three SetSeed steps.
    EXPECT_EQ(1812433253u * (1812433253u * (1812433253u * 5u + 1u) + 1u) + 1u, 5u * 0x6AB51B9Du + 0x714ACB3Fu);
    // Low 23 bits all set: the one seed family that reaches exactly 1.
    uint32_t one = 0;
    while ((Rand(one).Get() & 0x7FFFFFu) != 0x7FFFFFu)
        ++one;
    EXPECT_EQ(1.0f, Random01FromSeed(one));

    Rand seeds(77);
    for (int group = 0; group < 2000; ++group)
    {
        uint32_t four[4];
        float expected[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The top bits matter: the vector form multiplies its odd lanes through a shift.
            four[lane] = group < 4 ? 0xFFFFFFFFu - uint32_t(lane + group) : seeds.Get();
            expected[lane] = Rand(four[lane]).GetFloat();
            ASSERT_EQ(expected[lane], Random01FromSeed(four[lane])) << four[lane];
        }
        float lanes[4];
        SimdRandom::Float01FromSeeds(four, lanes);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(expected[lane], lanes[lane]) << "lane " << lane << " seed " << four[lane];
    }
}
