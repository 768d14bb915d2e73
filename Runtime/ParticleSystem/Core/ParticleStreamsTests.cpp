#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ParticleSystem/Core/Testing/CustomDataStreams.h"
#include "Runtime/ParticleSystem/Core/Testing/RefusedBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A storage released at the end of the test.
struct StreamsHolder
{
    ParticleStreams* streams = ParticleStreams::Create();
    ~StreamsHolder()
    {
        if (streams != nullptr)
            streams->Release();
    }
    ParticleStreams* operator->() { return streams; }
};

// count particles whose position x is i and size x is 10 + i, in a storage reserved for 32.
void Populate(ParticleStreams& s, uint32_t count)
{
    s.Reserve(32);
    s.Resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        s.position.x[i] = float(i);
        s.size.x[i] = 10.0f + float(i);
        s.rotation.z[i] = 0.5f;
        s.agePercent[i] = 0.0f;
        s.invStartLifetime[i] = 1.0f;
    }
}

bool Aligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

ParticleSystemParticle MakeRecord(float base)
{
    ParticleSystemParticle record{};
    for (int k = 0; k < 3; ++k)
    {
        record.position[k] = base + float(k);
        record.velocity[k] = base + 10.0f + float(k);
        record.animatedVelocity[k] = base + 20.0f + float(k);
        record.initialVelocity[k] = base + 30.0f + float(k);
        record.axisOfRotation[k] = base + 40.0f + float(k);
        record.rotation[k] = base + 50.0f + float(k);
        record.angularVelocity[k] = base + 60.0f + float(k);
        record.size[k] = base + 70.0f + float(k);
    }
    record.color = 0x11223344u;
    record.randomSeed = 77u;
    record.startLifetime = 4.0f;
    record.remainingLifetime = 1.0f;
    record.emitAccumulator[0] = 0.25f;
    record.emitAccumulator[1] = 0.75f;
    return record;
}
} // namespace

TEST(ParticleStreams, CoreStreamsAreAlignedAndGrowOnlyThroughReserveOrAShortCapacity)
{
    StreamsHolder s;
    EXPECT_EQ(0u, s->GetParticleCount());
    EXPECT_EQ(1, s->refCount.load());
    s->Reserve(32);
    EXPECT_EQ(32u, s->GetCapacity());
    EXPECT_EQ(32u, s->agePercent.Capacity());
    EXPECT_TRUE(Aligned16(s->position.x.data));
    EXPECT_TRUE(Aligned16(s->color.data));
    EXPECT_TRUE(Aligned16(s->invStartLifetime.data));
    s->Resize(40);
    EXPECT_EQ(40u, s->GetCapacity()) << "exactly the count when not reserved";
    EXPECT_EQ(40u, s->velocity.z.size);
    EXPECT_FALSE(s->hasAxisOfRotation);
    EXPECT_EQ(0u, s->axisOfRotation.x.Capacity()) << "optional streams cost nothing until asked for";
}

TEST(ParticleStreams, AStreamFreesStorageItOwnsAndLeavesStorageItWraps)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemDynamicArray);
    ASSERT_NE(nullptr, allocator);
    ParticleStream<float> owned;
    ASSERT_TRUE(owned.Grow(8));
    EXPECT_TRUE(owned.OwnsData());
    EXPECT_EQ(8u, owned.Capacity());
    // The system allocator of the sanitizer build keeps no counts; the sanitizer sees a leak there.
    const uint32_t before = allocator->GetNumberOfAllocations();
    owned.Free();
    if (before > 0)
    {
        EXPECT_EQ(before - 1u, allocator->GetNumberOfAllocations()) << "the owned block is freed";
    }
    EXPECT_EQ(nullptr, owned.data);
    EXPECT_EQ(0u, owned.Capacity());

    alignas(16) float buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const bool grow : {false, true})
    {
        ParticleStream<float> wrapped;
        wrapped.data = buffer;
        wrapped.size = 4;
        wrapped.capacityWord = 8u | dynamic_array<float>::kExternalBufferBit;
        EXPECT_FALSE(wrapped.OwnsData());
        EXPECT_EQ(8u, wrapped.Capacity()) << "the flag is not part of the capacity";
        if (grow)
        {
            ASSERT_TRUE(wrapped.Grow(12));
            EXPECT_TRUE(wrapped.OwnsData()) << "growth copies into an owned block";
            EXPECT_NE(buffer, wrapped.data);
            EXPECT_EQ(12u, wrapped.Capacity());
            EXPECT_EQ(4.0f, wrapped[3]);
        }
        wrapped.Free();
        EXPECT_EQ(nullptr, wrapped.data);
        EXPECT_EQ(0u, wrapped.capacityWord);
        EXPECT_EQ(1.0f, buffer[0]) << "grow " << grow;
        EXPECT_EQ(8.0f, buffer[7]) << "grow " << grow;
    }
}

// A bit set resized either way keeps the bits below both counts; the bits from the old count up
// and at and above the new count in the last word are clear, so that a later growth never finds a
// stale bit.
TEST(ParticleStreams, ABitSetResizedKeepsItsBitsAndClearsThosePastItsCount)
{
    ParticleBitSet bits;
    ASSERT_TRUE(bits.ResizeBits(64));
    EXPECT_EQ(2u, bits.wordCount);
    for (uint32_t i = 0; i < 64; ++i)
        bits.Set(i, true);
    ASSERT_TRUE(bits.ResizeBits(40));
    EXPECT_EQ(40u, bits.bitCount);
    EXPECT_EQ(2u, bits.wordCount);
    EXPECT_EQ(0xFFFFFFFFu, bits.words[0]);
    EXPECT_EQ(0xFFu, bits.words[1]) << "bits 32 to 39 kept, 40 to 63 cleared";
    ASSERT_TRUE(bits.ResizeBits(70));
    EXPECT_EQ(3u, bits.wordCount);
    EXPECT_TRUE(bits.Test(39));
    EXPECT_FALSE(bits.Test(40));
    EXPECT_FALSE(bits.Test(63));
    EXPECT_EQ(0u, bits.words[2]);
    ASSERT_TRUE(bits.ResizeBits(0));
    EXPECT_EQ(nullptr, bits.words);
    EXPECT_EQ(0u, bits.bitCount);
}

namespace
{
// Hands the allocator a block of bytes words full of set bits and takes it back, so that the next
// block of that size is likely to be that one: a grown bit set must clear what it did not copy.
void LeaveSetBitsBehind(uint32_t words, MemoryLabel label)
{
    void* block = MallocWithLabel(words * sizeof(uint32_t), alignof(uint32_t), label, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, block);
    memset(block, 0xFF, words * sizeof(uint32_t));
    FreeWithLabel(block, label);
}
} // namespace

// Every bit below both the old and the new count keeps its value through a resize either way, from
// a single word as from several; every other bit of the words is clear, even when the new words
// come from a block that held set bits.
TEST(ParticleStreams, ABitSetResizedFromAnyCountKeepsTheBitsBelowBothCountsOnly)
{
    const struct
    {
        uint32_t from, to;
    } cases[] = {{20, 40}, {32, 33}, {1, 96}, {40, 70}, {64, 40}, {70, 20}, {33, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        ParticleBitSet bits;
        ASSERT_TRUE(bits.ResizeBits(c.from));
        for (uint32_t i = 0; i < c.from; ++i)
            bits.Set(i, i % 3 != 1);
        LeaveSetBitsBehind((c.to + 31) / 32, bits.label);
        ASSERT_TRUE(bits.ResizeBits(c.to));
        EXPECT_EQ(c.to, bits.bitCount);
        ASSERT_EQ((c.to + 31) / 32, bits.wordCount);
        const uint32_t kept = std::min(c.from, c.to);
        for (uint32_t i = 0; i < bits.wordCount * 32; ++i)
            ASSERT_EQ(i < kept && i % 3 != 1, bits.Test(i)) << "bit " << i;
        bits.Free();
    }
}

// A storage that cannot have a block keeps its particles, its count and its capacity: a caller
// that reads the capacity afterwards finds every stream at least that long. In a run where large
// blocks are refused: 2^21 particles cost 8 MiB a stream, but rings of 16 points for them 512 MiB.
TEST(ParticleStreams, AStorageThatCannotGrowStaysAsItWas)
{
    RunChecksInFreshProcess(
        "refused",
        [] {
            ASSERT_TRUE(RefuseLargeBlocks());
            const uint32_t many = 1u << 21;
            ASSERT_GE(size_t(many) * 16 * sizeof(ParticleTrailPoint), kRefusedBlockMargin);
            ASSERT_LE(size_t(many) * sizeof(float), kGrantedBlockBytes);
            {
                StreamsHolder s;
                Populate(*s.streams, 20);
                s->trailLength = 16;
                s->RequireTrails();
                ASSERT_TRUE(s->hasTrails);
                ASSERT_EQ(32u, s->trailParticles);

                EXPECT_FALSE(s->Reserve(many)) << "the rings cannot be had";
                EXPECT_EQ(32u, s->GetCapacity());
                EXPECT_EQ(32u, s->trailParticles);
                EXPECT_EQ(20u, s->GetParticleCount());
                // Every stream but the one that gives the capacity may have grown; none is shorter.
                EXPECT_GE(s->velocity.z.Capacity(), s->GetCapacity());
                EXPECT_GE(s->invStartLifetime.Capacity(), s->GetCapacity());
                EXPECT_EQ(19.0f, s->position.x[19]);
                EXPECT_EQ(29.0f, s->size.x[19]);

                // A count whose streams cannot be had leaves every size and value as it was.
                EXPECT_FALSE(s->Resize(100000000u));
                EXPECT_EQ(20u, s->GetParticleCount());
                EXPECT_EQ(20u, s->velocity.x.size);
                EXPECT_EQ(20u, s->agePercent.size);
                EXPECT_EQ(32u, s->GetCapacity());
                EXPECT_EQ(19.0f, s->position.x[19]);

                // What can be had still is, the rings included.
                EXPECT_TRUE(s->Resize(32));
                EXPECT_TRUE(s->Reserve(64));
                EXPECT_EQ(64u, s->GetCapacity());
                EXPECT_EQ(64u, s->trailParticles);
            }
            // The storage above is gone: its blocks would leave too little room for this one.
            StreamsHolder plain;
            EXPECT_TRUE(plain->Reserve(many));
            EXPECT_TRUE(plain->Resize(many));
            EXPECT_EQ(many, plain->GetCapacity());
            // Rings that cannot be laid out leave the trails off, so that nothing reads them.
            plain->trailLength = 16;
            plain->RequireTrails();
            EXPECT_FALSE(plain->hasTrails);
        },
        RefusedBlockEnvironment());
}

TEST(ParticleStreams, ResizeKeepsCapacitiesBitSetsAndCustomData)
{
    StreamsHolder s;
    Populate(*s.streams, 10);
    s->RequireLightFlags();
    s->lightFlags.Set(3, true);
    RequireCustomData(*s.streams, 0);
    s->customData[0][2] = Vector4f(1, 2, 3, 4);

    s->Resize(10);
    EXPECT_TRUE(s->lightFlags.Test(3));
    EXPECT_EQ(10u, s->customData[0].size());

    s->Resize(4);
    EXPECT_EQ(32u, s->GetCapacity());
    EXPECT_EQ(32u, s->lightFlags.bitCount) << "a smaller count leaves the bit sets";
    EXPECT_TRUE(s->lightFlags.Test(3));
    s->Resize(8);
    EXPECT_EQ(5.0f, s->position.x[5]) << "growing again exposes the old values";
    EXPECT_EQ(0.0f, s->customData[0][5].x) << "custom data grows with zeros";

    s->Resize(40);
    EXPECT_EQ(40u, s->lightFlags.bitCount);
    EXPECT_TRUE(s->lightFlags.Test(3)) << "the one word the set had is kept as it grows";
    EXPECT_FALSE(s->lightFlags.Test(35));
    EXPECT_EQ(0u, s->lightFlags.words[1] >> 8) << "bits at and above the count stay clear";
    EXPECT_EQ(40u, s->customData[0].size());
    EXPECT_EQ(2.0f, s->customData[0][2].y);
    // A custom-data stream nobody asked for stays absent whichever way the count goes.
    for (const uint32_t count : {40u, 3u, 50u})
    {
        s->Resize(count);
        EXPECT_EQ(count, s->customData[0].size()) << count;
        EXPECT_EQ(0u, s->customData[1].capacity()) << count;
        EXPECT_EQ(0u, s->customData[1].size()) << count;
    }
}

TEST(ParticleStreams, OptionalStreamsStartWithTheirInitialValues)
{
    StreamsHolder s;
    Populate(*s.streams, 6);
    s->Require3DSize();
    s->RequireAxisOfRotation();
    s->RequireInitialVelocity();
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(s->size.x[i], s->size.y[i]);
        EXPECT_EQ(s->size.x[i], s->size.z[i]);
        EXPECT_EQ(0.0f, s->axisOfRotation.x[i]);
        EXPECT_EQ(1.0f, s->axisOfRotation.y[i]);
        EXPECT_EQ(0.0f, s->axisOfRotation.z[i]);
        EXPECT_EQ(0.0f, s->initialVelocity.y[i]);
    }
    EXPECT_TRUE(Aligned16(s->size.y.data));
    EXPECT_EQ(32u, s->axisOfRotation.z.Capacity());
    s->size.x[0] = 99.0f;
    s->Require3DSize();
    EXPECT_EQ(10.0f, s->size.y[0]) << "a second request changes nothing";
}

TEST(ParticleStreams, ThreeDRotationRemakesTheAngularVelocityOverAllAxes)
{
    StreamsHolder first;
    Populate(*first.streams, 5);
    first->RequireAngularVelocity();
    first->angularVelocity.z[2] = 3.0f;
    EXPECT_EQ(0u, first->angularVelocity.x.Capacity());
    first->Require3DRotation();
    EXPECT_EQ(0.0f, first->angularVelocity.z[2]) << "z is reset";
    EXPECT_EQ(5u, first->angularVelocity.x.size);
    EXPECT_EQ(0.0f, first->angularVelocity.y[4]);

    StreamsHolder second;
    Populate(*second.streams, 5);
    second->Require3DRotation();
    second->RequireAngularVelocity();
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(0.0f, second->angularVelocity.x[i]);
        EXPECT_EQ(0.0f, second->angularVelocity.z[i]);
        EXPECT_EQ(0.0f, second->rotation.y[i]);
    }
}

TEST(ParticleStreams, RecordsRoundTripAndAbsentStreamsReadAsDefaults)
{
    StreamsHolder s;
    Populate(*s.streams, 4);
    const ParticleSystemParticle written[2] = {MakeRecord(1.0f), MakeRecord(100.0f)};
    s->WriteParticles(written, 2, 1);
    ParticleSystemParticle read[2];
    s->ReadParticles(read, 2, 1);
    EXPECT_EQ(1.0f, read[0].position[0]);
    EXPECT_EQ(102.0f, read[1].position[2]);
    EXPECT_EQ(0.0f, read[0].initialVelocity[0]) << "no initial-velocity stream";
    EXPECT_EQ(1.0f, read[0].axisOfRotation[1]);
    EXPECT_EQ(0.0f, read[0].rotation[0]);
    EXPECT_EQ(written[0].rotation[2], read[0].rotation[2]);
    EXPECT_EQ(0.0f, read[0].angularVelocity[2]);
    EXPECT_EQ(read[0].size[0], read[0].size[2]) << "one size serves all axes";
    EXPECT_EQ(0x11223344u, read[0].color);
    EXPECT_EQ(77u, read[0].randomSeed);
    EXPECT_FLOAT_EQ(75.0f, s->agePercent[1]);
    EXPECT_FLOAT_EQ(1.0f, read[0].remainingLifetime);
    EXPECT_FLOAT_EQ(4.0f, read[0].startLifetime);
    EXPECT_EQ(0.0f, read[0].emitAccumulator[0]) << "no accumulators in use";

    s->Require3DRotation();
    s->RequireAngularVelocity();
    s->Require3DSize();
    s->RequireAxisOfRotation();
    s->RequireInitialVelocity();
    s->SetAccumulatorCount(2);
    s->WriteParticles(written, 1, 0);
    ParticleSystemParticle full;
    s->ReadParticles(&full, 1, 0);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(written[0].initialVelocity[k], full.initialVelocity[k]);
        EXPECT_EQ(written[0].axisOfRotation[k], full.axisOfRotation[k]);
        EXPECT_EQ(written[0].rotation[k], full.rotation[k]);
        EXPECT_EQ(written[0].angularVelocity[k], full.angularVelocity[k]);
        EXPECT_EQ(written[0].size[k], full.size[k]);
    }
    EXPECT_EQ(0.75f, full.emitAccumulator[1]);
}

TEST(ParticleStreams, RecordReadsOfManyParticlesFollowEachStreamInUse)
{
    // Twelve particles, records read from particle 1 for eleven of them (two groups of four and a
    // remainder of three) into an array of twelve whose last entry must stay untouched. Each
    // stream word in use holds word * 1000 + particle + 0.5, and a stream that has memory but is
    // not in use holds -1; colours and seeds are NaN patterns, which must come through bit for bit.
    struct Case
    {
        const char* name;
        bool initialVelocity, axisOfRotation, rotation3D, angularVelocity, size3D;
        int32_t accumulators;
        int32_t loweredTo;  // the count the accumulators are lowered to after filling, -1 for none
    };
    const Case cases[] = {
        {"no optional stream", false, false, false, false, false, 0, -1},
        {"every stream", true, true, true, true, true, 2, -1},
        {"planar angular velocity, one accumulator", false, false, false, true, false, 1, -1},
        {"3D rotation without angular velocity, count lowered to 1", false, true, true, false, false, 2, 1},
        {"3D size, accumulators lowered to 0", true, false, false, false, true, 2, 0},
    };
    constexpr uint32_t kParticles = 12;
    constexpr uint32_t kFirst = 1;
    constexpr int32_t kRead = 11;
    const float ages[4] = {0.0f, 25.0f, 50.0f, 75.0f};
    const float inverses[4] = {1.0f, 0.5f, 0.25f, 2.0f};
    auto value = [](int word, uint32_t i) { return float(word * 1000 + int(i)) + 0.5f; };
    for (const Case& c : cases)
    {
        StreamsHolder s;
        s->Reserve(32);
        s->Resize(kParticles);
        if (c.rotation3D)
            s->Require3DRotation();
        if (c.angularVelocity)
            s->RequireAngularVelocity();
        if (c.initialVelocity)
            s->RequireInitialVelocity();
        if (c.axisOfRotation)
            s->RequireAxisOfRotation();
        if (c.size3D)
            s->Require3DSize();
        s->SetAccumulatorCount(c.accumulators);

        struct Word
        {
            ParticleStream<float>* stream;
            int word;
            bool inUse;
        };
        const Word words[] = {
            {&s->position.x, 0, true}, {&s->position.y, 1, true}, {&s->position.z, 2, true},
            {&s->velocity.x, 3, true}, {&s->velocity.y, 4, true}, {&s->velocity.z, 5, true},
            {&s->animatedVelocity.x, 6, true}, {&s->animatedVelocity.y, 7, true},
            {&s->animatedVelocity.z, 8, true}, {&s->initialVelocity.x, 9, c.initialVelocity},
            {&s->initialVelocity.y, 10, c.initialVelocity}, {&s->initialVelocity.z, 11, c.initialVelocity},
            {&s->axisOfRotation.x, 12, c.axisOfRotation}, {&s->axisOfRotation.y, 13, c.axisOfRotation},
            {&s->axisOfRotation.z, 14, c.axisOfRotation}, {&s->rotation.x, 15, c.rotation3D},
            {&s->rotation.y, 16, c.rotation3D}, {&s->rotation.z, 17, true},
            {&s->angularVelocity.x, 18, c.angularVelocity && c.rotation3D},
            {&s->angularVelocity.y, 19, c.angularVelocity && c.rotation3D},
            {&s->angularVelocity.z, 20, c.angularVelocity}, {&s->size.x, 21, true},
            {&s->size.y, 22, c.size3D}, {&s->size.z, 23, c.size3D},
            {&s->emitAccumulator[0], 28, c.accumulators > 0}, {&s->emitAccumulator[1], 29, c.accumulators > 1},
        };
        for (const Word& w : words)
        {
            if (!w.inUse && (w.stream->data == nullptr || w.stream->Capacity() < kParticles))
                continue;
            for (uint32_t i = 0; i < kParticles; ++i)
                (*w.stream)[i] = w.inUse ? value(w.word, i) : -1.0f;
        }
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            s->color[i] = 0xFFC00000u | i;
            s->randomSeed[i] = 0x7F800001u + i;
            s->agePercent[i] = ages[i % 4];
            s->invStartLifetime[i] = inverses[i % 4];
        }
        if (c.loweredTo >= 0)
            s->SetAccumulatorCount(c.loweredTo);
        const int32_t accumulatorsRead = c.loweredTo >= 0 ? c.loweredTo : c.accumulators;

        ParticleSystemParticle records[kRead + 1];
        std::memset(records, 0xAB, sizeof(records));
        ParticleSystemParticle untouched;
        std::memset(&untouched, 0xAB, sizeof(untouched));
        s->ReadParticles(records, kRead, kFirst);

        for (int32_t j = 0; j < kRead; ++j)
        {
            const uint32_t i = kFirst + uint32_t(j);
            float expected[30];
            for (int w = 0; w < 24; ++w)
                expected[w] = 0.0f;
            expected[13] = 1.0f;  // an absent axis of rotation is +y
            for (const Word& w : words)
                if (w.inUse && w.word < 24)
                    expected[w.word] = value(w.word, i);
            if (!c.size3D)
                expected[22] = expected[23] = value(21, i);
            const uint32_t color = 0xFFC00000u | i;
            const uint32_t seed = 0x7F800001u + i;
            std::memcpy(&expected[24], &color, sizeof(color));
            std::memcpy(&expected[25], &seed, sizeof(seed));
            const double lifetime = 1.0 / double(inverses[i % 4]);
            expected[26] = float((1.0 - double(ages[i % 4]) / 100.0) * lifetime);
            expected[27] = float(lifetime);
            expected[28] = accumulatorsRead > 0 ? value(28, i) : 0.0f;
            expected[29] = accumulatorsRead > 1 ? value(29, i) : 0.0f;
            for (int w = 0; w < 30; ++w)
            {
                uint32_t want, got;
                std::memcpy(&want, &expected[w], sizeof(want));
                std::memcpy(&got, reinterpret_cast<const uint32_t*>(&records[j]) + w, sizeof(got));
                EXPECT_EQ(want, got) << c.name << ", particle " << i << ", word " << w;
            }
        }
        EXPECT_EQ(0, std::memcmp(&untouched, &records[kRead], sizeof(untouched))) << c.name << ": past the count";
    }
}

TEST(ParticleStreams, ZeroAndInfiniteLifetimesStoreAgeZero)
{
    StreamsHolder s;
    Populate(*s.streams, 2);
    ParticleSystemParticle records[2] = {MakeRecord(0.0f), MakeRecord(0.0f)};
    records[0].startLifetime = 0.0f;
    records[1].startLifetime = std::numeric_limits<float>::infinity();
    s->WriteParticles(records, 2, 0);
    EXPECT_EQ(0.0f, s->agePercent[0]);
    EXPECT_TRUE(std::isinf(s->invStartLifetime[0]));
    EXPECT_EQ(0.0f, s->agePercent[1]);
    ParticleSystemParticle back;
    s->ReadParticles(&back, 1, 0);
    EXPECT_EQ(0.0f, back.startLifetime);
    EXPECT_EQ(0.0f, back.remainingLifetime);
}

TEST(ParticleStreams, RemovingTheLastParticleCopiesItOntoItself)
{
    StreamsHolder s;
    Populate(*s.streams, 3);
    s->RequireLightFlags();
    s->lightFlags.Set(2, true);
    s->CopyParticle(0, 2);
    EXPECT_EQ(2.0f, s->position.x[0]);
    EXPECT_TRUE(s->lightFlags.Test(0)) << "the light flag follows";
    s->CopyParticle(2, 2);
    s->Resize(2);
    EXPECT_EQ(2u, s->GetParticleCount());
    EXPECT_EQ(11.0f, s->size.x[1]);
}

TEST(ParticleStreams, TrailRingsAreLaidOutWithAtLeastFourPointsAndKeepTheirOrder)
{
    StreamsHolder s;
    Populate(*s.streams, 2);
    s->trailLength = 2;
    s->RequireTrails();
    EXPECT_EQ(4u, s->trailLength);
    EXPECT_EQ(32u, s->trailParticles);
    EXPECT_EQ(32u * 4u, s->trailPoints.size());
    EXPECT_EQ(3u, s->trailHead[5]);
    EXPECT_EQ(0u, s->trailCount[5]);

    // Particle 1's ring holds three points, oldest in slot 2.
    for (uint32_t k = 0; k < 3; ++k)
        s->trailPoints[1 * 4 + (2 + k) % 4] = ParticleTrailPoint{float(k), 0, 0, 0};
    s->trailStart[1] = 2;
    s->trailCount[1] = 3;
    s->trailHead[1] = 0;
    s->CopyParticle(0, 1);
    EXPECT_EQ(2.0f, s->trailPoints[0 * 4 + 0].x) << "the newest point in the same slot of the copy";

    s->Reserve(64);
    EXPECT_EQ(64u, s->trailParticles);
    EXPECT_EQ(0u, s->trailStart[1]);
    EXPECT_EQ(2u, s->trailHead[1]);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(float(k), s->trailPoints[1 * 4 + k].x) << "ring order from slot 0";
    // An empty ring gets (2^32 - 1) mod L as its head.
    EXPECT_EQ(3u, s->trailHead[2]);
}

// Each growth doubles every ring and moves a particle's points to the front of its new ring, oldest
// first; a ring's length stops short of wrapping its 32 bits.
TEST(ParticleStreams, GrownTrailRingsDoubleAndKeepTheirPointsOldestFirstUpToTheLengthBound)
{
    StreamsHolder s;
    Populate(*s.streams, 2);
    s->trailLength = 4;
    s->RequireTrails();
    // Particle 1's ring holds three points, oldest in slot 2.
    for (uint32_t k = 0; k < 3; ++k)
        s->trailPoints[1 * 4 + (2 + k) % 4] = ParticleTrailPoint{float(k + 1), 0, 0, 0};
    s->trailStart[1] = 2;
    s->trailCount[1] = 3;
    s->trailHead[1] = 0;
    for (const uint32_t length : {8u, 16u})
    {
        SCOPED_TRACE(length);
        ASSERT_TRUE(s->GrowTrails());
        EXPECT_EQ(length, s->trailLength);
        EXPECT_EQ(32u, s->trailParticles);
        ASSERT_EQ(32u * length, s->trailPoints.size());
        EXPECT_EQ(0u, s->trailStart[1]);
        EXPECT_EQ(2u, s->trailHead[1]);
        EXPECT_EQ(3u, s->trailCount[1]);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(float(k + 1), s->trailPoints[1 * length + k].x) << k;
        EXPECT_EQ(0u, s->trailCount[0]);
        EXPECT_EQ(length - 1, s->trailHead[0]) << "an empty ring's head is the last slot";
    }

    // With no particles to lay out only the length changes: 2^31 - 1 doubles, 2^31 would wrap.
    const struct
    {
        uint32_t length;
        bool grows;
        uint32_t after;
    } bounds[] = {{0x7FFFFFFFu, true, 0xFFFFFFFEu}, {0x80000000u, false, 0x80000000u}};
    for (const auto& c : bounds)
    {
        StreamsHolder empty;
        empty->trailLength = c.length;
        EXPECT_EQ(c.grows, empty->GrowTrails()) << c.length;
        EXPECT_EQ(c.after, empty->trailLength) << c.length;
    }
}

TEST(ParticleStreams, FlagsAndAccumulatorsSwitchAsAsked)
{
    StreamsHolder s;
    Populate(*s.streams, 5);
    s->SetInsideFlags(true);
    EXPECT_EQ(5u, s->insideFlags.bitCount);
    s->insideFlags.Set(4, true);
    s->WriteParticles(nullptr, 0, 0);
    const ParticleSystemParticle record = MakeRecord(0.0f);
    s->WriteParticles(&record, 1, 4);
    EXPECT_FALSE(s->insideFlags.Test(4)) << "a written particle was inside nothing";
    s->SetInsideFlags(false);
    EXPECT_EQ(nullptr, s->insideFlags.words);
    EXPECT_EQ(0u, s->insideFlags.wordCount);

    s->SetRecordCollisionEvents(true);
    s->collisionEvents.push_back(ParticleCollisionEvent{});
    s->SetRecordCollisionEvents(false);
    EXPECT_TRUE(s->collisionEvents.empty());

    s->SetAccumulatorCount(1);
    EXPECT_EQ(5u, s->emitAccumulator[0].size);
    EXPECT_EQ(0.0f, s->emitAccumulator[0][4]);
    s->SetAccumulatorCount(0);
    EXPECT_EQ(0, s->accumulatorCount);
    EXPECT_EQ(5u, s->emitAccumulator[0].size) << "a smaller count only lowers the count";

}

// Custom data 0 and 1 take and give at most their own size; any other index, and a count that is
// not above 0, touch nothing.
TEST(ParticleStreams, CustomDataCopiesOnlyForItsTwoIndicesAndItsOwnSize)
{
    StreamsHolder s;
    Populate(*s.streams, 3);
    RequireCustomData(*s.streams, 0);
    RequireCustomData(*s.streams, 1);
    const Vector4f unset(-1, -1, -1, -1);
    const Vector4f values[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12),
                                Vector4f(13, 14, 15, 16)};
    const struct
    {
        int32_t index, n;
        int32_t copied;
    } cases[] = {{0, 2, 2}, {1, 2, 2}, {0, 4, 3}, {1, 0, 0}, {0, -1, 0}, {-1, 2, 0}, {2, 2, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "index " << c.index << ", n " << c.n);
        for (dynamic_array<Vector4f>& data : s->customData)
            std::fill(data.begin(), data.end(), unset);
        s->CopyCustomDataIn(c.index, values, c.n);
        for (int32_t index = 0; index < 2; ++index)
        {
            for (int32_t i = 0; i < 3; ++i)
            {
                const bool copied = index == c.index && i < c.copied;
                EXPECT_EQ(copied ? values[i].w : -1.0f, s->customData[index][i].w) << index << ", " << i;
            }
        }
        for (dynamic_array<Vector4f>& data : s->customData)
            std::copy(values + 1, values + 4, data.begin());
        Vector4f out[4] = {unset, unset, unset, unset};
        s->CopyCustomDataOut(c.index, out, c.n);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(i < c.copied ? values[i + 1].w : -1.0f, out[i].w) << i;
    }
}

namespace
{
int g_ReleaseHookRuns = 0;
void CountingReleaseHook(ParticleStreams* streams, void* owner)
{
    ++g_ReleaseHookRuns;
    EXPECT_EQ(&g_ReleaseHookRuns, owner);
    ParticleStreams::Destroy(streams);
}
} // namespace

TEST(ParticleStreams, TheLastReleaseDestroysThroughTheOwnersHook)
{
    ParticleStreams* streams = ParticleStreams::Create();
    Populate(*streams, 3);
    streams->SetReleaseHook(&CountingReleaseHook, &g_ReleaseHookRuns);
    g_ReleaseHookRuns = 0;
    streams->AddRef();
    EXPECT_FALSE(streams->Release());
    EXPECT_EQ(0, g_ReleaseHookRuns);
    EXPECT_TRUE(streams->Release());
    EXPECT_EQ(1, g_ReleaseHookRuns);
}

TEST(ParticleStreams, CollisionEventsSortIntoRunsOfOneGroupingId)
{
    const auto sorted = [](std::initializer_list<int32_t> ids) {
        std::vector<ParticleCollisionEvent> events;
        float tag = 0.0f;
        for (int32_t id : ids)
        {
            ParticleCollisionEvent e = {};
            e.groupInstanceID = id;
            e.intersection[0] = tag++;
            events.push_back(e);
        }
        SortCollisionEvents(events.data(), events.size());
        return events;
    };
    const std::vector<ParticleCollisionEvent> few = sorted({7, 3, 7, -1});
    const int32_t expected[] = {-1, 3, 7, 7};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], few[i].groupInstanceID) << i;
    EXPECT_EQ(3.0f, few[0].intersection[0]) << "records move whole";

    // Past the insertion-sort stretch: every id forms one run, ascending as signed, nothing lost.
    std::vector<int32_t> ids;
    for (int i = 0; i < 500; ++i)
        ids.push_back(int32_t((i * 7919) % 23) - 11 + (i % 5 == 0 ? INT32_MIN / 2 : 0));
    std::vector<ParticleCollisionEvent> events;
    for (int32_t id : ids)
    {
        ParticleCollisionEvent e = {};
        e.groupInstanceID = id;
        events.push_back(e);
    }
    SortCollisionEvents(events.data(), events.size());
    std::vector<int32_t> expectedIds = ids;
    std::sort(expectedIds.begin(), expectedIds.end());
    for (size_t i = 0; i < events.size(); ++i)
        ASSERT_EQ(expectedIds[i], events[i].groupInstanceID) << i;
    SortCollisionEvents(events.data(), 0);
}
