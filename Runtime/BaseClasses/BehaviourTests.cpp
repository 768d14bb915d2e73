#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <cstring>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
// The calls the behaviours received, as "name:phase", and the registrations, as "name:+" / "name:-".
std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}

// A behaviour that joins the Update and LateUpdate phases of two managers the test chooses, under
// its own execution order, and records everything.
class RecordingBehaviour : public Behaviour
{
public:
    RecordingBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_LateUpdateNode(this)
    {
    }
    ~RecordingBehaviour() override
    {
        BehaviourUpdateManager::RemoveBehaviour(m_UpdateNode);
        BehaviourUpdateManager::RemoveBehaviour(m_LateUpdateNode);
    }

    void Update() override
    {
        CallLog().push_back(name + ":Update");
        if (onUpdate)
            onUpdate(*this);
    }
    void FixedUpdate() override { CallLog().push_back(name + ":FixedUpdate"); }
    void LateUpdate() override { CallLog().push_back(name + ":LateUpdate"); }

    void AddToManager() override
    {
        CallLog().push_back(name + ":+");
        if (updateManager != nullptr)
            updateManager->AddBehaviour(m_UpdateNode, executionOrder);
        if (lateUpdateManager != nullptr)
            lateUpdateManager->AddBehaviour(m_LateUpdateNode, executionOrder);
    }
    void RemoveFromManager() override
    {
        CallLog().push_back(name + ":-");
        BehaviourUpdateManager::RemoveBehaviour(m_UpdateNode);
        BehaviourUpdateManager::RemoveBehaviour(m_LateUpdateNode);
    }

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_LateUpdateNode;
    std::string name;
    int executionOrder = 0;
    BehaviourUpdateManager* updateManager = nullptr;
    BehaviourUpdateManager* lateUpdateManager = nullptr;
    std::function<void(RecordingBehaviour&)> onUpdate;
};

class BehaviourTest : public testing::Test
{
protected:
    BehaviourTest()
        : m_Update(ZANTH_NEW(UpdateBehaviourManager, kMemBaseObject)()),
          m_LateUpdate(ZANTH_NEW(LateUpdateBehaviourManager, kMemBaseObject)())
    {
        CallLog().clear();
        m_GameObject = NewGameObject("Holder", true);
    }
    ~BehaviourTest() override
    {
        for (RecordingBehaviour* behaviour : m_Behaviours)
            DestroyObjectNow(behaviour);
        DestroyObjectNow(m_GameObject);
        ZANTH_DELETE(m_Update, kMemBaseObject);
        ZANTH_DELETE(m_LateUpdate, kMemBaseObject);
        CallLog().clear();
    }

    // A behaviour registered with the test's managers; attached (and so registered, the game object
    // being active) when asked.
    RecordingBehaviour* MakeBehaviour(const char* name, int order, bool attach = true)
    {
        RecordingBehaviour* behaviour = NewRegisteredObject<RecordingBehaviour>();
        behaviour->name = name;
        behaviour->executionOrder = order;
        behaviour->updateManager = m_Update;
        behaviour->lateUpdateManager = m_LateUpdate;
        m_Behaviours.push_back(behaviour);
        if (attach)
            m_GameObject->AddComponentInternal(*behaviour);
        return behaviour;
    }

    // The phase calls of one pass of the Update manager.
    std::vector<std::string> RunUpdatePass()
    {
        CallLog().clear();
        m_Update->UpdateBehaviours();
        std::vector<std::string> calls = CallLog();
        CallLog().clear();
        return calls;
    }

    BehaviourUpdateManager* m_Update;
    BehaviourUpdateManager* m_LateUpdate;
    TestGameObject* m_GameObject;
    std::vector<RecordingBehaviour*> m_Behaviours;
};

typedef std::vector<std::string> Calls;

TEST(BehaviourLayout, HostSizeIsComponentPlusTheTwoFlagBytesPadded)
{
    // 28 stored bytes of Component, the two flag bytes, padding to the 4-byte word.
    EXPECT_EQ(32, g_BehaviourClassRecord.size);
    EXPECT_EQ(8, g_BehaviourClassRecord.classID);
    EXPECT_TRUE(g_BehaviourClassRecord.isAbstract);
    EXPECT_EQ(nullptr, g_BehaviourClassRecord.factory);
    const size_t word = alignof(void*);
    EXPECT_EQ((sizeof(Component) + 2 + word - 1) / word * word, sizeof(Behaviour));
}

TEST(BehaviourClassCallbacks, InitialisationMakesThePhaseManagersAndCleanupDestroysThem)
{
    // Whatever an earlier test left behind is cleared, so the callbacks start from empty slots.
    CleanupBehaviourClass();
    InitializeBehaviourClass();
    BehaviourUpdateManager* update = GetUpdateBehaviourManager();
    BehaviourUpdateManager* fixedUpdate = GetFixedUpdateBehaviourManager();
    BehaviourUpdateManager* lateUpdate = GetLateUpdateBehaviourManager();
    EXPECT_NE(nullptr, dynamic_cast<UpdateBehaviourManager*>(update));
    EXPECT_NE(nullptr, dynamic_cast<FixedUpdateBehaviourManager*>(fixedUpdate));
    EXPECT_NE(nullptr, dynamic_cast<LateUpdateBehaviourManager*>(lateUpdate));
    EXPECT_EQ(nullptr, GetBehaviourUpdateManager(kFourthBehaviourManagerSlot));
    // A second initialisation keeps the managers that exist.
    InitializeBehaviourClass();
    EXPECT_EQ(update, GetUpdateBehaviourManager());
    CleanupBehaviourClass();
    EXPECT_EQ(nullptr, GetUpdateBehaviourManager());
    EXPECT_EQ(nullptr, GetFixedUpdateBehaviourManager());
    EXPECT_EQ(nullptr, GetLateUpdateBehaviourManager());
}

TEST_F(BehaviourTest, ConstructionIsEnabledAndUnregistered)
{
    RecordingBehaviour* behaviour = MakeBehaviour("a", 0, false);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_TRUE(behaviour->SupportsEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_FALSE(behaviour->m_UpdateNode.IsLinked());
    EXPECT_EQ(behaviour, behaviour->m_UpdateNode.owner);
    EXPECT_TRUE(CallLog().empty());
}

TEST_F(BehaviourTest, SetEnabledToTheCurrentValueNeitherAddsNorRemoves)
{
    RecordingBehaviour* behaviour = MakeBehaviour("a", 0);
    EXPECT_EQ((Calls{"a:+"}), CallLog());
    CallLog().clear();
    behaviour->SetEnabled(true);
    EXPECT_TRUE(CallLog().empty());
    behaviour->SetEnabled(false);
    EXPECT_EQ((Calls{"a:-"}), CallLog());
    behaviour->SetEnabled(false);
    EXPECT_EQ((Calls{"a:-"}), CallLog());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    behaviour->SetEnabled(true);
    EXPECT_EQ((Calls{"a:-", "a:+"}), CallLog());
    EXPECT_TRUE(behaviour->IsAddedToManager());
}

TEST_F(BehaviourTest, EnablingWithoutAnActiveGameObjectOnlyStoresTheFlag)
{
    // No game object at all.
    RecordingBehaviour* loose = MakeBehaviour("loose", 0, false);
    loose->SetEnabled(false);
    loose->SetEnabled(true);
    EXPECT_TRUE(loose->GetEnabled());
    EXPECT_FALSE(loose->IsAddedToManager());

    // A game object that is not active in the hierarchy: after-load 0 registers nothing; the
    // activation's after-load registers once the game object is active.
    TestGameObject* inactive = NewGameObject("Inactive", false);
    RecordingBehaviour* behaviour = MakeBehaviour("b", 0, false);
    behaviour->SetEnabled(false);
    inactive->AddComponentInternal(*behaviour);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_TRUE(CallLog().empty());

    inactive->SetActive(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ((Calls{"b:+"}), CallLog());
    // Deactivation leaves the managers once and keeps the own flag.
    inactive->SetActive(false);
    behaviour->Deactivate(0);
    EXPECT_EQ((Calls{"b:+", "b:-"}), CallLog());
    EXPECT_TRUE(behaviour->GetEnabled());
    behaviour->RemoveFromGameObject();
    DestroyObjectNow(inactive);
}

TEST_F(BehaviourTest, PassRunsOrdersAscendingAndEqualOrdersInAddingOrder)
{
    MakeBehaviour("five", 5);
    MakeBehaviour("zeroFirst", 0);
    MakeBehaviour("minusOne", -1);
    MakeBehaviour("zeroSecond", 0);
    EXPECT_EQ((Calls{"minusOne:Update", "zeroFirst:Update", "zeroSecond:Update", "five:Update"}), RunUpdatePass());
    // The order holds across passes.
    EXPECT_EQ((Calls{"minusOne:Update", "zeroFirst:Update", "zeroSecond:Update", "five:Update"}), RunUpdatePass());

    CallLog().clear();
    m_LateUpdate->UpdateBehaviours();
    EXPECT_EQ((Calls{"minusOne:LateUpdate", "zeroFirst:LateUpdate", "zeroSecond:LateUpdate", "five:LateUpdate"}),
              CallLog());
}

TEST_F(BehaviourTest, BehaviourDisabledBeforeItsTurnIsNotCalledInThatPass)
{
    RecordingBehaviour* first = MakeBehaviour("first", 0);
    MakeBehaviour("second", 0);
    RecordingBehaviour* third = MakeBehaviour("third", 3);
    first->onUpdate = [&](RecordingBehaviour& self) {
        self.SetEnabled(false);
        third->SetEnabled(false);
    };
    EXPECT_EQ((Calls{"first:Update", "first:-", "third:-", "second:Update"}), RunUpdatePass());
    EXPECT_EQ((Calls{"second:Update"}), RunUpdatePass());
}

TEST_F(BehaviourTest, BehaviourEnabledDuringAPassFirstRunsInTheNextPass)
{
    // Enabled behaviours join their order's pending list, also an order later in the pass than the
    // caller's and an order that does not exist yet.
    RecordingBehaviour* caller = MakeBehaviour("caller", 0);
    RecordingBehaviour* later = MakeBehaviour("later", 7);
    RecordingBehaviour* fresh = MakeBehaviour("fresh", 9, false);
    later->SetEnabled(false);
    caller->onUpdate = [&](RecordingBehaviour&) {
        later->SetEnabled(true);
        m_GameObject->AddComponentInternal(*fresh);
    };
    EXPECT_EQ((Calls{"caller:Update", "later:+", "fresh:+"}), RunUpdatePass());
    caller->onUpdate = nullptr;
    EXPECT_EQ((Calls{"caller:Update", "later:Update", "fresh:Update"}), RunUpdatePass());
}

TEST_F(BehaviourTest, ReaddingTheCurrentBehaviourDuringItsCallMovesItToTheNextPass)
{
    // Re-adding puts the node into a pending list; the main list that the pass filled no longer has
    // it, so a behaviour that re-registers itself runs after the ones that kept their place.
    RecordingBehaviour* first = MakeBehaviour("first", 0);
    MakeBehaviour("second", 0);
    first->onUpdate = [&](RecordingBehaviour& self) {
        self.onUpdate = nullptr;
        m_Update->AddBehaviour(self.m_UpdateNode, 0);
    };
    EXPECT_EQ((Calls{"first:Update", "second:Update"}), RunUpdatePass());
    EXPECT_EQ((Calls{"second:Update", "first:Update"}), RunUpdatePass());
}

TEST_F(BehaviourTest, ReaddingUnderAnotherOrderMovesTheNode)
{
    RecordingBehaviour* moved = MakeBehaviour("moved", 0);
    MakeBehaviour("two", 2);
    EXPECT_EQ((Calls{"moved:Update", "two:Update"}), RunUpdatePass());
    m_Update->AddBehaviour(moved->m_UpdateNode, 4);
    EXPECT_EQ((Calls{"two:Update", "moved:Update"}), RunUpdatePass());
    // Removing twice is harmless; the node is unlinked after the first.
    BehaviourUpdateManager::RemoveBehaviour(moved->m_UpdateNode);
    BehaviourUpdateManager::RemoveBehaviour(moved->m_UpdateNode);
    EXPECT_FALSE(moved->m_UpdateNode.IsLinked());
    EXPECT_EQ((Calls{"two:Update"}), RunUpdatePass());
}

TEST_F(BehaviourTest, EachPhaseManagerCallsItsOwnOperation)
{
    RecordingBehaviour* behaviour = MakeBehaviour("a", 1);
    BehaviourUpdateManager* fixedUpdate = ZANTH_NEW(FixedUpdateBehaviourManager, kMemBaseObject)();
    BehaviourListNode node(behaviour);
    fixedUpdate->AddBehaviour(node, 3);
    CallLog().clear();
    fixedUpdate->UpdateBehaviours();
    m_LateUpdate->UpdateBehaviours();
    m_Update->UpdateBehaviours();
    EXPECT_EQ((Calls{"a:FixedUpdate", "a:LateUpdate", "a:Update"}), CallLog());
    BehaviourUpdateManager::RemoveBehaviour(node);
    ZANTH_DELETE(fixedUpdate, kMemBaseObject);
}

// The stored form: Component's link, then the flag and padding to 4.
TEST_F(BehaviourTest, StoredFormIsTheGameObjectLinkTheFlagAndPadding)
{
    RecordingBehaviour* behaviour = MakeBehaviour("stored", 0);
    behaviour->SetEnabled(false);
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteSerializedDataToVector(
        behaviour, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        bytes, 0));
    ASSERT_EQ(16u, bytes.size());
    int32_t fileID;
    memcpy(&fileID, bytes.data(), 4);
    EXPECT_EQ(m_GameObject->GetInstanceID(), fileID);
    const uint8_t expectedTail[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(expectedTail, bytes.data() + 12, 4));

    // Reading into a fresh behaviour takes the flag and the link.
    bytes[12] = 1;
    RecordingBehaviour* read = MakeBehaviour("read", 0, false);
    read->SetEnabled(false);
    ASSERT_TRUE(ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, 0, kMemBaseObject));
    EXPECT_TRUE(read->GetEnabled());
    EXPECT_EQ(m_GameObject, read->GetGameObject());
    // Reading does not register; the after-load does.
    EXPECT_FALSE(read->IsAddedToManager());

    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    behaviour->SerializeTypeTree(generator);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Behaviour", root.Type());
    TypeTreeIterator field = root.FirstChild();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ("m_GameObject", field.Name());
    field = field.NextSibling();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ("m_Enabled", field.Name());
    EXPECT_STREQ("UInt8", field.Type());
    EXPECT_EQ(1, field.GetNode().m_ByteSize);
    EXPECT_EQ(0x101u | kMetaFlagAlignAfter, field.GetNode().m_MetaFlag);
    EXPECT_TRUE(field.NextSibling().IsNull());
    EXPECT_EQ(kMetaFlagChildAligns, root.GetNode().m_MetaFlag & kMetaFlagChildAligns);
}

// Reads the stored object through the checked-read slot, as the file reader does.
void CheckedRead(Object& object, const StoredObject& stored, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    EXPECT_TRUE(SafeReadObject(object, stored.tree.Root(), cache, stored.start, stored.size, flags));
}

TEST_F(BehaviourTest, CheckedReadTakesTheStoredFlagAndKeepsItWhenNotStored)
{
    RecordingBehaviour* target = MakeBehaviour("target", 0, false);
    target->SetEnabled(false);

    // An older layout without the flag: the link is read, the flag stays.
    TypeTree withoutFlag(kMemTypeTree);
    TreeBuilder builder(withoutFlag, "Behaviour");
    int link = builder.Add(0, "m_GameObject", "PPtr<GameObject>", 12, 0x41);
    builder.Add(link, "m_FileID", "int", 4, 0x41);
    builder.Add(link, "m_PathID", "SInt64", 8, 0x41);
    StoredObject storedWithout;
    storedWithout.tree = withoutFlag;
    ByteWriter().Put<int32_t>(m_GameObject->GetInstanceID()).Put<int64_t>(0).Into(storedWithout);
    CheckedRead(*target, storedWithout);
    EXPECT_EQ(m_GameObject, target->GetGameObject());
    EXPECT_FALSE(target->GetEnabled());

    // The flag stored, in the other byte order.
    TypeTree withFlag(kMemTypeTree);
    TreeBuilder flagged(withFlag, "Behaviour");
    int flaggedLink = flagged.Add(0, "m_GameObject", "PPtr<GameObject>", 12, 0x41);
    flagged.Add(flaggedLink, "m_FileID", "int", 4, 0x41);
    flagged.Add(flaggedLink, "m_PathID", "SInt64", 8, 0x41);
    flagged.Add(0, "m_Enabled", "UInt8", 1, 0x101 | kMetaFlagAlignAfter);
    StoredObject storedWith;
    storedWith.tree = withFlag;
    ByteWriter(true).Put<int32_t>(0).Put<int64_t>(0).Put<uint8_t>(1).Align().Into(storedWith);
    CheckedRead(*target, storedWith, kTransferFlagSwapEndian);
    EXPECT_TRUE(target->GetEnabled());
    EXPECT_EQ(nullptr, target->GetGameObject());
}

// Offers every id back unchanged except one, which it replaces.
class SwappingRemapFunctor : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        offeredFlags.push_back(metaFlags);
        return instanceID == from ? to : instanceID;
    }
    int32_t from = 0;
    int32_t to = 0;
    std::vector<uint32_t> offeredFlags;
};

TEST_F(BehaviourTest, RemapMovesOnlyTheGameObjectLink)
{
    RecordingBehaviour* behaviour = MakeBehaviour("remapped", 0);
    behaviour->SetEnabled(false);
    TestGameObject* clone = NewGameObject("Clone", false);
    SwappingRemapFunctor functor;
    functor.from = m_GameObject->GetInstanceID();
    functor.to = clone->GetInstanceID();
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&functor);
    behaviour->SerializeRemap(remapper);
    EXPECT_EQ(clone, behaviour->GetGameObject());
    EXPECT_EQ((std::vector<uint32_t>{0x41}), functor.offeredFlags);
    EXPECT_FALSE(behaviour->GetEnabled());

    // A copy in memory keeps the link.
    PPtrRemapper copying(kTransferFlagCopyInMemory, true);
    copying.SetGenerateIDFunctor(&functor);
    functor.from = clone->GetInstanceID();
    functor.to = m_GameObject->GetInstanceID();
    behaviour->SerializeRemap(copying);
    EXPECT_EQ(clone, behaviour->GetGameObject());
    EXPECT_EQ(1u, functor.offeredFlags.size());

    // Remapped back, since the game object still lists the behaviour.
    PPtrRemapper back(0, true);
    back.SetGenerateIDFunctor(&functor);
    behaviour->SerializeRemap(back);
    EXPECT_EQ(m_GameObject, behaviour->GetGameObject());
    DestroyObjectNow(clone);
}

// Counts its destruction into the shared order.
class RecordingUpdateManager : public BehaviourUpdateManager
{
public:
    RecordingUpdateManager(std::vector<int>& order, int name) : m_Order(order), m_Name(name) {}
    ~RecordingUpdateManager() override { m_Order.push_back(m_Name); }
    void UpdateBehaviours() override {}

private:
    std::vector<int>& m_Order;
    int m_Name;
};

TEST(BehaviourClassCleanup, DestroysEachExistingManagerInSlotOrderAndEmptiesTheSlots)
{
    std::vector<int> order;
    // The fixed-update slot stays empty.
    SetBehaviourUpdateManager(kFourthBehaviourManagerSlot, ZANTH_NEW(RecordingUpdateManager, kMemBaseObject)(order, 4));
    SetBehaviourUpdateManager(kLateUpdateBehaviourManagerSlot, ZANTH_NEW(RecordingUpdateManager, kMemBaseObject)(order, 3));
    SetBehaviourUpdateManager(kUpdateBehaviourManagerSlot, ZANTH_NEW(RecordingUpdateManager, kMemBaseObject)(order, 1));
    EXPECT_NE(nullptr, GetUpdateBehaviourManager());
    EXPECT_EQ(nullptr, GetFixedUpdateBehaviourManager());
    EXPECT_NE(nullptr, GetLateUpdateBehaviourManager());

    CleanupBehaviourClass();
    EXPECT_EQ((std::vector<int>{1, 3, 4}), order);
    for (int slot = 0; slot < kBehaviourUpdateManagerSlotCount; ++slot)
        EXPECT_EQ(nullptr, GetBehaviourUpdateManager(slot)) << slot;
    // A second clean-up finds nothing to destroy.
    CleanupBehaviourClass();
    EXPECT_EQ(3u, order.size());
    EXPECT_EQ(nullptr, GetBehaviourUpdateManager(4));
    EXPECT_EQ(nullptr, GetBehaviourUpdateManager(-1));
}
}
