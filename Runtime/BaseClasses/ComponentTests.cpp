#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
class ComponentTest : public testing::Test
{
protected:
    MessageTableScope m_Messages;
};

Component* NewPlainComponent()
{
    return static_cast<Component*>(Object::CreateByFactory(&g_ComponentClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

// The little-endian bytes of a 32-bit value followed by those of a 64-bit one.
std::vector<uint8_t> ComponentReferenceBytes(int32_t fileID, int64_t pathID)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(fileID) >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(pathID) >> (8 * i)));
    return bytes;
}

std::vector<uint8_t> WrittenComponent(Component& component, uint32_t flags)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    EXPECT_TRUE(WriteSerializedDataToVector(
        &component, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, flags));
    return std::vector<uint8_t>(data.begin(), data.end());
}

bool ReadComponentFrom(Component& component, const std::vector<uint8_t>& bytes, uint32_t flags)
{
    dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTempAlloc);
    return ReadSerializedDataFromVector(
        &component, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        data, flags, kMemBaseObject);
}

TEST_F(ComponentTest, PlainComponentIsNamedAfterItsClassUntilItHasAGameObject)
{
    Component* component = NewPlainComponent();
    ASSERT_NE(nullptr, component);
    EXPECT_STREQ("Component", component->GetName());
    component->SetName("ignored");
    EXPECT_STREQ("Component", component->GetName());
    EXPECT_FALSE(component->SupportsEnabled());
    EXPECT_TRUE(component->GetEnabled());
    EXPECT_EQ(0u, component->GetMessageInterest());

    TestGameObject* gameObject = NewGameObject("Holder");
    gameObject->AddComponentInternal(*component);
    EXPECT_EQ(gameObject, component->GetGameObject());
    EXPECT_STREQ("Holder", component->GetName());
    DestroyAll({component, gameObject});
}

TEST_F(ComponentTest, SetEnabledOnAClassWithoutAnEnabledStateOnlyWarns)
{
    SilencedConsole quiet;
    struct Case
    {
        Component* component;
        const char* warning;
    };
    TransformProbe* transform = NewRegisteredObject<TransformProbe>();
    Component* plain = NewPlainComponent();
    const Case cases[] = {
        {transform,
         "Component of class 'Transform' does not support SetEnabled calls. Do not call SetEnabled on this class."},
        {plain, "Component of class 'Component' does not support SetEnabled calls. Do not call SetEnabled on this class."},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        c.component->SetEnabled(false);
        ASSERT_EQ(1u, capture.Entries().size());
        EXPECT_EQ(c.warning, capture.Entries()[0].message);
        EXPECT_EQ(kLogModeWarning, capture.Entries()[0].mode);
        EXPECT_TRUE(c.component->GetEnabled());
    }
    DestroyAll({transform, plain});
}

TEST_F(ComponentTest, CheckConsistencyAppendsAComponentItsGameObjectDoesNotList)
{
    SilencedConsole quiet;
    TestGameObject* gameObject = NewGameObject("Holder", true);
    MeshFilterProbe* listed = NewRegisteredObject<MeshFilterProbe>();
    gameObject->AddComponentInternal(*listed);
    gameObject->SetHideFlags(0x02);
    // A component whose stored link names the game object, while the game object's list lacks it.
    MeshRendererProbe* lost = NewRegisteredObject<MeshRendererProbe>();
    ASSERT_TRUE(ReadComponentFrom(*lost, ComponentReferenceBytes(gameObject->GetInstanceID(), 0), 0));
    ASSERT_EQ(gameObject, lost->GetGameObject());
    ASSERT_EQ(-1, gameObject->GetComponentIndex(lost));

    {
        EntryLog log;
        lost->CheckConsistency();
        const std::vector<LoggedEntry> expected = {
            {"CheckConsistency: GameObject does not reference component MeshRenderer. Fixing.", kLogModeError,
             gameObject->GetInstanceID()}};
        EXPECT_EQ(expected, EntryLog::Entries());
    }
    EXPECT_EQ(1, gameObject->GetComponentIndex(lost));
    EXPECT_EQ((std::vector<uint32_t>{0x02u}), lost->receivedHideFlags);
    EXPECT_EQ((std::vector<int32_t>{8}), lost->afterLoadModes);

    // Listed (even twice) or without a game object: nothing happens.
    LogCapture capture;
    gameObject->AppendComponentPair(*listed);
    listed->CheckConsistency();
    MeshFilterProbe* loose = NewRegisteredObject<MeshFilterProbe>();
    loose->CheckConsistency();
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(3u, gameObject->GetComponentCount());
    EXPECT_EQ(nullptr, loose->GetGameObject());
    DestroyAll({listed, lost, loose, gameObject});
}

TEST_F(ComponentTest, RemoveFromGameObjectTakesOutTheFirstPairSilently)
{
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* a = NewRegisteredObject<MeshFilterProbe>();
    MeshFilterProbe* b = NewRegisteredObject<MeshFilterProbe>();
    b->interest = 2;
    gameObject->AddComponentInternal(*a);
    gameObject->AddComponentInternal(*b);
    gameObject->AppendComponentPair(*a);
    ReceivedMessages().clear();
    a->RemoveFromGameObject();
    EXPECT_EQ(nullptr, a->GetGameObject());
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    EXPECT_EQ(b, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(a, gameObject->GetComponentAtIndex(1));
    EXPECT_TRUE(ReceivedMessages().empty());
    EXPECT_EQ(2u, gameObject->GetMessageInterest());
    // Without a game object nothing happens.
    a->RemoveFromGameObject();
    EXPECT_EQ(2u, gameObject->GetComponentCount());
    DestroyAll({a, b, gameObject});
}

TEST_F(ComponentTest, TheGameObjectLinkIsWrittenAsAReferenceUnlessCopyingInMemory)
{
    TestGameObject* gameObject = NewGameObject();
    Component* attached = NewPlainComponent();
    gameObject->AddComponentInternal(*attached);
    Component* loose = NewPlainComponent();
    struct Case
    {
        Component* component;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    };
    // Run-time objects belong to no file, so their file reference is (0, 0), as is instance id 0's.
    const Case cases[] = {
        {loose, kTransferFlagFileReferences, ComponentReferenceBytes(0, 0)},
        {loose, 0, ComponentReferenceBytes(0, 0)},
        {attached, 0, ComponentReferenceBytes(gameObject->GetInstanceID(), 0)},
        {attached, kTransferFlagFileReferences, ComponentReferenceBytes(0, 0)},
        {attached, kTransferFlagCopyInMemory, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, WrittenComponent(*c.component, c.flags)) << c.flags;
    DestroyAll({attached, loose, gameObject});
}

TEST_F(ComponentTest, AStoredReferenceBecomesTheLinkOnlyWhenItNamesAGameObject)
{
    TestGameObject* gameObject = NewGameObject();
    TestObject* notAGameObject = NewTestObject();
    Component* component = NewPlainComponent();
    struct Case
    {
        int32_t storedID;
        GameObject* link;
    };
    const Case cases[] = {
        {gameObject->GetInstanceID(), gameObject},
        {notAGameObject->GetInstanceID(), nullptr},
        {component->GetInstanceID(), nullptr},
        {-424242, nullptr},
        {0, nullptr},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(ReadComponentFrom(*component, ComponentReferenceBytes(c.storedID, 0), 0)) << c.storedID;
        EXPECT_EQ(c.link, component->GetGameObject()) << c.storedID;
    }
    // A copy in memory reads nothing and keeps the link.
    ASSERT_TRUE(ReadComponentFrom(*component, ComponentReferenceBytes(gameObject->GetInstanceID(), 0), 0));
    EXPECT_TRUE(ReadComponentFrom(*component, {}, kTransferFlagCopyInMemory));
    EXPECT_EQ(gameObject, component->GetGameObject());

    // The byte-swapped reader reverses both values.
    const std::vector<uint8_t> little = ComponentReferenceBytes(gameObject->GetInstanceID(), 0);
    std::vector<uint8_t> swapped(little.rbegin() + 8, little.rend());
    swapped.insert(swapped.end(), 8, 0);
    dynamic_array<uint8_t> data(swapped.begin(), swapped.end(), kMemTempAlloc);
    ASSERT_TRUE(ReadComponentFrom(*component, ComponentReferenceBytes(0, 0), 0));
    ASSERT_EQ(nullptr, component->GetGameObject());
    MemoryCacheReader cache(data);
    StreamedBinaryReaderSwapped reader(0, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(data.size()));
    component->SerializeReadSwapped(reader);
    EXPECT_EQ(12u, reader.GetCachedReader().End());
    EXPECT_EQ(gameObject, component->GetGameObject());
    DestroyAll({component, notAGameObject, gameObject});
}

TEST_F(ComponentTest, TypeTreeDescribesTheLinkUnderBase)
{
    InitializeCommonStringIndex(nullptr);
    Component* component = NewPlainComponent();
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0, component, sizeof(Component));
    component->SerializeTypeTree(generator);
    struct Expected
    {
        int depth;
        const char* type;
        const char* name;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    const Expected expected[] = {
        {0, "Component", "Base", 12, 0},
        {1, "PPtr<GameObject>", "m_GameObject", 12, 0x41},
        {2, "int", "m_FileID", 4, 0x41},
        {2, "SInt64", "m_PathID", 8, 0x41},
    };
    ASSERT_EQ(4, tree.GetNodeCount());
    for (int i = 0; i < 4; ++i)
    {
        TypeTreeIterator node(&tree, i);
        EXPECT_EQ(expected[i].depth, node.GetNode().m_Depth) << i;
        EXPECT_STREQ(expected[i].type, node.Type()) << i;
        EXPECT_STREQ(expected[i].name, node.Name()) << i;
        EXPECT_EQ(expected[i].byteSize, node.GetNode().m_ByteSize) << i;
        EXPECT_EQ(expected[i].metaFlags, node.GetNode().m_MetaFlag & 0x41u) << i;
    }
    DestroyAll({component});
}

TEST_F(ComponentTest, CheckedReadFindsTheLinkByItsStoredTreeAndKeepsItWhenAbsent)
{
    InitializeCommonStringIndex(nullptr);
    TestGameObject* gameObject = NewGameObject();
    Component* source = NewPlainComponent();
    gameObject->AddComponentInternal(*source);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0, source, sizeof(Component));
    source->SerializeTypeTree(generator);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteSerializedDataToVector(
        source, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0));

    Component* target = NewPlainComponent();
    MemoryCacheReader cache(data);
    EXPECT_TRUE(SafeReadObject(*target, tree.Root(), cache, 0, static_cast<uint32_t>(data.size()), 0));
    EXPECT_EQ(gameObject, target->GetGameObject());

    // A stored layout without the field leaves the link as it was.
    TypeTree empty(kMemTypeTree);
    empty.SetName(0, "Base");
    empty.SetType(0, "Component");
    TypeTreeIterator other = empty.AddChild(0);
    empty.SetName(other.GetPosition(), "m_Other");
    empty.SetType(other.GetPosition(), "int");
    other.GetNode().m_ByteSize = 4;
    empty.GetNode(0).m_ByteSize = 4;
    const uint8_t bytes[] = {7, 0, 0, 0};
    dynamic_array<uint8_t> otherData(bytes, bytes + sizeof(bytes), kMemTempAlloc);
    MemoryCacheReader otherCache(otherData);
    EXPECT_TRUE(SafeReadObject(*target, empty.Root(), otherCache, 0, 4, 0));
    EXPECT_EQ(gameObject, target->GetGameObject());
    DestroyAll({source, target, gameObject});
}
}
