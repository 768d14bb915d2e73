#include "Runtime/ParticleSystem/Modules/UVModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>

namespace
{
// count particles of the given ages (percent), seeds spread over the generator.
struct SheetRig
{
    explicit SheetRig(uint32_t count) : count(count)
    {
        streams = ParticleStreams::Create();
        streams->Reserve(64);
        streams->Resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            streams->agePercent[i] = 0.0f;
            streams->randomSeed[i] = 0x9E3779B9u * (i + 11);
        }
    }
    ~SheetRig() { streams->Release(); }
    SheetRig(const SheetRig&) = delete;
    SheetRig& operator=(const SheetRig&) = delete;

    void SetAges(float age)
    {
        for (uint32_t i = 0; i < count; ++i)
            streams->agePercent[i] = age;
    }
    void Run(const UVModule& module) { module.Update(*streams, positions); }
    // The frame the geometry draws for particle i.
    int Frame(const UVModule& module, uint32_t i) const
    {
        return int(std::floor(positions[i] * float(module.tilesX) * float(module.tilesY)));
    }

    uint32_t count;
    ParticleStreams* streams;
    alignas(16) float positions[64];
};

UVModule UVSheetOf(int32_t tilesX, int32_t tilesY)
{
    UVModule module;
    module.enabled = true;
    module.tilesX = tilesX;
    module.tilesY = tilesY;
    return module;
}
} // namespace

TEST(UVModule, AFreshSheetRunsThroughEveryFrameOncePerLife)
{
    const UVModule fresh;
    EXPECT_EQ(0x3F7FF972u, std::bit_cast<uint32_t>(fresh.frameOverTime.scalar));
    EXPECT_EQ(kMinMaxStateCurve, fresh.frameOverTime.minMaxState);
    EXPECT_EQ(kMinMaxStateScalar, fresh.startFrame.minMaxState);
    EXPECT_EQ(1, fresh.tilesX);
    EXPECT_EQ(1.0f, fresh.cycles);
    EXPECT_EQ(-1, fresh.uvChannelMask);
    EXPECT_TRUE(fresh.randomRow);

    struct Case
    {
        float cycles;
        float age;
        int frame;
    };
    const Case cases[] = {
        {1.0f, 50.0f, 7},
        {1.0f, 99.99f, 15},
        {1.0f, 100.0f, 15},
        {2.0f, 50.0f, 15},
        {2.0f, 75.0f, 7},
    };
    for (const Case& c : cases)
    {
        UVModule module = UVSheetOf(4, 4);
        module.cycles = c.cycles;
        SheetRig rig(5);
        rig.SetAges(c.age);
        rig.Run(module);
        for (uint32_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(c.frame, rig.Frame(module, i)) << c.cycles << " cycles at " << c.age;
            EXPECT_GE(rig.positions[i], 0.0f);
            EXPECT_LT(rig.positions[i], 1.0f);
        }
    }
    UVModule module = UVSheetOf(4, 4);
    SheetRig rig(4);
    rig.SetAges(50.0f);
    rig.Run(module);
    EXPECT_NEAR(0.49995f, rig.positions[0], 1e-6f);
}

// With a constant start frame and frame over time every particle shows one frame, whatever its age:
// the fraction of start + frame * cycles on the whole sheet, or that fraction of a row inside a fixed
// row (a quarter of the sheet each on 4 x 4). Seven particles: the last group of four is partly spare.
TEST(UVModule, ConstantFramesPlaceEveryParticleAlike)
{
    struct Case
    {
        const char* what;
        float start, frame, cycles;
        bool singleRow;
        float position;
    };
    const Case cases[] = {
        {"whole sheet", 0.25f, 0.5f, 1.0f, false, 0.75f},
        {"whole sheet, wrapping after two cycles", 0.25f, 0.5f, 2.0f, false, 0.25f},
        {"row 2", 0.0f, 0.5f, 1.0f, true, 0.5f + 0.5f * 0.25f},
    };
    for (const Case& c : cases)
    {
        UVModule module = UVSheetOf(4, 4);
        module.startFrame.SetScalar(c.start);
        module.frameOverTime.SetScalar(c.frame);
        module.cycles = c.cycles;
        module.animationType = c.singleRow ? kUVAnimationSingleRow : kUVAnimationWholeSheet;
        module.randomRow = false;
        module.rowIndex = 2;
        SheetRig rig(7);
        for (uint32_t i = 0; i < 7; ++i)
            rig.streams->agePercent[i] = 12.0f * float(i);
        for (float& position : rig.positions)
            position = -1.0f;
        rig.Run(module);
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_FLOAT_EQ(c.position, rig.positions[i]) << c.what << ", particle " << i;
    }
}

TEST(UVModule, SingleRowsStayInTheirRow)
{
    UVModule fixed = UVSheetOf(4, 4);
    fixed.animationType = kUVAnimationSingleRow;
    fixed.randomRow = false;
    fixed.rowIndex = 2;
    std::set<int> frames;
    for (float age : {0.0f, 20.0f, 40.0f, 60.0f, 80.0f, 99.0f})
    {
        SheetRig rig(4);
        rig.SetAges(age);
        rig.Run(fixed);
        EXPECT_GE(rig.positions[0], 0.5f) << age;
        EXPECT_LT(rig.positions[0], 0.75f) << age;
        frames.insert(rig.Frame(fixed, 0));
    }
    EXPECT_EQ((std::set<int>{8, 9, 10, 11}), frames);

    // Random rows: each particle keeps one row for its whole life; together they fill the sheet.
    UVModule random = UVSheetOf(4, 4);
    random.animationType = kUVAnimationSingleRow;
    SheetRig young(64), old(64);
    old.SetAges(90.0f);
    young.Run(random);
    old.Run(random);
    std::set<int> rows;
    for (uint32_t i = 0; i < 64; ++i)
    {
        const int row = young.Frame(random, i) / 4;
        EXPECT_EQ(row, old.Frame(random, i) / 4) << i;
        const float r = ParticleRandom01(young.streams->randomSeed[i], kUVRowRandomOffset);
        EXPECT_EQ(int(std::floor(r * 4.0f)) < 3 ? int(std::floor(r * 4.0f)) : 3, row) << i;
        rows.insert(row);
    }
    EXPECT_EQ(4u, rows.size());
}

TEST(UVModule, RandomStartFramesAreFixedPerParticle)
{
    UVModule module = UVSheetOf(4, 4);
    module.frameOverTime.SetScalar(0.0f);
    module.startFrame.minMaxState = kMinMaxStateTwoScalars;
    module.startFrame.scalar = 0.9999f;
    module.startFrame.minCurve.m_Curve.clear();
    module.startFrame.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 0.0f, 0.0f, 0.0f});
    module.startFrame.maxCurve.m_Curve.clear();
    module.startFrame.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 1.0f, 0.0f, 0.0f});
    module.startFrame.Rebuild();
    SheetRig young(16), old(16);
    old.SetAges(70.0f);
    young.Run(module);
    old.Run(module);
    std::set<int> frames;
    for (uint32_t i = 0; i < 16; ++i)
    {
        const float r = ParticleRandom01(young.streams->randomSeed[i], kUVStartFrameRandomOffset);
        EXPECT_FLOAT_EQ(0.9999f * r, young.positions[i]) << i;
        EXPECT_EQ(young.positions[i], old.positions[i]) << i;
        frames.insert(young.Frame(module, i));
    }
    EXPECT_GT(frames.size(), 4u);
}

TEST(UVModule, ScriptValuesOutsideTheSheetStayOnIt)
{
    struct Case
    {
        const char* name;
        int32_t tilesX, tilesY, type, row;
        bool randomRow;
        float cycles;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"no tiles", 0, 0, 1, 0, false, 1.0f},
        {"negative tiles", -3, -5, 1, 0, true, 1.0f},
        {"a tile product past 32 bits", 100000, 100000, 1, 99999, false, 3.0f},
        {"a row below the sheet", 4, 4, 1, 9, false, 1.0f},
        {"a row above it", 4, 4, 1, -5, false, 1.0f},
        {"a NaN cycle count", 4, 4, 0, 0, false, nan},
        {"a huge cycle count", 4, 4, 0, 0, false, 3e38f},
    };
    for (const Case& c : cases)
    {
        UVModule module = UVSheetOf(c.tilesX, c.tilesY);
        module.animationType = c.type;
        module.rowIndex = c.row;
        module.randomRow = c.randomRow;
        module.cycles = c.cycles;
        for (float age : {0.0f, 37.0f, 99.99f})
        {
            SheetRig rig(6);
            rig.SetAges(age);
            rig.Run(module);
            for (uint32_t i = 0; i < 6; ++i)
            {
                EXPECT_GE(rig.positions[i], 0.0f) << c.name << " at " << age;
                EXPECT_LT(rig.positions[i], 1.0f) << c.name << " at " << age;
            }
        }
    }
    // The row is the last one of the sheet.
    UVModule below = UVSheetOf(4, 4);
    below.animationType = kUVAnimationSingleRow;
    below.randomRow = false;
    below.rowIndex = 9;
    SheetRig rig(4);
    rig.SetAges(10.0f);
    rig.Run(below);
    EXPECT_EQ(12, rig.Frame(below, 0));
}

TEST(UVModule, LoadingRepairsAndResetRestoresTheRamp)
{
    UVModule module = UVSheetOf(0, 4);
    module.cycles = 0.4f;
    module.rowIndex = 9;
    module.flipU = 3.0f;
    module.flipV = -1.0f;
    module.animationType = 7;
    module.frameOverTime.SetScalar(2.0f);
    module.startFrame.SetScalar(-1.0f);
    module.CheckConsistency();
    EXPECT_EQ(1, module.tilesX);
    EXPECT_EQ(1.0f, module.cycles);
    EXPECT_EQ(3, module.rowIndex);
    EXPECT_EQ(1.0f, module.flipU);
    EXPECT_EQ(0.0f, module.flipV);
    EXPECT_EQ(1, module.animationType);
    EXPECT_EQ(0.9999f, module.frameOverTime.scalar);
    EXPECT_EQ(0.0f, module.startFrame.scalar);
    module.cycles = 2.7f;
    module.animationType = -2;
    module.CheckConsistency();
    EXPECT_EQ(2.0f, module.cycles);
    EXPECT_EQ(0, module.animationType);

    // Reset brings the ramp back and keeps the start frame's mode and curves.
    UVModule edited;
    edited.frameOverTime.minMaxState = kMinMaxStateScalar;
    edited.frameOverTime.maxCurve.m_Curve.clear();
    edited.startFrame.minMaxState = kMinMaxStateTwoScalars;
    edited.startFrame.scalar = 0.5f;
    edited.Reset();
    EXPECT_EQ(kMinMaxStateCurve, edited.frameOverTime.minMaxState);
    ASSERT_EQ(2u, edited.frameOverTime.maxCurve.m_Curve.size());
    EXPECT_EQ(1.0f, edited.frameOverTime.maxCurve.m_Curve[0].outSlope);
    EXPECT_EQ(1.0f, edited.frameOverTime.maxCurve.m_Curve[1].value);
    EXPECT_EQ(kMinMaxStateTwoScalars, edited.startFrame.minMaxState);
    EXPECT_EQ(0.0f, edited.startFrame.scalar);
}

TEST(UVModule, EveryTransferKeepsTheFieldsWithTheRandomRowLast)
{
    UVModule module = UVSheetOf(5, 3);
    module.animationType = 1;
    module.rowIndex = 2;
    module.cycles = 4.0f;
    module.uvChannelMask = 6;
    module.flipU = 0.25f;
    module.flipV = 0.75f;
    module.randomRow = false;
    module.startFrame.SetScalar(0.5f);
    const std::vector<std::string> fields = {"enabled", "frameOverTime", "startFrame", "tilesX",       "tilesY",
                                             "animationType", "rowIndex", "cycles", "uvChannelMask", "flipU",
                                             "flipV", "randomRow"};
    EXPECT_EQ(fields, ModuleFieldNames(module));
    ExpectEveryTransferRoundTrips(module, [&](const UVModule& read, const char* kind) {
        EXPECT_TRUE(read.enabled) << kind;
        EXPECT_EQ(5, read.tilesX) << kind;
        EXPECT_EQ(3, read.tilesY) << kind;
        EXPECT_EQ(1, read.animationType) << kind;
        EXPECT_EQ(2, read.rowIndex) << kind;
        EXPECT_EQ(4.0f, read.cycles) << kind;
        EXPECT_EQ(6, read.uvChannelMask) << kind;
        EXPECT_EQ(0.25f, read.flipU) << kind;
        EXPECT_EQ(0.75f, read.flipV) << kind;
        EXPECT_FALSE(read.randomRow) << kind;
        EXPECT_EQ(0.5f, read.startFrame.scalar) << kind;
        EXPECT_EQ(module.frameOverTime.scalar, read.frameOverTime.scalar) << kind;
    });
}
