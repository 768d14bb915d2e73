#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
class GameObjectSerializationTest : public testing::Test
{
protected:
    GameObjectSerializationTest()
    {
        m_GameObject = NewGameObject("Hero!", false);
        m_GameObject->SetLayer(7);
        m_GameObject->SetSelfActiveFlag(true);
        m_First = NewRegisteredObject<ProbeComponent>();
        m_Second = NewRegisteredObject<MeshFilterProbe>();
        m_GameObject->AppendComponentPair(*m_First);
        m_GameObject->AppendComponentPair(*m_Second);
    }
    ~GameObjectSerializationTest() override { DestroyAll({m_First, m_Second, m_GameObject}); }

    static std::vector<uint8_t> Write(GameObject& gameObject, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        EXPECT_TRUE(WriteSerializedDataToVector(
            &gameObject, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
            bytes, flags));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static void Read(GameObject& gameObject, const std::vector<uint8_t>& data, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(data.begin(), data.end(), kMemTest);
        EXPECT_TRUE(ReadSerializedDataFromVector(
            &gameObject, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            bytes, flags, kMemBaseObject));
    }
    static std::vector<uint8_t> Bytes(const ByteWriter& writer)
    {
        StoredObject stored;
        writer.Into(stored, 0);
        return std::vector<uint8_t>(stored.stream.begin(), stored.stream.begin() + stored.size);
    }
    static void CheckedRead(Object& object, const StoredObject& stored, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(object, stored.tree.Root(), cache, stored.start, stored.size, flags));
    }
    static std::vector<Component*> Components(const GameObject& gameObject)
    {
        std::vector<Component*> components;
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
            components.push_back(gameObject.GetComponentAtIndex(i));
        return components;
    }

    TestGameObject* m_GameObject;
    ProbeComponent* m_First;
    MeshFilterProbe* m_Second;
};

typedef std::vector<Component*> ComponentList;

TEST_F(GameObjectSerializationTest, StreamWriteStoresInstanceIDsLayerPaddedNameTagAndFlag)
{
    m_GameObject->SetTag(3);
    ByteWriter expected;
    expected.Put<uint32_t>(2)
        .Put<int32_t>(m_First->GetInstanceID())
        .Put<int64_t>(0)
        .Put<int32_t>(m_Second->GetInstanceID())
        .Put<int64_t>(0)
        .Put<uint32_t>(7)
        .PutString("Hero!")
        .Put<uint16_t>(3)
        .Put<uint8_t>(1);
    // Nothing follows the flag: 47 bytes in all.
    EXPECT_EQ(47u, Bytes(expected).size());
    EXPECT_EQ(Bytes(expected), Write(*m_GameObject, 0));

    // A copy in memory stores layer, name, tag and flag only.
    ByteWriter copy;
    copy.Put<uint32_t>(7).PutString("Hero!").Put<uint16_t>(3).Put<uint8_t>(1);
    EXPECT_EQ(Bytes(copy), Write(*m_GameObject, kTransferFlagCopyInMemory));
}

TEST_F(GameObjectSerializationTest, StreamReadResolvesComponentsAndReadsUnresolvableOnesAsEmptyPairs)
{
    TestGameObject* notAComponent = NewGameObject("other", false);
    for (bool swapped : {false, true})
    {
        ByteWriter stored(swapped);
        stored.Put<uint32_t>(4)
            .Put<int32_t>(m_Second->GetInstanceID())
            .Put<int64_t>(0)
            .Put<int32_t>(-987654)
            .Put<int64_t>(0)
            .Put<int32_t>(notAComponent->GetInstanceID())
            .Put<int64_t>(0)
            .Put<int32_t>(m_First->GetInstanceID())
            .Put<int64_t>(0)
            .Put<uint32_t>(12)
            .PutString("Loaded")
            .Put<uint16_t>(9)
            .Put<uint8_t>(0);
        TestGameObject* target = NewGameObject("", false);
        const std::vector<uint8_t> data = Bytes(stored);
        if (swapped)
        {
            dynamic_array<uint8_t> bytes(data.begin(), data.end(), kMemTest);
            StreamedBinaryReaderSwapped reader(0, kMemBaseObject);
            MemoryCacheReader cache(bytes);
            reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
            target->SerializeReadSwapped(reader);
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        }
        else
            Read(*target, data, 0);
        EXPECT_EQ((ComponentList{m_Second, nullptr, nullptr, m_First}), Components(*target)) << swapped;
        EXPECT_EQ(m_Second, target->FindComponentOfType(g_MeshFilterClassRecord)) << swapped;
        EXPECT_EQ(12u, target->GetLayer());
        EXPECT_STREQ("Loaded", target->GetName());
        EXPECT_EQ(9, target->GetTag());
        EXPECT_FALSE(target->IsSelfActive());
        // Reading lists the components but does not link them: the repair does.
        EXPECT_EQ(m_GameObject, m_Second->GetGameObject());
        DestroyAll({target});
    }
    DestroyAll({notAComponent});
}

TEST_F(GameObjectSerializationTest, ACopyInMemoryLeavesTheListOfTheTargetAlone)
{
    TestGameObject* target = NewGameObject("target", false);
    ProbeComponent* own = NewRegisteredObject<ProbeComponent>();
    target->AppendComponentPair(*own);
    Read(*target, Write(*m_GameObject, kTransferFlagCopyInMemory), kTransferFlagCopyInMemory);
    EXPECT_EQ((ComponentList{own}), Components(*target));
    EXPECT_STREQ("Hero!", target->GetName());
    EXPECT_EQ(7u, target->GetLayer());
    EXPECT_TRUE(target->IsSelfActive());
    DestroyAll({own, target});
}

struct GameObjectTreeRow
{
    int depth;
    std::string name;
    std::string type;
    int32_t byteSize;
    uint32_t metaFlags;

    bool operator==(const GameObjectTreeRow& other) const
    {
        return depth == other.depth && name == other.name && type == other.type && byteSize == other.byteSize &&
               metaFlags == other.metaFlags;
    }
};

std::ostream& operator<<(std::ostream& stream, const GameObjectTreeRow& row)
{
    return stream << "{" << row.depth << ", " << row.name << ", " << row.type << ", " << row.byteSize << ", 0x"
                  << std::hex << row.metaFlags << std::dec << "}";
}

void FlattenTree(TypeTreeIterator node, std::vector<GameObjectTreeRow>& rows)
{
    const TypeTreeNode& stored = node.GetNode();
    rows.push_back(GameObjectTreeRow{stored.m_Depth, node.Name(), node.Type(), stored.m_ByteSize, stored.m_MetaFlag});
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        FlattenTree(child, rows);
}

TEST_F(GameObjectSerializationTest, TypeTreeIsVersionFiveAndDropsTheListForACopyInMemory)
{
    const std::vector<GameObjectTreeRow> list = {
        {1, "m_Component", "vector", -1, 0x41},     {2, "Array", "Array", -1, 0x41},
        {3, "size", "int", 4, 0x41},                {3, "data", "ComponentPair", 12, 0x41},
        {4, "component", "PPtr<Component>", 12, 0x41}, {5, "m_FileID", "int", 4, 0x41},
        {5, "m_PathID", "SInt64", 8, 0x41},
    };
    const std::vector<GameObjectTreeRow> fields = {
        {1, "m_Layer", "unsigned int", 4, 0}, {1, "m_Name", "string", -1, kMetaFlagChildAligns},
        {2, "Array", "Array", -1, 0x1 | kMetaFlagAlignAfter}, {3, "size", "int", 4, 0x1},
        {3, "data", "char", 1, 0x1},          {1, "m_Tag", "UInt16", 2, 0},
        {1, "m_IsActive", "bool", 1, 0},
    };
    for (uint32_t flags : {0u, uint32_t(kTransferFlagCopyInMemory)})
    {
        TypeTree tree(kMemTypeTree);
        TypeTreeGenerator generator(tree, flags);
        m_GameObject->SerializeTypeTree(generator);
        std::vector<GameObjectTreeRow> rows;
        FlattenTree(tree.Root(), rows);
        std::vector<GameObjectTreeRow> expected = {{0, "Base", "GameObject", -1, kMetaFlagChildAligns}};
        if (flags == 0)
            expected.insert(expected.end(), list.begin(), list.end());
        expected.insert(expected.end(), fields.begin(), fields.end());
        EXPECT_EQ(expected, rows) << flags;
        EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    }
}

// The stored tree of a game object of an older version: (class id, component) pairs when version 4
// or less, ComponentPair elements otherwise.
void BuildStoredTree(TypeTree& tree, int version)
{
    TreeBuilder builder(tree, "GameObject");
    tree.GetNode(0).m_Version = static_cast<int16_t>(version);
    if (version <= 4)
    {
        const int field = builder.AddArray(0, "m_Component", "vector", "pair", 16, 0x41);
        const int data = field + 3;
        builder.Add(data, "first", "int", 4, 0x41);
        const int second = builder.Add(data, "second", "PPtr<Component>", 12, 0x41);
        builder.Add(second, "m_FileID", "int", 4, 0x41);
        builder.Add(second, "m_PathID", "SInt64", 8, 0x41);
    }
    else
    {
        const int field = builder.AddArray(0, "m_Component", "vector", "ComponentPair", 12, 0x41);
        const int component = builder.Add(field + 3, "component", "PPtr<Component>", 12, 0x41);
        builder.Add(component, "m_FileID", "int", 4, 0x41);
        builder.Add(component, "m_PathID", "SInt64", 8, 0x41);
    }
    builder.Add(0, "m_Layer", "unsigned int", 4);
    builder.AddString(0, "m_Name");
    builder.Add(0, "m_Tag", "UInt16", 2);
    builder.Add(0, "m_IsActive", "bool", 1);
}

TEST_F(GameObjectSerializationTest, OlderLayoutAppendsResolvedComponentsAndDropsTheRestSilently)
{
    StoredObject stored;
    BuildStoredTree(stored.tree, 4);
    // The class ids are wrong on purpose: they are not used.
    ByteWriter(true)
        .Put<int32_t>(3)
        .Put<int32_t>(999)
        .Put<int32_t>(m_Second->GetInstanceID())
        .Put<int64_t>(0)
        .Put<int32_t>(33)
        .Put<int32_t>(-987654)
        .Put<int64_t>(0)
        .Put<int32_t>(114)
        .Put<int32_t>(m_First->GetInstanceID())
        .Put<int64_t>(0)
        .Put<uint32_t>(5)
        .PutString("Old")
        .Put<uint16_t>(2)
        .Put<uint8_t>(1)
        .Into(stored);
    TestGameObject* target = NewGameObject("", false);
    ProbeComponent* kept = NewRegisteredObject<ProbeComponent>();
    target->AppendComponentPair(*kept);
    {
        EntryLog log;
        CheckedRead(*target, stored, kTransferFlagSwapEndian);
        EXPECT_TRUE(EntryLog::Entries().empty());
    }
    EXPECT_EQ((ComponentList{kept, m_Second, m_First}), Components(*target));
    EXPECT_EQ(m_Second, target->FindComponentOfType(g_MeshFilterClassRecord));
    EXPECT_STREQ("Old", target->GetName());
    EXPECT_EQ(5u, target->GetLayer());
    EXPECT_EQ(2, target->GetTag());
    EXPECT_TRUE(target->IsSelfActive());
    DestroyAll({kept, target});
}

TEST_F(GameObjectSerializationTest, VersionThreeAndOlderReadsPersistentGameObjectsAsActive)
{
    struct Case
    {
        int version;
        bool persistent;
        bool expectedActive;
    };
    const Case cases[] = {{3, true, true}, {2, true, true}, {3, false, false}, {4, true, false}, {5, true, false}};
    for (const Case& c : cases)
    {
        StoredObject stored;
        BuildStoredTree(stored.tree, c.version);
        ByteWriter().Put<int32_t>(0).Put<uint32_t>(0).PutString("").Put<uint16_t>(0).Put<uint8_t>(0).Into(stored);
        TestGameObject* target = NewGameObject("", false);
        target->SetIsPersistent(c.persistent);
        CheckedRead(*target, stored);
        EXPECT_EQ(c.expectedActive, target->IsSelfActive()) << c.version << " " << c.persistent;
        target->SetIsPersistent(false);
        DestroyAll({target});
    }
}

TEST_F(GameObjectSerializationTest, CheckedReadKeepsWhatIsNotStoredAndZeroesMissingReferenceParts)
{
    // Only the layer is stored: the list, the name, the tag and the flag stay.
    StoredObject layerOnly;
    TreeBuilder builder(layerOnly.tree, "GameObject");
    layerOnly.tree.GetNode(0).m_Version = 5;
    builder.Add(0, "m_Layer", "unsigned int", 4);
    ByteWriter().Put<uint32_t>(21).Into(layerOnly);
    CheckedRead(*m_GameObject, layerOnly);
    EXPECT_EQ(21u, m_GameObject->GetLayer());
    EXPECT_EQ((ComponentList{m_First, m_Second}), Components(*m_GameObject));
    EXPECT_STREQ("Hero!", m_GameObject->GetName());
    EXPECT_TRUE(m_GameObject->IsSelfActive());

    // A list whose references lack "m_FileID" reads as empty pairs; under a copy in memory the
    // stored list is not read at all.
    StoredObject noFileID;
    TreeBuilder listBuilder(noFileID.tree, "GameObject");
    noFileID.tree.GetNode(0).m_Version = 5;
    const int field = listBuilder.AddArray(0, "m_Component", "vector", "ComponentPair", 8, 0x41);
    const int component = listBuilder.Add(field + 3, "component", "PPtr<Component>", 8, 0x41);
    listBuilder.Add(component, "m_PathID", "SInt64", 8, 0x41);
    ByteWriter().Put<int32_t>(2).Put<int64_t>(5).Put<int64_t>(6).Into(noFileID);
    TestGameObject* target = NewGameObject("", false);
    CheckedRead(*target, noFileID, kTransferFlagCopyInMemory);
    EXPECT_EQ(0u, target->GetComponentCount());
    CheckedRead(*target, noFileID);
    EXPECT_EQ((ComponentList{nullptr, nullptr}), Components(*target));
    DestroyAll({target});
}

// Answers a fixed replacement for one id and records what it was offered.
class ReplacingFunctor : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        offered.push_back(instanceID);
        offeredFlags.push_back(metaFlags);
        return instanceID == from ? to : instanceID;
    }
    int32_t from = 0;
    int32_t to = 0;
    std::vector<int32_t> offered;
    std::vector<uint32_t> offeredFlags;
};

TEST_F(GameObjectSerializationTest, RemapOffersEveryComponentUnderStructuralFlagsAndStoresAnswersOnlyWhenWritingBack)
{
    ProbeComponent* replacement = NewRegisteredObject<LODGroupProbe>();
    struct Case
    {
        uint32_t flags;
        bool writeBack;
        ComponentList expected;
        size_t offeredCount;
    };
    const Case cases[] = {
        {0, false, {m_First, m_Second}, 2},
        {0, true, {replacement, m_Second}, 2},
        {kTransferFlagCopyInMemory, true, {m_First, m_Second}, 0},
    };
    for (const Case& c : cases)
    {
        ReplacingFunctor functor;
        functor.from = m_First->GetInstanceID();
        functor.to = replacement->GetInstanceID();
        PPtrRemapper remapper(c.flags, c.writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        m_GameObject->SerializeRemap(remapper);
        EXPECT_EQ(c.expected, Components(*m_GameObject)) << c.flags << c.writeBack;
        EXPECT_EQ(c.offeredCount, functor.offered.size());
        for (uint32_t flags : functor.offeredFlags)
            EXPECT_EQ(0x41u, flags);
        EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
        // The type index follows the new component, so lookups by class find it.
        if (c.writeBack && c.flags == 0)
        {
            EXPECT_EQ(replacement, m_GameObject->FindComponentOfType(g_LODGroupClassRecord));
        }
        // Put the original back for the next case.
        m_GameObject->SetComponentAtIndex(m_First->GetInstanceID(), 0);
    }
    DestroyAll({replacement});
}

// ---------------------------------------------------------------------------------------------
// Load repair

// A component whose game-object link a test can set the way a loaded component's stored link is.
class LinkProbe : public ProbeComponent
{
public:
    LinkProbe(MemoryLabel label, ObjectCreationMode mode) : ProbeComponent(label, mode) {}
    void SetLink(GameObject* gameObject) { m_GameObject = gameObject; }
};
// Real transforms with the same settable link: the repair reads listed Transform-family components
// as Transforms.
template<class Base>
class LinkedTransform : public Base
{
public:
    LinkedTransform(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    void SetLink(GameObject* gameObject) { this->m_GameObject = gameObject; }
};
typedef LinkedTransform<Transform> TransformLinkProbe;
typedef LinkedTransform<RectTransform> RectTransformLinkProbe;

// Clears the link of any component the repair tests list; what the repair added itself keeps it.
void ClearTestLink(Component& component)
{
    if (LinkProbe* probe = dynamic_cast<LinkProbe*>(&component))
        probe->SetLink(nullptr);
    else if (TransformLinkProbe* transform = dynamic_cast<TransformLinkProbe*>(&component))
        transform->SetLink(nullptr);
    else if (RectTransformLinkProbe* rect = dynamic_cast<RectTransformLinkProbe*>(&component))
        rect->SetLink(nullptr);
}

// A component class without a remap of its own runs Component's: the link is offered under the
// structural flags and, written back, follows the answer when it names a game object.
TEST_F(GameObjectSerializationTest, AComponentRemapsItsGameObjectLinkToGameObjectsOnly)
{
    TestGameObject* other = NewGameObject("Other", false);
    TestObject* notAGameObject = NewTestObject();
    LinkProbe* component = NewRegisteredObject<LinkProbe>();
    struct Case
    {
        uint32_t flags;
        bool writeBack;
        int32_t answer;
        GameObject* expected;
        size_t offeredCount;
    };
    const Case cases[] = {
        {0, true, other->GetInstanceID(), other, 1},
        {0, false, other->GetInstanceID(), m_GameObject, 1},
        {0, true, notAGameObject->GetInstanceID(), nullptr, 1},
        {0, true, 0, nullptr, 1},
        {kTransferFlagCopyInMemory, true, other->GetInstanceID(), m_GameObject, 0},
    };
    for (const Case& c : cases)
    {
        component->SetLink(m_GameObject);
        ReplacingFunctor functor;
        functor.from = m_GameObject->GetInstanceID();
        functor.to = c.answer;
        PPtrRemapper remapper(c.flags, c.writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        Object& asObject = *component;
        asObject.SerializeRemap(remapper);
        EXPECT_EQ(c.expected, component->GetGameObject()) << c.flags << " " << c.writeBack << " " << c.answer;
        ASSERT_EQ(c.offeredCount, functor.offered.size());
        if (c.offeredCount == 1)
        {
            EXPECT_EQ(m_GameObject->GetInstanceID(), functor.offered[0]);
            EXPECT_EQ(0x41u, functor.offeredFlags[0]);
        }
        EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
    }
    component->SetLink(nullptr);
    DestroyAll({component, notAGameObject, other});
}

class GameObjectRepairTest : public testing::Test
{
protected:
    GameObjectRepairTest() { m_GameObject = NewGameObject("Broken", false); }
    ~GameObjectRepairTest() override
    {
        for (size_t i = 0; i < m_GameObject->GetComponentCount(); ++i)
        {
            if (Component* component = m_GameObject->GetComponentAtIndex(i))
                ClearTestLink(*component);
        }
        for (Object* object : m_Owned)
            DestroyObjectNow(object);
        DestroyAll({m_GameObject});
    }

    template<class T>
    T* Own()
    {
        T* object = NewRegisteredObject<T>();
        m_Owned.push_back(object);
        return object;
    }
    // Lists the component as a read does (the pair only); the link is the one the test stores.
    template<class T>
    T* Listed(GameObject* link)
    {
        T* component = Own<T>();
        m_GameObject->AppendComponentPair(*component);
        component->SetLink(link);
        return component;
    }
    std::vector<LoggedEntry> Repair()
    {
        EntryLog log;
        m_GameObject->CheckConsistency();
        return EntryLog::Entries();
    }
    LoggedEntry Error(const std::string& message) const
    {
        return LoggedEntry{message, kLogModeError, m_GameObject->GetInstanceID()};
    }
    std::vector<Component*> Components() const
    {
        std::vector<Component*> components;
        for (size_t i = 0; i < m_GameObject->GetComponentCount(); ++i)
            components.push_back(m_GameObject->GetComponentAtIndex(i));
        return components;
    }

    TestGameObject* m_GameObject;
    std::vector<Object*> m_Owned;
};

TEST_F(GameObjectRepairTest, RemovesDuplicatesUnloadableAndForeignComponentsAndFixesMissingLinks)
{
    TestGameObject* other = NewGameObject("Other", false);
    TransformLinkProbe* transform = Listed<TransformLinkProbe>(m_GameObject);
    LinkProbe* duplicated = Listed<ProbeOf<&g_MeshFilterClassRecord, LinkProbe>>(m_GameObject);
    m_GameObject->AppendComponentPair(*duplicated);
    // An empty pair, as a reference that did not resolve leaves it.
    m_GameObject->AppendComponentPair(*duplicated);
    m_GameObject->SetComponentAtIndex(0, m_GameObject->GetComponentCount() - 1);
    LinkProbe* unlinked = Listed<LinkProbe>(nullptr);
    LinkProbe* foreign = Listed<LinkProbe>(other);

    EXPECT_EQ((std::vector<LoggedEntry>{
                  Error("Object GameObject (named 'Broken') has multiple entries of the same MeshFilter component. Removing it!"),
                  Error("Component could not be loaded when loading game object. Cleaning up!"),
                  Error("Component (Component) has a broken GameObject reference. Fixing!"),
                  Error("Failed to load component (Component)! Removing it!"),
              }),
              Repair());
    EXPECT_EQ((ComponentList{transform, duplicated, unlinked}), Components());
    EXPECT_EQ(m_GameObject, unlinked->GetGameObject());
    // The foreign component keeps its own game object and is hidden, not destroyed.
    EXPECT_EQ(other, foreign->GetGameObject());
    EXPECT_EQ(61u, foreign->GetHideFlags());
    foreign->SetLink(nullptr);
    DestroyAll({other});
}

TEST_F(GameObjectRepairTest, MovesTheTransformToTheFrontKeepingTheOrderOfTheOthers)
{
    LinkProbe* first = Listed<LinkProbe>(m_GameObject);
    LinkProbe* second = Listed<LinkProbe>(m_GameObject);
    RectTransformLinkProbe* transform = Listed<RectTransformLinkProbe>(m_GameObject);
    EXPECT_TRUE(Repair().empty());
    EXPECT_EQ((ComponentList{transform, first, second}), Components());
}

TEST_F(GameObjectRepairTest, APrefabWithTwoTransformsIsOnlyReported)
{
    m_GameObject->SetIsPersistent(true);
    LinkProbe* other = Listed<LinkProbe>(m_GameObject);
    RectTransformLinkProbe* rect = Listed<RectTransformLinkProbe>(m_GameObject);
    TransformLinkProbe* transform = Listed<TransformLinkProbe>(m_GameObject);
    EXPECT_EQ((std::vector<LoggedEntry>{
                  Error("Prefab has multiple Transform components! Removing them automatically would not be safe.")}),
              Repair());
    // Nothing merged, nothing moved.
    EXPECT_EQ((ComponentList{other, rect, transform}), Components());
    m_GameObject->SetIsPersistent(false);
}

TEST_F(GameObjectRepairTest, AGameObjectWithoutTransformGetsOneAtTheFront)
{
    // The environment's Transform hooks gave the class its factory.
    LinkProbe* probe = Listed<LinkProbe>(m_GameObject);
    EXPECT_EQ((std::vector<LoggedEntry>{Error("Transform component could not be found on game object. Adding one!")}),
              Repair());
    ASSERT_EQ(2u, m_GameObject->GetComponentCount());
    Component* added = m_GameObject->GetComponentAtIndex(0);
    ASSERT_NE(nullptr, added);
    EXPECT_TRUE(added->IsDerivedFrom(g_TransformClassRecord));
    EXPECT_EQ(m_GameObject, added->GetGameObject());
    EXPECT_EQ(probe, m_GameObject->GetComponentAtIndex(1));
    m_GameObject->RemoveComponentAtIndex(0);
    DestroyObjectNow(added);
}
}
