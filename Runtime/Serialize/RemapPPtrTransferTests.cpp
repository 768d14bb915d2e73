#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializedFileTestSupport.h"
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

// Stands in for game objects, components and assets: it answers the record it is given, and its
// fields are a structural list (as a game object's component list), a structural back link (as a
// component's game object) and a plain asset reference (as a material).
class RemapProbe : public Object
{
public:
    RemapProbe(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return m_Record; }
    void SerializeRemap(PPtrRemapper& transfer) override
    {
        ++walkCount;
        Transfer(transfer);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Children, "m_Children", kMetaFlagHidden | kMetaFlagStructuralReference);
        transfer.Transfer(m_Owner, "m_Owner", kMetaFlagHidden | kMetaFlagStructuralReference);
        transfer.Transfer(m_Asset, "m_Asset");
    }

    const ClassRecord* m_Record = &g_ObjectClassRecord;
    std::vector<RemapTestReference> m_Children;
    RemapTestReference m_Owner;
    RemapTestReference m_Asset;
    int walkCount = 0;
};

RemapProbe* NewRemapProbe(const ClassRecord& record)
{
    void* storage = NewWithLabel(sizeof(RemapProbe), kMemBaseObject, 16, __FILE__, __LINE__);
    RemapProbe* probe = new (storage) RemapProbe(kMemBaseObject, kCreateAndRegister);
    probe->m_Record = &record;
    Object::AssignInstanceID(probe);
    return probe;
}

RemapTestReference RemapReferenceTo(const Object* object)
{
    RemapTestReference reference;
    reference.instanceID = object != nullptr ? object->GetInstanceID() : 0;
    return reference;
}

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

std::vector<int32_t> RemapSortedIDs(const InstanceIDSet& set)
{
    std::vector<int32_t> ids;
    for (int32_t instanceID : set)
        ids.push_back(instanceID);
    std::sort(ids.begin(), ids.end());
    return ids;
}
}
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

class CollectDependenciesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gameObject = NewRemapProbe(g_GameObjectClassRecord);
        transform = NewRemapProbe(g_ComponentClassRecord);
        renderer = NewRemapProbe(g_ComponentClassRecord);
        child = NewRemapProbe(g_GameObjectClassRecord);
        childComponent = NewRemapProbe(g_ComponentClassRecord);
        material = NewRemapProbe(g_NamedObjectClassRecord);
        texture = NewRemapProbe(g_NamedObjectClassRecord);

        gameObject->m_Children = {RemapReferenceTo(transform), RemapReferenceTo(renderer), RemapTestReference()};
        transform->m_Owner = RemapReferenceTo(gameObject);
        transform->m_Children = {RemapReferenceTo(child)};
        renderer->m_Owner = RemapReferenceTo(gameObject);
        renderer->m_Asset = RemapReferenceTo(material);
        child->m_Children = {RemapReferenceTo(childComponent)};
        childComponent->m_Owner = RemapReferenceTo(child);
        // An asset's own structural link is never reached, since nothing structural leads to it.
        material->m_Children = {RemapReferenceTo(texture)};
    }
    void TearDown() override
    {
        for (Object* object : {static_cast<Object*>(gameObject), static_cast<Object*>(transform),
                               static_cast<Object*>(renderer), static_cast<Object*>(child),
                               static_cast<Object*>(childComponent), static_cast<Object*>(material),
                               static_cast<Object*>(texture)})
            DestroyObjectNow(object);
    }

    RemapProbe* gameObject = nullptr;
    RemapProbe* transform = nullptr;
    RemapProbe* renderer = nullptr;
    RemapProbe* child = nullptr;
    RemapProbe* childComponent = nullptr;
    RemapProbe* material = nullptr;
    RemapProbe* texture = nullptr;
};

TEST_F(CollectDependenciesTest, GathersTheHierarchyWithoutTheAssetsItUses)
{
    InstanceIDSet collected;
    CollectDependencies(gameObject, collected);

    std::vector<int32_t> expected = {gameObject->GetInstanceID(), transform->GetInstanceID(),
                                     renderer->GetInstanceID(), child->GetInstanceID(),
                                     childComponent->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, RemapSortedIDs(collected));
    // The cycles game object -> component -> game object are walked once per object.
    for (RemapProbe* probe : {gameObject, transform, renderer, child, childComponent})
        EXPECT_EQ(1, probe->walkCount);
    EXPECT_EQ(0, material->walkCount);
    EXPECT_EQ(0, texture->walkCount);
}

TEST_F(CollectDependenciesTest, StartingFromAComponentReachesItsWholeGameObject)
{
    InstanceIDSet collected;
    CollectDependencies(childComponent, collected);

    std::vector<int32_t> expected = {child->GetInstanceID(), childComponent->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, RemapSortedIDs(collected));
}

TEST_F(CollectDependenciesTest, AlreadyCollectedObjectIsNotWalkedAgain)
{
    InstanceIDSet collected;
    ASSERT_TRUE(collected.insert(gameObject->GetInstanceID()).second);
    CollectDependencies(gameObject, collected);
    EXPECT_EQ(1u, collected.size());
    EXPECT_EQ(0, gameObject->walkCount);
}

TEST_F(CollectDependenciesTest, ReferencesToMissingObjectsAreSkipped)
{
    // A destroyed object's id and a positive id no file provides.
    RemapProbe* gone = NewRemapProbe(g_ComponentClassRecord);
    const int32_t goneID = gone->GetInstanceID();
    DestroyObjectNow(gone);
    RemapTestReference missing;
    missing.instanceID = goneID;
    RemapTestReference neverStored;
    neverStored.instanceID = 987654;
    child->m_Children.push_back(missing);
    child->m_Children.push_back(neverStored);

    InstanceIDSet collected;
    CollectDependencies(child, collected);
    std::vector<int32_t> expected = {child->GetInstanceID(), childComponent->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, RemapSortedIDs(collected));

    InstanceIDSet none;
    CollectDependencies(nullptr, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(CollectDependenciesTest, OfClassAppendsMatchingObjectsInAscendingIdOrder)
{
    dynamic_array<Object*> components(kMemTempAlloc);
    components.push_back(texture);
    CollectDependenciesOfClass(gameObject, &g_ComponentClassRecord, components);

    std::vector<Object*> expected = {transform, renderer, childComponent};
    std::sort(expected.begin(), expected.end(),
              [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    expected.insert(expected.begin(), texture);
    EXPECT_EQ(expected, std::vector<Object*>(components.begin(), components.end()));

    dynamic_array<Object*> assets(kMemTempAlloc);
    CollectDependenciesOfClass(gameObject, &g_NamedObjectClassRecord, assets);
    EXPECT_TRUE(assets.empty());
    CollectDependenciesOfClass(gameObject, nullptr, assets);
    CollectDependenciesOfClass(nullptr, &g_ObjectClassRecord, assets);
    EXPECT_TRUE(assets.empty());
}
