#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include "Runtime/Serialize/StdSerializeTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// A named namespace: the fixture below holds these types, and in the unity build members of an
// anonymous namespace's types would give it internal linkage.
namespace RemapPPtrTransferTestTypes
{
struct RemapTestReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
    bool operator<(const RemapTestReference& other) const { return instanceID < other.instanceID; }
};

// A nested struct whose own field adds a flag to whatever its container carries.
struct RemapTestSlot
{
    RemapTestReference target;
    float weight = 0.0f;

    static const char* GetTypeName() { return "RemapTestSlot"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight, "weight");
        transfer.Transfer(target, "target", kMetaFlagDescriptive);
    }
};

struct OfferedReference
{
    int32_t instanceID;
    uint32_t metaFlags;
    bool operator==(const OfferedReference& other) const
    {
        return instanceID == other.instanceID && metaFlags == other.metaFlags;
    }
};

// Records every offer and answers with the id plus an offset (0 leaves ids as they are).
class RecordingFunctor final : public RemapFunctor
{
public:
    explicit RecordingFunctor(int32_t offset) : m_Offset(offset) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        offered.push_back(OfferedReference{instanceID, metaFlags});
        return instanceID + m_Offset;
    }
    std::vector<OfferedReference> offered;

private:
    int32_t m_Offset;
};

// Every kind of field the walk distinguishes.
struct RemapTestRecord
{
    int32_t count = 3;
    RemapTestReference single;
    std::vector<RemapTestReference> list;
    std::vector<int32_t> plainNumbers;
    std::vector<RemapTestSlot> slots;
    std::map<RemapTestReference, RemapTestReference> table;
    InlineString name;

    static const char* GetTypeName() { return "RemapTestRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(single, "single");
        transfer.Transfer(list, "list", kMetaFlagStructuralReference);
        transfer.Transfer(plainNumbers, "plainNumbers", kMetaFlagStructuralReference);
        transfer.Transfer(slots, "slots", kMetaFlagHidden);
        transfer.Transfer(table, "table");
        transfer.Transfer(name, "name");
    }
};

RemapTestRecord MakeRemapTestRecord()
{
    RemapTestRecord record;
    record.single.instanceID = 10;
    record.list.resize(2);
    record.list[0].instanceID = 20;
    record.list[1].instanceID = 0;
    record.plainNumbers = {1, 2, 3};
    record.slots.resize(1);
    record.slots[0].target.instanceID = 30;
    RemapTestReference key;
    key.instanceID = 40;
    RemapTestReference value;
    value.instanceID = 50;
    record.table[key] = value;
    record.name = "unchanged";
    return record;
}

void WalkRecord(RemapTestRecord& record, RemapFunctor& functor, bool writeBack)
{
    PPtrRemapper remapper(kTransferFlagCopyInMemory, writeBack);
    remapper.SetGenerateIDFunctor(&functor);
    remapper.Transfer(record, "Base");
    EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
    EXPECT_EQ(0u, remapper.GetMetaFlags());
}

} // namespace RemapPPtrTransferTestTypes

using namespace RemapPPtrTransferTestTypes;

TEST(RemapPPtrTransferTests, MetaFlagsAccumulateOnPushAndRestoreOnPop)
{
    PPtrRemapper remapper(0, false);
    EXPECT_EQ(0u, remapper.GetMetaFlags());
    EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
    EXPECT_EQ(0x1u, remapper.PushMetaFlags(0x1));
    EXPECT_EQ(0x41u, remapper.PushMetaFlags(0x40));
    EXPECT_EQ(0x41u, remapper.GetMetaFlags());
    EXPECT_EQ(0x41u, remapper.PushMetaFlags(0x1));
    remapper.PopMetaFlags();
    remapper.PopMetaFlags();
    EXPECT_EQ(0x1u, remapper.GetMetaFlags());
    remapper.PopMetaFlags();
    EXPECT_EQ(0u, remapper.GetMetaFlags());
    // An extra pop keeps the initial entry.
    remapper.PopMetaFlags();
    EXPECT_EQ(0u, remapper.GetMetaFlags());
    EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
    EXPECT_EQ(0x10u, remapper.PushMetaFlags(0x10));
}

TEST(RemapPPtrTransferTests, WalkOffersEveryReferenceWithItsInheritedMetaFlags)
{
    RemapTestRecord record = MakeRemapTestRecord();
    RecordingFunctor functor(0);
    WalkRecord(record, functor, true);

    const std::vector<OfferedReference> expected = {
        {10, 0x0},
        {20, 0x40},
        {0, 0x40},
        {30, 0x11},
        {40, 0x0},
        {50, 0x0},
    };
    EXPECT_EQ(expected, functor.offered);
}

TEST(RemapPPtrTransferTests, WriteBackStoresAnswersAndLeavesMapKeysAlone)
{
    RemapTestRecord record = MakeRemapTestRecord();
    RecordingFunctor functor(1000);
    WalkRecord(record, functor, true);

    EXPECT_EQ(1010, record.single.instanceID);
    EXPECT_EQ(1020, record.list[0].instanceID);
    EXPECT_EQ(1000, record.list[1].instanceID);
    EXPECT_EQ(1030, record.slots[0].target.instanceID);
    ASSERT_EQ(1u, record.table.size());
    EXPECT_EQ(40, record.table.begin()->first.instanceID);
    EXPECT_EQ(1050, record.table.begin()->second.instanceID);
    EXPECT_EQ(3, record.count);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), record.plainNumbers);
    EXPECT_EQ(InlineString("unchanged"), record.name);
}

TEST(RemapPPtrTransferTests, WithoutWriteBackDifferentAnswersLeaveTheObjectUnchanged)
{
    RemapTestRecord record = MakeRemapTestRecord();
    RecordingFunctor functor(1000);
    WalkRecord(record, functor, false);

    EXPECT_EQ(6u, functor.offered.size());
    EXPECT_EQ(10, record.single.instanceID);
    EXPECT_EQ(20, record.list[0].instanceID);
    EXPECT_EQ(0, record.list[1].instanceID);
    EXPECT_EQ(30, record.slots[0].target.instanceID);
    EXPECT_EQ(50, record.table.begin()->second.instanceID);
}

TEST(RemapPPtrTransferTests, WalkWithoutFunctorChangesNothing)
{
    RemapTestRecord record = MakeRemapTestRecord();
    PPtrRemapper remapper(0, true);
    remapper.Transfer(record, "Base");
    EXPECT_EQ(10, record.single.instanceID);
    EXPECT_EQ(30, record.slots[0].target.instanceID);
}
