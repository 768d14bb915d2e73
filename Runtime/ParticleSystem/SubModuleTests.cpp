#include "Runtime/ParticleSystem/SubModule.h"

#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The stored form before version 2: two fixed references of each kind.
struct SubModuleVersion1
{
    int32_t ids[6] = {0, 0, 0, 0, 0, 0};
    static const char* GetTypeName() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[6] = {"subEmitterBirth",     "subEmitterBirth1", "subEmitterCollision",
                                              "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
        transfer.SetVersion(1);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        for (int k = 0; k < 6; ++k)
        {
            ParticleObjectReference<kParticleRefParticleSystem> reference;
            reference.instanceID = ids[k];
            transfer.Transfer(reference, kNames[k]);
        }
    }
};

std::vector<std::pair<int32_t, int32_t>> Entries(const SubModule& module)
{
    std::vector<std::pair<int32_t, int32_t>> entries;
    for (const SubEmitterData& data : module.subEmitters)
        entries.emplace_back(data.emitter.instanceID, data.type);
    return entries;
}

class SubModuleTest : public ParticleSystemTest
{
};

TEST_F(SubModuleTest, ANewListHoldsOnePlaceholderThatTheFirstAdditionReplaces)
{
    ParticleSystem* a = NewSystem(false);
    ParticleSystem* b = NewSystem(false);
    SubModule module;
    ASSERT_EQ(1u, module.subEmitters.size());
    EXPECT_EQ(0, module.subEmitters[0].emitter.instanceID);
    EXPECT_EQ(0, module.GetSubEmittersCount());
    module.AddSubEmitter(a, kSubEmitterBirth, 7);
    ASSERT_EQ(1u, module.subEmitters.size());
    EXPECT_EQ(a->GetInstanceID(), module.subEmitters[0].emitter.instanceID);
    EXPECT_EQ(7, module.subEmitters[0].properties);
    module.AddSubEmitter(b, kSubEmitterDeath, 0);
    EXPECT_EQ(2, module.GetSubEmittersCount());

    module.enabled = true;
    module.Reset();
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{a->GetInstanceID(), kSubEmitterBirth}}), Entries(module));

    // An entry that names nothing loadable still counts as none, though it is kept.
    module.subEmitters[0].emitter.instanceID = 987654321;
    EXPECT_EQ(0, module.GetSubEmittersCount());
    EXPECT_EQ(1u, module.subEmitters.size());
}

TEST_F(SubModuleTest, EntriesOfAKindAreCountedInListOrder)
{
    ParticleSystem* a = NewSystem(false);
    ParticleSystem* b = NewSystem(false);
    ParticleSystem* e = NewSystem(false);
    ParticleSystem* d = NewSystem(false);
    SubModule module;
    module.AddSubEmitter(a, kSubEmitterBirth, 0);
    module.AddSubEmitter(e, kSubEmitterCollision, 0);
    module.AddSubEmitter(b, kSubEmitterBirth, 0);
    struct Case
    {
        int32_t type, index, want;
    };
    const Case cases[] = {{0, 0, a->GetInstanceID()}, {0, 1, b->GetInstanceID()}, {1, 0, e->GetInstanceID()},
                          {2, 0, 0},                  {0, 2, 0},                  {0, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.want, module.GetSubEmitterOfKind(c.type, c.index)) << c.type << " " << c.index;
    module.SetSubEmitterOfKind(2, 0, d->GetInstanceID());
    ASSERT_EQ(4u, module.subEmitters.size());
    EXPECT_EQ(d->GetInstanceID(), module.subEmitters[3].emitter.instanceID);
    EXPECT_EQ(kSubEmitterDeath, module.subEmitters[3].type);
    EXPECT_EQ(0, module.subEmitters[3].properties);
    // Setting 0 keeps the entry without an emitter, and it no longer counts for its kind.
    module.SetSubEmitterOfKind(0, 1, 0);
    EXPECT_EQ(4u, module.subEmitters.size());
    EXPECT_EQ(0, module.GetSubEmitterOfKind(0, 1));
}

TEST(SubModule, OlderDataUpgradesToTheListAndStoredCountsAreBounded)
{
    struct Case
    {
        int32_t ids[6];
        std::vector<std::pair<int32_t, int32_t>> want;
    };
    const Case cases[] = {
        {{11, 0, 0, 13, 14, 0}, {{11, 0}, {13, 1}, {14, 2}}},
        {{11, 12, 0, 0, 0, 16}, {{11, 0}, {12, 0}, {16, 2}}},
        {{0, 0, 0, 0, 0, 0}, {{0, 0}}},
    };
    for (const Case& c : cases)
    {
        SubModuleVersion1 old;
        std::memcpy(old.ids, c.ids, sizeof(old.ids));
        SubModule read;
        read.subEmitters.push_back(SubEmitterData{{99}, 1, 5});
        ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(old)));
        EXPECT_TRUE(read.enabled);
        EXPECT_EQ(c.want, Entries(read));
        for (const SubEmitterData& data : read.subEmitters)
            EXPECT_EQ(0, data.properties) << "upgraded entries inherit nothing";
    }

    SubModule source;
    source.subEmitters.clear();
    source.subEmitters.push_back(SubEmitterData{{31}, 2, 7});
    source.subEmitters.push_back(SubEmitterData{{32}, 0, 1});
    ExpectEveryTransferRoundTrips(source, [](const SubModule& read, const char* kind) {
        EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{31, 2}, {32, 0}}), Entries(read)) << kind;
        EXPECT_EQ(7, read.subEmitters[0].properties) << kind;
    });

    // A count that the bytes after it cannot hold sizes nothing: five entries claimed, one stored.
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        SubModule one;
        one.subEmitters[0] = SubEmitterData{{31}, 2, 7};
        one.Transfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 4, 4);
    ASSERT_EQ(1, count);
    count = 5;
    std::memcpy(bytes.data() + 4, &count, 4);
    SubModule read;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
    read.Transfer(reader);
    EXPECT_NE(5u, read.subEmitters.size()) << "the list is not sized past what is stored";
}
} // namespace
