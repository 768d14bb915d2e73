// The particle records: assignment from managed records (live ones only, bounds over all, the
// colour and angle conversions, the 16250 cap), reads with their range check, the array's capacity
// rules and the four generators restarting at each completed scene load.

#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
ManagedParticle Record(float x, float energy, float startEnergy = 0.0f)
{
    ManagedParticle record = {};
    record.position = Vector3f(x, -x, 2.0f * x);
    record.energy = energy;
    record.startEnergy = startEnergy;
    record.rotation = 90.0f;
    record.angularVelocity = -180.0f;
    record.color[0] = -0.5f;
    record.color[1] = 0.5f;
    record.color[2] = 1.5f;
    record.color[3] = NAN;
    return record;
}

TEST(LegacyParticleRecords, AssigningOnlyDeadRecordsLeavesNoParticlesButBoundsOverEveryRecordRead)
{
    ParticleArray particles;
    ParticleEmitterInfo info = {};
    const ManagedParticle records[3] = {Record(1, 0.0f), Record(-4, -1.0f), Record(3, 0.0f)};
    AssignLegacyParticles(particles, info, records, 3);
    EXPECT_EQ(0u, particles.size());
    EXPECT_EQ(Vector3f(-4, -3, -8), info.boundsMin);
    EXPECT_EQ(Vector3f(3, 4, 6), info.boundsMax);
}

TEST(LegacyParticleRecords, AssignmentConvertsAnglesColoursAndRaisesStartEnergyToEnergy)
{
    ParticleArray particles;
    ParticleEmitterInfo info = {};
    const ManagedParticle records[3] = {Record(1, 2.0f, 1.0f), Record(5, 0.0f), Record(2, 1.0f, 4.0f)};
    AssignLegacyParticles(particles, info, records, 3);
    ASSERT_EQ(2u, particles.size());
    // The dead record in the middle was overwritten by the one after it.
    EXPECT_EQ(Vector3f(2, -2, 4), particles[1].position);
    EXPECT_EQ(2.0f, particles[0].startEnergy);
    EXPECT_EQ(4.0f, particles[1].startEnergy);
    EXPECT_EQ(90.0f / 360.0f * 2.0f * 3.1415927f, particles[0].rotation);
    EXPECT_EQ(-180.0f / 360.0f * 2.0f * 3.1415927f, particles[0].angularVelocity);
    EXPECT_EQ(ColorRGBA32(0, 128, 255, 0), particles[0].color);
    EXPECT_EQ(Vector3f(5, -1, 10), info.boundsMax);

    ManagedParticle back[2];
    ASSERT_TRUE(ReadLegacyParticles(particles, back, 0, 2));
    EXPECT_NEAR(90.0f, back[0].rotation, 1e-4f);
    EXPECT_NEAR(-180.0f, back[0].angularVelocity, 1e-4f);
    EXPECT_EQ(128.0f / 255.0f, back[0].color[1]);
    EXPECT_EQ(1.0f, back[0].color[2]);
}

TEST(LegacyParticleRecords, AssigningMoreThanTheLimitLogsOnceAndKeepsTheLiveAmongTheFirst16250)
{
    std::vector<ManagedParticle> records(16300, Record(1, 1.0f));
    records[10].energy = 0.0f;
    ParticleArray particles;
    ParticleEmitterInfo info = {};
    LogCapture log;
    AssignLegacyParticles(particles, info, records.data(), int32_t(records.size()));
    EXPECT_EQ(1, log.Count("You are assigning more than 16250 particles"));
    EXPECT_EQ(16249u, particles.size());
}

// A negative count or no records replace the particles by none, read nothing and log nothing.
TEST(LegacyParticleRecords, ANegativeCountOrNoRecordsLeaveNoParticlesWithoutAWord)
{
    const ManagedParticle records[2] = {Record(1, 1.0f), Record(2, 1.0f)};
    struct Case
    {
        const ManagedParticle* source;
        int32_t count;
    };
    for (const Case c : {Case{records, -1}, Case{records, -2147483647 - 1}, Case{nullptr, 2}, Case{nullptr, 16300}})
    {
        SCOPED_TRACE(std::to_string(c.count) + (c.source == nullptr ? " without records" : " records"));
        ParticleArray particles;
        ParticleEmitterInfo info = {};
        AssignLegacyParticles(particles, info, records, 2);
        ASSERT_EQ(2u, particles.size());
        LogCapture log;
        AssignLegacyParticles(particles, info, c.source, c.count);
        EXPECT_EQ(0u, particles.size());
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST(LegacyParticleRecords, ReadsToTheLastParticleSucceedAndOnePastLogsAndCopiesNothing)
{
    ParticleArray particles;
    ParticleEmitterInfo info = {};
    const ManagedParticle records[2] = {Record(1, 1.0f), Record(2, 1.0f)};
    AssignLegacyParticles(particles, info, records, 2);
    ManagedParticle out[3] = {};
    out[2].size = 7.0f;
    LogCapture log;
    EXPECT_TRUE(ReadLegacyParticles(particles, out, 1, 1));
    EXPECT_EQ(Vector3f(2, -2, 4), out[0].position);
    struct Case
    {
        int32_t start, count;
    };
    for (const Case c : {Case{1, 2}, Case{-1, 1}, Case{0, 3}, Case{2147483647, 2}})
    {
        out[0].size = 7.0f;
        EXPECT_FALSE(ReadLegacyParticles(particles, out, c.start, c.count));
        EXPECT_EQ(7.0f, out[0].size);
    }
    EXPECT_EQ(4, log.Count("Reading out of bounds particles"));
}

TEST(LegacyParticleRecords, CapacityGrowsExactlyForReservationsAndByTheLargerShareForAppends)
{
    ParticleArray particles;
    particles.reserve(11);
    EXPECT_EQ(11u, particles.capacity());
    particles.resize(11);
    particles.resize(13);
    EXPECT_EQ(22u, particles.capacity());
    particles.resize(50);
    EXPECT_EQ(13u + 37u, particles.capacity());
    EXPECT_EQ(0.0f, particles[49].energy);
    particles.clear();
    EXPECT_EQ(50u, particles.capacity());
}

TEST_F(LegacyParticleTest, EveryCompletedSceneLoadRestartsTheFourGenerators)
{
    Rand* generators[4] = {&GetAnimatorRandom(), &GetEllipsoidRandom(), &GetMeshRandom(), &GetEmitterRandom()};
    const uint32_t seeds[4] = {2, 3, 4, 5};
    uint32_t first[4];
    for (int i = 0; i < 4; ++i)
    {
        Rand expected(seeds[i]);
        first[i] = generators[i]->Get();
        EXPECT_EQ(expected.Get(), first[i]);
        generators[i]->Get();
    }
    GetEngineCallbackLists().levelWasLoaded.Invoke();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first[i], generators[i]->Get());
}
} // namespace
