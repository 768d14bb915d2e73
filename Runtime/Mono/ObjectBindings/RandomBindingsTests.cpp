#include "Runtime/Math/Random.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <string>

// The natives, called directly where a test needs the exact words; the scripts' checks go through
// the managed class.
int32_t Random_Get_Custom_PropSeed();
void Random_Set_Custom_PropSeed(int32_t value);
void Random_CUSTOM_InitState(int32_t seed);
void Random_CUSTOM_INTERNAL_get_state(uint32_t* value);
void Random_CUSTOM_INTERNAL_set_state(const uint32_t* value);
float Random_CUSTOM_Range(float min, float max);
int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max);
float Random_Get_Custom_PropValue();
void Random_CUSTOM_INTERNAL_get_insideUnitSphere(float* value);
void Random_CUSTOM_GetRandomUnitCircle(float* output);
void Random_CUSTOM_INTERNAL_get_onUnitSphere(float* value);
void Random_CUSTOM_INTERNAL_get_rotation(float* value);
void Random_CUSTOM_INTERNAL_get_rotationUniform(float* value);

using namespace ObjectBindingTestSupport;

namespace
{
struct RandomWords
{
    uint32_t w[4];
    bool operator==(const RandomWords& o) const
    {
        return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3];
    }
};

std::ostream& operator<<(std::ostream& out, const RandomWords& s)
{
    return out << std::hex << "(" << s.w[0] << ", " << s.w[1] << ", " << s.w[2] << ", " << s.w[3] << ")" << std::dec;
}

RandomWords ReadRandomState()
{
    RandomWords s;
    Random_CUSTOM_INTERNAL_get_state(s.w);
    return s;
}

void WriteRandomState(const RandomWords& s)
{
    Random_CUSTOM_INTERNAL_set_state(s.w);
}

// The scripts' generator is the process's one: every test leaves it as it found it.
class RandomBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Saved = ReadRandomState();
    }
    void TearDown() override
    {
        WriteRandomState(m_Saved);
        ObjectBindingTest::TearDown();
    }

    static std::string RunRandomCheck(const char* method)
    {
        ScriptingObjectPtr exception = nullptr;
        CallTestStatic("RandomBindingChecks", method, 0, [](ManagedArgumentList&) {}, &exception);
        if (exception == nullptr)
            return "";
        ManagedExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        return info.message.empty() ? std::string("an exception without a message") : info.message;
    }

    RandomWords m_Saved{};
};

// Every expected word and float bit pattern below was computed outside the engine: the seeding
// chain, the xorshift step and the 23-bit float conversion written out in another language.
struct SeedCase
{
    uint32_t seed;
    RandomWords state;
    uint32_t draws[4];
    uint32_t unitBits[3];
};

const SeedCase kSeedCases[] = {
    {0u, {{0x0u, 0x1u, 0x6c078966u, 0x714acb3fu}}, {0x714ac516u, 0x714ac336u, 0x215638c0u, 0x6621ce6u},
     {0x3f158a2du, 0x3f15866du, 0x3f2c7181u}},
    {1u, {{0x1u, 0x6c078966u, 0x714acb3fu, 0xdbffe6dcu}}, {0xdbfff5aau, 0x8be31b0au, 0xacd72a7au, 0x883af03au},
     {0x3f7feb56u, 0x3f463616u, 0x3f2e54f5u}},
    {42u, {{0x2au, 0xb93c8a93u, 0x49105700u, 0xf3015301u}}, {0xf3001c1bu, 0xae3578fau, 0x6556926bu, 0x9c365c9bu},
     {0x3a60d802u, 0x3ed5e3eau, 0x3f2d24d7u}},
    {0xffffffffu, {{0xffffffffu, 0x93f8769cu, 0x66c4478du, 0x695afa2u}},
     {0x695a888u, 0x56897250u, 0x1235af23u, 0xb976fa78u}, {0x3e2d4441u, 0x3d972501u, 0x3ed6bc8eu}},
    {123456789u, {{0x75bcd15u, 0x7f8b264au, 0xd69b533u, 0x5511c820u}},
     {0x8cfb94f2u, 0xaa644a51u, 0xeae4b203u, 0x316f37b7u}, {0x3f7729e6u, 0x3f4894a4u, 0x3f496408u}},
};

TEST_F(RandomBindingsTest, SeedingStepAndUnitFloatsMatchTheTables)
{
    for (const SeedCase& c : kSeedCases)
    {
        SCOPED_TRACE(c.seed);
        Random_CUSTOM_InitState(int32_t(c.seed));
        EXPECT_EQ(c.state, ReadRandomState());
        // Each value draw is one raw step; the step's result is the new last word.
        for (uint32_t draw : c.draws)
        {
            Random_Get_Custom_PropValue();
            EXPECT_EQ(draw, ReadRandomState().w[3]);
        }
        Random_Set_Custom_PropSeed(int32_t(c.seed));
        EXPECT_EQ(c.state, ReadRandomState()) << "set_seed seeds as InitState does";
        for (uint32_t bits : c.unitBits)
            EXPECT_EQ(bits, std::bit_cast<uint32_t>(Random_Get_Custom_PropValue()));
    }
}

TEST_F(RandomBindingsTest, SeedIsTheFirstWordUntilTheFirstDraw)
{
    Random_Set_Custom_PropSeed(42);
    EXPECT_EQ(42, Random_Get_Custom_PropSeed());
    Random_Get_Custom_PropValue();
    EXPECT_EQ(-1187214701, Random_Get_Custom_PropSeed()) << "42 * 1812433253 + 1 read as signed";
    EXPECT_EQ("", RunRandomCheck("SeedReadsTheFirstWordUntilTheFirstDraw"));
}

// States whose next word is chosen: with x = 0 the step gives w ^ (w >> 19).
TEST_F(RandomBindingsTest, UnitFloatEndsAreReachable)
{
    WriteRandomState({{0u, 0u, 0u, 0x7FFFF0u}}); // next word 0x7FFFFF
    EXPECT_EQ(1.0f, Random_Get_Custom_PropValue());
    WriteRandomState({{0u, 0u, 0u, 0u}});
    EXPECT_EQ(0.0f, Random_Get_Custom_PropValue());
    WriteRandomState({{0u, 0u, 0u, 0x7FFFF0u}});
    EXPECT_EQ(5.0f, Random_CUSTOM_Range(5.0f, -3.0f)) << "t = 1 gives min";
    WriteRandomState({{0u, 0u, 0u, 0u}});
    EXPECT_EQ(-3.0f, Random_CUSTOM_Range(5.0f, -3.0f)) << "t = 0 gives max";
}

TEST_F(RandomBindingsTest, FloatRangesFollowTheTables)
{
    EXPECT_EQ(1.0f, Random_CUSTOM_Range(1.0f, 1.0f));
    Random_CUSTOM_InitState(7);
    for (uint32_t bits : {0x401f5f9au, 0x402b37c8u, 0x402c7e78u})
        EXPECT_EQ(bits, std::bit_cast<uint32_t>(Random_CUSTOM_Range(3.0f, 2.0f)));
    for (int i = 0; i < 2000; ++i)
    {
        const float v = Random_CUSTOM_Range(3.0f, 2.0f);
        ASSERT_TRUE(v >= 2.0f && v <= 3.0f) << v;
    }
}

TEST_F(RandomBindingsTest, IntegerRanges)
{
    struct IntRangeCase
    {
        int32_t min, max;
        int32_t expected[6];
    };
    const IntRangeCase cases[] = {
        {0, 10, {0, 0, 9, 4, 4, 9}},
        {10, 0, {10, 10, 1, 6, 6, 1}},
        {-5, 3, {-3, -5, -4, -1, -1, -2}},
    };
    for (const IntRangeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        Random_CUSTOM_InitState(7);
        for (int32_t expected : c.expected)
            EXPECT_EQ(expected, Random_CUSTOM_RandomRangeInt(c.min, c.max));
    }

    // Equal ends: the end itself, and nothing drawn.
    Random_CUSTOM_InitState(7);
    const RandomWords before = ReadRandomState();
    EXPECT_EQ(5, Random_CUSTOM_RandomRangeInt(5, 5));
    EXPECT_EQ(before, ReadRandomState());

    // 10..0 gives 1 to 10, both ends.
    bool seen[11] = {};
    for (int i = 0; i < 4000; ++i)
    {
        const int32_t v = Random_CUSTOM_RandomRangeInt(10, 0);
        ASSERT_TRUE(v >= 1 && v <= 10) << v;
        seen[v] = true;
    }
    for (int v = 1; v <= 10; ++v)
        EXPECT_TRUE(seen[v]) << v;
}

// The full range: the difference 2^32 - 1 is unsigned, so the largest words wrap to the ends below
// the maximum. With x = 0 a state whose last word is w yields w ^ (w >> 19).
TEST_F(RandomBindingsTest, TheFullIntegerRangeNeverGivesTheMaximum)
{
    Random_CUSTOM_InitState(7);
    for (int32_t expected : {-599867598, -1906937968, -329712399, 1152022316})
        EXPECT_EQ(expected, Random_CUSTOM_RandomRangeInt(INT_MIN, INT_MAX));
    WriteRandomState({{0u, 0u, 0u, 0xFFFFE000u}}); // next word 0xFFFFFFFF
    EXPECT_EQ(INT_MIN, Random_CUSTOM_RandomRangeInt(INT_MIN, INT_MAX));
    WriteRandomState({{0u, 0u, 0u, 0xFFFFE001u}}); // next word 0xFFFFFFFE
    EXPECT_EQ(INT_MAX - 1, Random_CUSTOM_RandomRangeInt(INT_MIN, INT_MAX));
    WriteRandomState({{0u, 0u, 0u, 0xFFFFE000u}});
    EXPECT_EQ(INT_MAX, Random_CUSTOM_RandomRangeInt(INT_MAX, INT_MIN)) << "min > max: min - 0";
    WriteRandomState({{0u, 0u, 0u, 0xFFFFE001u}});
    EXPECT_EQ(INT_MIN + 1, Random_CUSTOM_RandomRangeInt(INT_MAX, INT_MIN));
}

// Points and rotations at seeds 42 and 1: the values computed outside the engine in single precision
// (sines, cosines and the cube root may differ from the C library's by an ulp), and the state after
// the draw, which shows how many words each member takes.
struct DerivedCase
{
    const char* name;
    void (*draw)(float*);
    int count;
    uint32_t seed;
    float expected[4];
    RandomWords after;
};

const DerivedCase kDerivedCases[] = {
    {"onUnitSphere", &Random_CUSTOM_INTERNAL_get_onUnitSphere, 3, 42u, {-0.0509033576f, -0.0289269984f, 0.998284578f},
     {{0x49105700u, 0xf3015301u, 0xf3001c1bu, 0xae3578fau}}},
    {"onUnitSphere", &Random_CUSTOM_INTERNAL_get_onUnitSphere, 3, 1u, {0.00539216213f, 0.035096176f, -0.999369383f},
     {{0x714acb3fu, 0xdbffe6dcu, 0xdbfff5aau, 0x8be31b0au}}},
    {"insideUnitSphere", &Random_CUSTOM_INTERNAL_get_insideUnitSphere, 3, 42u,
     {-0.0446822979f, -0.0253917389f, 0.876281083f}, {{0xf3015301u, 0xf3001c1bu, 0xae3578fau, 0x6556926bu}}},
    {"insideUnitSphere", &Random_CUSTOM_INTERNAL_get_insideUnitSphere, 3, 1u,
     {0.00474396953f, 0.0308772586f, -0.879235029f}, {{0xdbffe6dcu, 0xdbfff5aau, 0x8be31b0au, 0xacd72a7au}}},
    {"insideUnitCircle", &Random_CUSTOM_GetRandomUnitCircle, 2, 42u, {0.763039052f, -0.00411208719f},
     {{0x49105700u, 0xf3015301u, 0xf3001c1bu, 0xae3578fau}}},
    {"insideUnitCircle", &Random_CUSTOM_GetRandomUnitCircle, 2, 1u, {0.475117177f, 0.000941275852f},
     {{0x714acb3fu, 0xdbffe6dcu, 0xdbfff5aau, 0x8be31b0au}}},
    {"rotation", &Random_CUSTOM_INTERNAL_get_rotation, 4, 42u,
     {0.922639549f, 0.152026743f, -0.325961918f, 0.139186144f}, {{0xf3001c1bu, 0xae3578fau, 0x6556926bu, 0x9c365c9bu}}},
    {"rotation", &Random_CUSTOM_INTERNAL_get_rotation, 4, 1u,
     {-0.833707213f, -0.457598299f, -0.301965505f, 0.0659775212f}, {{0xdbfff5aau, 0x8be31b0au, 0xacd72a7au, 0x883af03au}}},
    {"rotationUniform", &Random_CUSTOM_INTERNAL_get_rotationUniform, 4, 42u,
     {0.014469659f, 0.0254625194f, -0.894422829f, 0.44626227f}, {{0xf3015301u, 0xf3001c1bu, 0xae3578fau, 0x6556926bu}}},
    {"rotationUniform", &Random_CUSTOM_INTERNAL_get_rotationUniform, 4, 1u,
     {-0.98824656f, -0.151833788f, -0.0161133781f, 0.00746106962f}, {{0xdbffe6dcu, 0xdbfff5aau, 0x8be31b0au, 0xacd72a7au}}},
};

TEST_F(RandomBindingsTest, PointsAndRotationsMatchTheTablesAndDrawTheirWordCount)
{
    for (const DerivedCase& c : kDerivedCases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " at seed " << c.seed);
        Random_CUSTOM_InitState(int32_t(c.seed));
        float out[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        c.draw(out);
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(c.expected[i], out[i], 3e-7f) << "component " << i;
        for (int i = c.count; i < 4; ++i)
            EXPECT_EQ(9.0f, out[i]) << "written past the result";
        EXPECT_EQ(c.after, ReadRandomState());
    }
}

TEST_F(RandomBindingsTest, RotationsKeepANonNegativeW)
{
    Random_CUSTOM_InitState(2024);
    for (int i = 0; i < 2000; ++i)
    {
        float q[4];
        Random_CUSTOM_INTERNAL_get_rotation(q);
        ASSERT_GE(q[3], 0.0f) << "rotation " << i;
        Random_CUSTOM_INTERNAL_get_rotationUniform(q);
        ASSERT_GE(q[3], 0.0f) << "uniform rotation " << i;
    }
}

// Four draws just above one half give components near zero (the last -1.9e-6); their length is
// below 1e-5, so the rotation is the identity rather than their direction.
TEST_F(RandomBindingsTest, ANearZeroRotationIsTheIdentity)
{
    WriteRandomState({{0x12424040u, 0x2004008u, 0x2004008u, 0x0u}});
    float q[4];
    Random_CUSTOM_INTERNAL_get_rotation(q);
    EXPECT_EQ(0.0f, q[0]);
    EXPECT_EQ(0.0f, q[1]);
    EXPECT_EQ(0.0f, q[2]);
    EXPECT_EQ(1.0f, q[3]);
    EXPECT_EQ(0x400008u, ReadRandomState().w[3]) << "four words drawn";
}

TEST_F(RandomBindingsTest, ScriptsSaveAndRestoreTheStateAndReadStructsInOrder)
{
    EXPECT_EQ("", RunRandomCheck("ASavedStateRepeatsTheDraws"));
    EXPECT_EQ("", RunRandomCheck("StructResultsKeepTheirComponentOrder"));
}

TEST_F(RandomBindingsTest, ColorHSVDrawsHueSaturationValueAndAlphaBetweenTheirLimits)
{
    EXPECT_EQ("", RunRandomCheck("ColorHSVDrawsEachLimitInOrder"));
}
} // namespace
