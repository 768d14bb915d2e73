// Occlusion portals and areas: defaults, stored forms, the active-portal list and the world box.

#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"

#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/Testing/OcclusionPortalCount.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

namespace
{
class OcclusionPortalTest : public RendererTest
{
protected:
    template<class T>
    T* NewOn(const char* name, bool active, const Vector3f& position = Vector3f(0, 0, 0), const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, Quaternionf(0, 0, 0, 1), scale);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, active);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        T* component = TransformTestFixtures::NewObject<T>();
        gameObject->AppendComponentPair(*component);
        component->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return component;
    }
};

float FloatAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

TEST_F(OcclusionPortalTest, DefaultsComeFromConstructionForPortalsAndFromTheResetForAreas)
{
    OcclusionPortal* portal = NewOn<OcclusionPortal>("P", true);
    EXPECT_TRUE(portal->GetOpen());
    EXPECT_EQ(portal->GetPortalIndex(), -1);
    EXPECT_EQ(portal->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(portal->GetSize(), Vector3f(1, 1, 1));

    OcclusionArea* area = NewOn<OcclusionArea>("A", true);
    area->SetCenter(Vector3f(3, 4, 5));
    area->SetSize(Vector3f(-2, 0, 9));
    area->ResetToDefaults();
    EXPECT_EQ(area->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(area->GetSize(), Vector3f(1, 1, 1));
    EXPECT_TRUE(area->GetIsViewVolume());
}

TEST_F(OcclusionPortalTest, APortalStoredClosedLoadsClosedWithItsCentreFourBytesAfterTheFlag)
{
    for (bool swapped : {false, true})
    {
        OcclusionPortal* source = NewOn<OcclusionPortal>("S", true);
        source->SetOpen(false);
        source->SetCenter(Vector3f(1.5f, -2, 3));
        source->SetSize(Vector3f(4, 5, 6));
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        // The flag, three bytes of padding, then two vectors of three floats.
        ASSERT_GE(bytes.size(), 28u);
        const size_t open = bytes.size() - 28;
        EXPECT_EQ(bytes[open], 0);
        EXPECT_EQ(bytes[open + 1] | bytes[open + 2] | bytes[open + 3], 0);
        if (!swapped)
        {
            EXPECT_EQ(FloatAt(bytes, open + 4), 1.5f);
            EXPECT_EQ(FloatAt(bytes, open + 24), 6.0f);
        }

        OcclusionPortal* target = NewOn<OcclusionPortal>("T", true);
        EXPECT_EQ(ReadInByteOrder(*target, swapped, bytes, kMemTest), bytes.size());
        EXPECT_FALSE(target->GetOpen()) << swapped;
        EXPECT_EQ(target->GetCenter(), Vector3f(1.5f, -2, 3)) << swapped;
        EXPECT_EQ(target->GetSize(), Vector3f(4, 5, 6)) << swapped;
        // The index is never stored.
        EXPECT_EQ(target->GetPortalIndex(), -1);
    }
}

TEST_F(OcclusionPortalTest, TheTypeTreesListTheFieldsInStoredOrderWithTheBoolsAligned)
{
    struct Field
    {
        const char* name;
        const char* type;
        int32_t byteSize;
    };
    struct Case
    {
        Object* object;
        const char* type;
        int version;
        std::vector<Field> fields;
    } cases[] = {
        {NewOn<OcclusionPortal>("P", true), "OcclusionPortal", 1,
         {{"m_GameObject", "PPtr<GameObject>", 12}, {"m_Open", "bool", 1}, {"m_Center", "Vector3f", 12}, {"m_Size", "Vector3f", 12}}},
        {NewOn<OcclusionArea>("A", true), "OcclusionArea", 2,
         {{"m_GameObject", "PPtr<GameObject>", 12}, {"m_Size", "Vector3f", 12}, {"m_Center", "Vector3f", 12}, {"m_IsViewVolume", "bool", 1}}},
    };
    for (const Case& c : cases)
    {
        TypeTree tree(kMemTest);
        GenerateTypeTree(*c.object, tree, 0);
        TypeTreeIterator root = tree.Root();
        EXPECT_STREQ(root.Name(), "Base");
        EXPECT_STREQ(root.Type(), c.type);
        EXPECT_EQ(root.GetNode().m_Version, c.version) << c.type;
        TypeTreeIterator field = root.FirstChild();
        for (const Field& f : c.fields)
        {
            ASSERT_FALSE(field.IsNull()) << f.name;
            EXPECT_STREQ(field.Name(), f.name);
            EXPECT_STREQ(field.Type(), f.type) << f.name;
            EXPECT_EQ(field.GetNode().m_ByteSize, f.byteSize) << f.name;
            if (std::strcmp(f.type, "bool") == 0)
            {
                EXPECT_NE(field.GetNode().m_MetaFlag & kMetaFlagAlignAfter, 0u) << f.name;
            }
            field = field.NextSibling();
        }
        EXPECT_TRUE(field.IsNull()) << c.type;
    }
}

TEST_F(OcclusionPortalTest, TheWorldBoxOfAnAreaFollowsItsTransformAndMirroredExtentsStayPositive)
{
    struct Case
    {
        Vector3f scale;
        Vector3f size;
        Vector3f extents;
    } cases[] = {
        {Vector3f(1, 1, 1), Vector3f(2, 4, 6), Vector3f(1, 2, 3)},
        {Vector3f(-2, 1, -0.5f), Vector3f(1, 4, 2), Vector3f(1, 2, 0.5f)},
        {Vector3f(1, -1, 1), Vector3f(-2, 2, -8), Vector3f(1, 1, 4)},
    };
    for (const Case& c : cases)
    {
        OcclusionArea* area = NewOn<OcclusionArea>("A", true, Vector3f(10, 0, 0), c.scale);
        area->SetSize(c.size);
        area->SetCenter(Vector3f(1, 2, 3));
        const Vector3f extents = area->GetWorldExtents();
        EXPECT_FLOAT_EQ(extents.x, c.extents.x);
        EXPECT_FLOAT_EQ(extents.y, c.extents.y);
        EXPECT_FLOAT_EQ(extents.z, c.extents.z);
        const Vector3f center = area->GetWorldCenter();
        EXPECT_FLOAT_EQ(center.x, 10 + c.scale.x * 1);
        EXPECT_FLOAT_EQ(center.y, c.scale.y * 2);
        EXPECT_FLOAT_EQ(center.z, c.scale.z * 3);
    }
}

TEST_F(OcclusionPortalTest, ActivePortalsAreListedAndClearingTheStaticSceneForgetsOnlyTheirIndices)
{
    const int before = GetActiveOcclusionPortalCount();
    OcclusionPortal* active = NewOn<OcclusionPortal>("On", true);
    OcclusionPortal* inactive = NewOn<OcclusionPortal>("Off", false);
    EXPECT_TRUE(active->IsInActiveList());
    EXPECT_FALSE(inactive->IsInActiveList());
    EXPECT_EQ(GetActiveOcclusionPortalCount(), before + 1);
    active->SetPortalIndex(3);
    inactive->SetPortalIndex(4);
    // An inactive portal never blocks, whatever it stores.
    inactive->SetOpen(false);
    EXPECT_FALSE(inactive->GetOpen());
    EXPECT_TRUE(inactive->GetCullingOpenState());
    active->SetOpen(false);
    EXPECT_FALSE(active->GetCullingOpenState());

    GetRendererRegistry()->ClearStaticScene();
    EXPECT_EQ(active->GetPortalIndex(), -1);
    EXPECT_EQ(inactive->GetPortalIndex(), 4);

    active->GetGameObject()->SetActive(false);
    EXPECT_FALSE(active->IsInActiveList());
    EXPECT_TRUE(active->GetCullingOpenState());
    EXPECT_FALSE(active->GetOpen());
    active->GetGameObject()->SetActive(true);
    EXPECT_TRUE(active->IsInActiveList());
    EXPECT_FALSE(active->GetCullingOpenState());
    EXPECT_EQ(GetActiveOcclusionPortalCount(), before + 1);
}
} // namespace
