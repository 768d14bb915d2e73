#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace TransformTestFixtures;

namespace
{

std::vector<uint8_t> WriteTransform(Transform& transform, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    EXPECT_TRUE(WriteSerializedDataToVector(
        &transform, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        bytes, flags));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadTransform(Transform& transform, const std::vector<uint8_t>& data, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(data.begin(), data.end(), kMemTest);
    EXPECT_TRUE(ReadSerializedDataFromVector(
        &transform, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, flags, kMemBaseObject));
}

std::vector<uint8_t> Bytes(const ByteWriter& writer)
{
    StoredObject stored;
    writer.Into(stored, 0);
    return std::vector<uint8_t>(stored.stream.begin(), stored.stream.begin() + stored.size);
}

// The pose as the stored order has it: rotation x, y, z, w, position, scale.
ByteWriter& PutPose(ByteWriter& writer, const Quaternionf& rotation, const Vector3f& position, const Vector3f& scale)
{
    return writer.Put(rotation.x)
        .Put(rotation.y)
        .Put(rotation.z)
        .Put(rotation.w)
        .Put(position.x)
        .Put(position.y)
        .Put(position.z)
        .Put(scale.x)
        .Put(scale.y)
        .Put(scale.z);
}

ByteWriter& PutReference(ByteWriter& writer, int32_t instanceID)
{
    return writer.Put<int32_t>(instanceID).Put<int64_t>(0);
}

const Quaternionf kRotation(0.0f, 0.6f, 0.0f, 0.8f);
const Vector3f kPosition(1.0f, 2.0f, 3.0f);
const Vector3f kScale(4.0f, 5.0f, 6.0f);

class TransformSerializationTest : public testing::Test
{
protected:
    TransformSerializationTest()
    {
        m_Root = NewTransform(kPosition, kRotation, kScale);
        m_Child = NewTransform();
        m_Other = NewTransform();
        Link(*m_Root, *m_Child);
        Link(*m_Root, *m_Other);
        m_GameObject = Attach(*m_Root, "root", false);
    }
    ~TransformSerializationTest() override
    {
        DestroyTree(m_Root);
    }

    Transform* m_Root;
    Transform* m_Child;
    Transform* m_Other;
    GameObject* m_GameObject;
};

TEST_F(TransformSerializationTest, StreamWriteStoresTheLinkThePoseTheChildrenAndTheFather)
{
    ByteWriter expected;
    PutReference(expected, m_GameObject->GetInstanceID());
    PutPose(expected, kRotation, kPosition, kScale);
    expected.Put<int32_t>(2);
    PutReference(expected, m_Child->GetInstanceID());
    PutReference(expected, m_Other->GetInstanceID());
    PutReference(expected, 0);
    EXPECT_EQ(Bytes(expected), WriteTransform(*m_Root, 0));

    // The child names its father and no children.
    ByteWriter child;
    PutReference(child, 0);
    PutPose(child, Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    child.Put<int32_t>(0);
    PutReference(child, m_Root->GetInstanceID());
    EXPECT_EQ(Bytes(child), WriteTransform(*m_Child, 0));
}

TEST_F(TransformSerializationTest, ACopyInMemoryStoresThePoseAlone)
{
    // The game-object link and the tree links belong to the cloner: 40 bytes of pose, nothing else.
    ByteWriter expected;
    PutPose(expected, kRotation, kPosition, kScale);
    const std::vector<uint8_t> written = WriteTransform(*m_Root, kTransferFlagCopyInMemory);
    EXPECT_EQ(40u, written.size());
    EXPECT_EQ(Bytes(expected), written);

    // Reading it back changes the pose only.
    Transform* target = NewTransform();
    Transform* targetChild = NewTransform();
    Link(*target, *targetChild);
    ReadTransform(*target, written, kTransferFlagCopyInMemory);
    EXPECT_EQ(kPosition.y, TransformTestAccess::FieldPosition(*target).y);
    EXPECT_EQ(kScale.z, TransformTestAccess::FieldScale(*target).z);
    EXPECT_EQ(kRotation.w, TransformTestAccess::FieldRotation(*target).w);
    ASSERT_EQ(1u, target->GetChildrenCount());
    EXPECT_EQ(targetChild, target->GetChild(0));
    EXPECT_EQ(target, targetChild->GetParent());
    DestroyTree(target);
}

TEST_F(TransformSerializationTest, WritingATransformInAHierarchyWritesTheNodePoseAndRefreshesTheFields)
{
    m_Root->BuildHierarchy();
    m_Root->SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    ASSERT_EQ(kPosition.x, TransformTestAccess::FieldPosition(*m_Root).x);
    const std::vector<uint8_t> written = WriteTransform(*m_Root, kTransferFlagCopyInMemory);
    float storedPosition[3];
    ASSERT_EQ(40u, written.size());
    memcpy(storedPosition, written.data() + 16, sizeof(storedPosition));
    EXPECT_EQ(7.0f, storedPosition[0]);
    EXPECT_EQ(8.0f, storedPosition[1]);
    EXPECT_EQ(9.0f, storedPosition[2]);
    EXPECT_EQ(9.0f, TransformTestAccess::FieldPosition(*m_Root).z);
}

TEST_F(TransformSerializationTest, ReadingReplacesTheChildListAndKeepsUnresolvableEntriesAsNull)
{
    Transform* target = NewTransform();
    Transform* oldChild = NewTransform();
    Link(*target, *oldChild);
    for (bool swapped : {false, true})
    {
        ByteWriter stored(swapped);
        PutReference(stored, 0);
        PutPose(stored, kRotation, kPosition, kScale);
        stored.Put<int32_t>(3);
        PutReference(stored, m_Child->GetInstanceID());
        PutReference(stored, -987654);
        // A game object is no transform.
        PutReference(stored, m_GameObject->GetInstanceID());
        PutReference(stored, m_Root->GetInstanceID());
        const std::vector<uint8_t> data = Bytes(stored);
        if (swapped)
        {
            dynamic_array<uint8_t> bytes(data.begin(), data.end(), kMemTest);
            MemoryCacheReader cache(bytes);
            StreamedBinaryReaderSwapped reader(0, kMemBaseObject);
            reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
            target->SerializeReadSwapped(reader);
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        }
        else
            ReadTransform(*target, data, 0);
        EXPECT_EQ((std::vector<Transform*>{m_Child, nullptr, nullptr}),
                  std::vector<Transform*>(target->GetChildren().begin(), target->GetChildren().end()))
            << swapped;
        EXPECT_EQ(m_Root, target->GetParent());
        EXPECT_EQ(kScale.y, TransformTestAccess::FieldScale(*target).y);
    }

    // A stored count of 0 empties the list; an unresolvable father reads as none.
    ByteWriter empty;
    PutReference(empty, 0);
    PutPose(empty, kRotation, kPosition, kScale);
    empty.Put<int32_t>(0);
    PutReference(empty, -987654);
    ReadTransform(*target, Bytes(empty), 0);
    EXPECT_EQ(0u, target->GetChildrenCount());
    EXPECT_EQ(nullptr, target->GetParent());
    // Reading does not make the old child agree; the links are the loader's to repair.
    EXPECT_EQ(target, oldChild->GetParent());
    TransformTestAccess::Father(*oldChild) = nullptr;
    DestroyTree(oldChild);
    DestroyTree(target);
}

// Stands in for the persistent object manager and counts which of its roads a lookup took; it has
// nothing stored.
class CountingPersistence : public ObjectPersistence
{
public:
    Object* LoadObjectByInstanceID(int32_t) override
    {
        ++loads;
        return nullptr;
    }
    Object* GetOrProduceObject(int32_t) override
    {
        ++produces;
        return nullptr;
    }
    Object* FindReadPendingObject(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, bool) override {}

    int loads = 0;
    int produces = 0;
};

// The threaded flag alone does not make a read threaded: links stored as plain ids are resolved on
// the reading thread, loading what is not in memory.
TEST_F(TransformSerializationTest, AThreadedReadWithoutFileReferencesLoadsItsLinksOnTheReadingThread)
{
    constexpr int32_t kStoredChildID = 4001;
    ASSERT_EQ(nullptr, Object::FindByInstanceID(kStoredChildID));
    ByteWriter stored;
    PutReference(stored, 0);
    PutPose(stored, kRotation, kPosition, kScale);
    stored.Put<int32_t>(1);
    PutReference(stored, kStoredChildID);
    PutReference(stored, 0);
    Transform* target = NewTransform();
    CountingPersistence persistence;
    ObjectPersistence* previous = GetObjectPersistence();
    SetObjectPersistence(&persistence);
    ReadTransform(*target, Bytes(stored), kTransferFlagThreadedLoad);
    SetObjectPersistence(previous);
    EXPECT_EQ(1, persistence.loads);
    EXPECT_EQ(0, persistence.produces);
    EXPECT_EQ((std::vector<Transform*>{nullptr}),
              std::vector<Transform*>(target->GetChildren().begin(), target->GetChildren().end()));
    EXPECT_EQ(nullptr, target->GetParent());
    // The unresolved entry is the loader's to repair; the tree is torn down without it.
    TransformTestAccess::Children(*target).clear();
    DestroyTree(target);
}

struct TreeRow
{
    std::string name;
    std::string type;
    uint32_t metaFlags;

    bool operator==(const TreeRow& other) const
    {
        return name == other.name && type == other.type && metaFlags == other.metaFlags;
    }
};

std::ostream& operator<<(std::ostream& stream, const TreeRow& row)
{
    return stream << "{" << row.name << ", " << row.type << ", 0x" << std::hex << row.metaFlags << std::dec << "}";
}

void FlattenTransformTree(TypeTreeIterator node, std::vector<TreeRow>& rows)
{
    rows.push_back(TreeRow{node.Name(), node.Type(), node.GetNode().m_MetaFlag});
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        FlattenTransformTree(child, rows);
}

TEST_F(TransformSerializationTest, TypeTreeFlagsThePoseAsVectorValuesAndEndsWithTheLinks)
{
    const uint32_t pose = kMetaFlagVectorValue;
    const std::vector<TreeRow> link = {
        {"m_GameObject", "PPtr<GameObject>", 0x41}, {"m_FileID", "int", 0x41}, {"m_PathID", "SInt64", 0x41}};
    const std::vector<TreeRow> poseRows = {
        {"m_LocalRotation", "Quaternionf", pose}, {"x", "float", pose}, {"y", "float", pose}, {"z", "float", pose},
        {"w", "float", pose}, {"m_LocalPosition", "Vector3f", pose}, {"x", "float", pose}, {"y", "float", pose},
        {"z", "float", pose}, {"m_LocalScale", "Vector3f", pose}, {"x", "float", pose}, {"y", "float", pose},
        {"z", "float", pose}};
    const std::vector<TreeRow> links = {
        {"m_Children", "vector", 0x41}, {"Array", "Array", 0x41}, {"size", "int", 0x41},
        {"data", "PPtr<Transform>", 0x41}, {"m_FileID", "int", 0x41}, {"m_PathID", "SInt64", 0x41},
        {"m_Father", "PPtr<Transform>", 0x1}, {"m_FileID", "int", 0x1}, {"m_PathID", "SInt64", 0x1}};
    for (uint32_t flags : {0u, uint32_t(kTransferFlagCopyInMemory)})
    {
        TypeTree tree(kMemTypeTree);
        TypeTreeGenerator generator(tree, flags);
        m_Root->SerializeTypeTree(generator);
        std::vector<TreeRow> rows;
        FlattenTransformTree(tree.Root(), rows);
        std::vector<TreeRow> expected = {{"Base", "Transform", 0}};
        if (flags == 0)
            expected.insert(expected.end(), link.begin(), link.end());
        expected.insert(expected.end(), poseRows.begin(), poseRows.end());
        if (flags == 0)
            expected.insert(expected.end(), links.begin(), links.end());
        EXPECT_EQ(expected, rows) << flags;
    }
}

TEST_F(TransformSerializationTest, CheckedReadKeepsFieldsThatAreNotStored)
{
    StoredObject stored;
    TreeBuilder builder(stored.tree, "Transform");
    const int rotation = builder.Add(0, "m_LocalRotation", "Quaternionf", 16, kMetaFlagVectorValue);
    for (const char* lane : {"x", "y", "z", "w"})
        builder.Add(rotation, lane, "float", 4, kMetaFlagVectorValue);
    const int position = builder.Add(0, "m_LocalPosition", "Vector3f", 12, kMetaFlagVectorValue);
    for (const char* lane : {"x", "y", "z"})
        builder.Add(position, lane, "float", 4, kMetaFlagVectorValue);
    const int children = builder.AddArray(0, "m_Children", "vector", "PPtr<Transform>", 12, 0x41);
    builder.Add(children + 3, "m_FileID", "int", 4, 0x41);
    builder.Add(children + 3, "m_PathID", "SInt64", 8, 0x41);
    ByteWriter data(true);
    data.Put(0.0f).Put(0.0f).Put(0.6f).Put(0.8f).Put(10.0f).Put(20.0f).Put(30.0f).Put<int32_t>(1);
    PutReference(data, m_Other->GetInstanceID());
    data.Into(stored);

    Transform* target = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 3, 4));
    TransformTestAccess::Father(*target) = m_Child;
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    EXPECT_TRUE(SafeReadObject(*target, stored.tree.Root(), cache, stored.start, stored.size, kTransferFlagSwapEndian));
    EXPECT_EQ(20.0f, TransformTestAccess::FieldPosition(*target).y);
    EXPECT_EQ(0.6f, TransformTestAccess::FieldRotation(*target).z);
    // Not stored: the scale and the father stay.
    EXPECT_EQ(3.0f, TransformTestAccess::FieldScale(*target).y);
    EXPECT_EQ(m_Child, target->GetParent());
    ASSERT_EQ(1u, target->GetChildrenCount());
    EXPECT_EQ(m_Other, target->GetChild(0));
    TransformTestAccess::Children(*target).clear();
    TransformTestAccess::Father(*target) = nullptr;
    DestroyTree(target);
}

class RecordingRemapFunctor : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        offered.push_back({instanceID, metaFlags});
        return instanceID == from ? to : instanceID;
    }
    int32_t from = 0;
    int32_t to = 0;
    std::vector<std::pair<int32_t, uint32_t>> offered;
};

TEST_F(TransformSerializationTest, RemapOffersTheLinksUnderTheirFlagsAndWritesBackResolvedTransforms)
{
    Transform* replacement = NewTransform();
    RecordingRemapFunctor functor;
    functor.from = m_Other->GetInstanceID();
    functor.to = replacement->GetInstanceID();
    {
        PPtrRemapper looking(0, false);
        looking.SetGenerateIDFunctor(&functor);
        m_Root->SerializeRemap(looking);
    }
    typedef std::vector<std::pair<int32_t, uint32_t>> Offers;
    EXPECT_EQ((Offers{{m_GameObject->GetInstanceID(), 0x41}, {m_Child->GetInstanceID(), 0x41},
                      {m_Other->GetInstanceID(), 0x41}, {0, 0x1}}),
              functor.offered);
    EXPECT_EQ(m_Other, m_Root->GetChild(1));

    functor.offered.clear();
    PPtrRemapper writing(0, true);
    writing.SetGenerateIDFunctor(&functor);
    m_Root->SerializeRemap(writing);
    EXPECT_EQ(replacement, m_Root->GetChild(1));
    EXPECT_EQ(m_GameObject, m_Root->GetGameObject());
    EXPECT_EQ(1u, writing.GetMetaFlagDepth());

    // A copy in memory offers nothing.
    functor.offered.clear();
    PPtrRemapper copying(kTransferFlagCopyInMemory, true);
    copying.SetGenerateIDFunctor(&functor);
    m_Root->SerializeRemap(copying);
    EXPECT_TRUE(functor.offered.empty());

    TransformTestAccess::Children(*m_Root)[1] = m_Other;
    DestroyTree(replacement);
}

// Every pose query of transforms read back from their stored form, before the after-load step gives
// them a hierarchy. Parent (a root): position (1, 2, 3), 90 degrees about z, scale (2, 3, 4). Child:
// position (1, 2, 0), 90 degrees about x, scale (1, 1, -1). Worked by hand: the child's world linear
// part has columns (0, 2, 0), (0, 0, 4), (-3, 0, 0), its world position is (-5, 4, 3) and its world
// rotation is 120 degrees about (1, 1, 1), which takes x to y, y to z and z to x.
std::vector<float> Flat(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

std::vector<float> Flat(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

std::vector<float> Flat(const Matrix4x4f& m)
{
    return std::vector<float>(m.m_Data, m.m_Data + 16);
}

std::vector<float> Flat(const Matrix3x3f& m)
{
    return std::vector<float>(m.m_Data, m.m_Data + 9);
}

struct PoseQueryRow
{
    const char* query;
    // Asked of the child; otherwise of the parent.
    bool ofChild;
    std::function<std::vector<float>(const Transform&)> answer;
    // Matrices column by column.
    std::vector<float> expected;
};

TEST(TransformReadPose, EveryPoseQueryOfAReadTransformWithoutAHierarchyAnswersTheStoredPose)
{
    const float h = 0.70710677f;
    Transform* parent = NewTransform(Vector3f(1, 2, 3), Quaternionf(0, 0, h, h), Vector3f(2, 3, 4));
    Transform* child = NewTransform(Vector3f(1, 2, 0), Quaternionf(h, 0, 0, h), Vector3f(1, 1, -1));
    Link(*parent, *child);

    // The stored form, then the fields and links wiped and read back from it.
    dynamic_array<uint8_t> parentBytes(kMemTest);
    dynamic_array<uint8_t> childBytes(kMemTest);
    ASSERT_TRUE(WriteObjectToVector(*parent, parentBytes, 0));
    ASSERT_TRUE(WriteObjectToVector(*child, childBytes, 0));
    for (Transform* t : {parent, child})
    {
        t->ResetToDefaults();
        TransformTestAccess::Children(*t).clear();
        TransformTestAccess::Father(*t) = nullptr;
    }
    ASSERT_TRUE(ReadObjectFromVector(*parent, parentBytes, 0));
    ASSERT_TRUE(ReadObjectFromVector(*child, childBytes, 0));
    ASSERT_EQ(parent, child->GetParent());
    ASSERT_EQ(1u, parent->GetChildrenCount());
    ASSERT_EQ(nullptr, parent->GetHierarchy());
    ASSERT_EQ(nullptr, child->GetHierarchy());

    const Vector3f one(1, 1, 1);
    const Vector3f v123(1, 2, 3);
    const PoseQueryRow rows[] = {
        {"GetLocalPosition", true, [](const Transform& t) { return Flat(t.GetLocalPosition()); }, {1, 2, 0}},
        {"GetLocalRotation", true, [](const Transform& t) { return Flat(t.GetLocalRotation()); }, {h, 0, 0, h}},
        {"GetLocalScale", true, [](const Transform& t) { return Flat(t.GetLocalScale()); }, {1, 1, -1}},
        {"GetLocalEulerAngles", true, [](const Transform& t) { return Flat(t.GetLocalEulerAngles(0)); }, {90, 0, 0}},
        {"GetLocalEulerAngles", false, [](const Transform& t) { return Flat(t.GetLocalEulerAngles(0)); }, {0, 0, 90}},
        {"GetPosition", true, [](const Transform& t) { return Flat(t.GetPosition()); }, {-5, 4, 3}},
        {"GetPosition", false, [](const Transform& t) { return Flat(t.GetPosition()); }, {1, 2, 3}},
        {"GetRotation", true, [](const Transform& t) { return Flat(t.GetRotation()); }, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"GetRotation", false, [](const Transform& t) { return Flat(t.GetRotation()); }, {0, 0, h, h}},
        {"GetPositionAndRotation", true,
         [](const Transform& t) {
             Vector3f position;
             Quaternionf rotation;
             t.GetPositionAndRotation(position, rotation);
             std::vector<float> both = Flat(position);
             const std::vector<float> q = Flat(rotation);
             both.insert(both.end(), q.begin(), q.end());
             return both;
         },
         {-5, 4, 3, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"GetLocalToWorldMatrix", true, [](const Transform& t) { return Flat(t.GetLocalToWorldMatrix()); },
         {0, 2, 0, 0, 0, 0, 4, 0, -3, 0, 0, 0, -5, 4, 3, 1}},
        {"CopyLocalToWorldMatrix", true,
         [](const Transform& t) {
             Matrix4x4f m;
             t.CopyLocalToWorldMatrix(m);
             return Flat(m);
         },
         {0, 2, 0, 0, 0, 0, 4, 0, -3, 0, 0, 0, -5, 4, 3, 1}},
        {"GetWorldToLocalMatrix", true, [](const Transform& t) { return Flat(t.GetWorldToLocalMatrix()); },
         {0, 0, -1.0f / 3.0f, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0, 0, -2, -0.75f, -5.0f / 3.0f, 1}},
        {"GetLocalToWorldMatrixNoScale", true,
         [](const Transform& t) { return Flat(t.GetLocalToWorldMatrixNoScale()); },
         {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, -5, 4, 3, 1}},
        {"GetWorldToLocalMatrixNoScale", true,
         [](const Transform& t) { return Flat(t.GetWorldToLocalMatrixNoScale()); },
         {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, -4, -3, 5, 1}},
        {"GetWorldRotationAndScale", true, [](const Transform& t) { return Flat(t.GetWorldRotationAndScale()); },
         {0, 2, 0, 0, 0, 4, -3, 0, 0}},
        {"GetWorldScaleMatrix", true, [](const Transform& t) { return Flat(t.GetWorldScaleMatrix()); },
         {2, 0, 0, 0, 4, 0, 0, 0, -3}},
        {"GetLossyScale", true, [](const Transform& t) { return Flat(t.GetLossyScale()); }, {2, 4, -3}},
        {"GetLossyScale", false, [](const Transform& t) { return Flat(t.GetLossyScale()); }, {2, 3, 4}},
        // Parent non-uniform (2); child non-uniform and mirrored (2 | 4), one mirror on the chain.
        {"GetCombinedScaleFlags", true,
         [](const Transform& t) { return std::vector<float>{float(t.GetCombinedScaleFlags())}; }, {6}},
        {"GetCombinedScaleFlags", false,
         [](const Transform& t) { return std::vector<float>{float(t.GetCombinedScaleFlags())}; }, {2}},
        {"TransformPoint", true, [&](const Transform& t) { return Flat(t.TransformPoint(one)); }, {-8, 6, 7}},
        {"TransformPoint", false, [&](const Transform& t) { return Flat(t.TransformPoint(one)); }, {-2, 4, 7}},
        {"InverseTransformPoint", true,
         [](const Transform& t) { return Flat(t.InverseTransformPoint(Vector3f(0, 0, 0))); },
         {-2, -0.75f, -5.0f / 3.0f}},
        {"TransformDirection", true, [&](const Transform& t) { return Flat(t.TransformDirection(v123)); }, {3, 1, 2}},
        {"InverseTransformDirection", true,
         [&](const Transform& t) { return Flat(t.InverseTransformDirection(v123)); }, {2, 3, 1}},
        {"TransformVector", true, [&](const Transform& t) { return Flat(t.TransformVector(v123)); }, {-9, 2, 8}},
        {"InverseTransformVector", true,
         [&](const Transform& t) { return Flat(t.InverseTransformVector(v123)); }, {1, 0.75f, -1.0f / 3.0f}},
        {"ComputePositionForLocalOffset", true,
         [&](const Transform& t) { return Flat(t.ComputePositionForLocalOffset(Vector3f(10, 10, 10), one)); },
         {13, 8, 6}},
    };

    std::vector<std::vector<float>> answers;
    for (const PoseQueryRow& row : rows)
    {
        const std::vector<float> answer = row.answer(row.ofChild ? *child : *parent);
        ASSERT_EQ(row.expected.size(), answer.size()) << row.query;
        for (size_t i = 0; i < answer.size(); ++i)
            EXPECT_NEAR(row.expected[i], answer[i], 1e-5f)
                << row.query << (row.ofChild ? " of the child, " : " of the parent, ") << i;
        answers.push_back(answer);
    }
    // Nothing was built on the way, and pulling a pose without a node keeps the stored one.
    EXPECT_EQ(nullptr, child->GetHierarchy());
    child->PullPoseFromHierarchy();
    EXPECT_EQ(Vector3f(1, 2, 0), child->GetLocalPosition());

    // The hierarchy that the after-load step builds from these fields answers the same, bit for bit.
    parent->BuildHierarchy();
    ASSERT_NE(nullptr, child->GetHierarchy());
    for (size_t r = 0; r < std::size(rows); ++r)
        EXPECT_EQ(answers[r], rows[r].answer(rows[r].ofChild ? *child : *parent)) << rows[r].query;
    DestroyTree(parent);
}
}
