#include "Runtime/Transform/RectTransform.h"

#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace TransformTestFixtures;

namespace
{
// A RectTransform that records the modes of its after-load calls.
class RecordingRectTransform : public RectTransform
{
public:
    RecordingRectTransform(MemoryLabel label, ObjectCreationMode mode) : RectTransform(label, mode) {}
    void AfterLoad(int32_t mode) override
    {
        afterLoadModes.push_back(mode);
        RectTransform::AfterLoad(mode);
    }
    std::vector<int32_t> afterLoadModes;
};

std::vector<GameObject*>& DimensionReceivers()
{
    static std::vector<GameObject*> receivers;
    return receivers;
}

void RecordDimensionsChange(Object* receiver, int, MessageData*)
{
    DimensionReceivers().push_back(static_cast<Component*>(receiver)->GetGameObject());
}

// Plain transforms under a rectangle hear the layout's own move as an ancestor's change.
std::vector<GameObject*>& PlainChangeReceivers()
{
    static std::vector<GameObject*> receivers;
    return receivers;
}

void RecordPlainTransformChange(Object* receiver, int, MessageData*)
{
    PlainChangeReceivers().push_back(static_cast<Component*>(receiver)->GetGameObject());
}

// The message table with RectTransform's own handlers (its class initialisation) and a recorder of
// "OnRectTransformDimensionsChange".
class RectTransformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DimensionReceivers().clear();
        PlainChangeReceivers().clear();
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        RectTransform::InitializeClass();
        table.RegisterCallback(g_RectTransformClassRecord, kOnRectTransformDimensionsChange, &RecordDimensionsChange,
                               nullptr);
        table.RegisterCallback(g_TransformClassRecord, kOnTransformChanged, &RecordPlainTransformChange,
                               &g_IntClassRecord);
        table.ResolveHandlers();
    }
    void TearDown() override
    {
        for (Transform* root : m_Roots)
            DestroyTree(root);
        RectTransform::CleanupClass();
        GetMessageTable().Cleanup();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
    }

    // A RectTransform on a game object of that name, linked under parent (not yet in a hierarchy).
    template<class T = RectTransform>
    T* NewRect(const char* name, Transform* parent)
    {
        T* rect = NewObject<T>();
        rect->ResetToDefaults();
        Attach(*rect, name);
        if (parent != nullptr)
            Link(*parent, *rect);
        else
            m_Roots.push_back(rect);
        return rect;
    }
    Transform* NewPlain(const char* name, Transform* parent)
    {
        Transform* transform = NewTransform();
        Attach(*transform, name);
        Link(*parent, *transform);
        return transform;
    }

    std::vector<Transform*> m_Roots;
    bool m_OwnsGameObjectClass = false;
};

void ExpectRect(const Rectf& expected, const Rectf& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
    EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
}

TEST_F(RectTransformTest, ARootWithTheConstructorValuesIsCentredOnItsPivot)
{
    RectTransform* root = NewRect("Root", nullptr);
    EXPECT_TRUE(root->IsRectDirty());
    EXPECT_EQ(Vector2f(100, 100), root->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), root->GetAnchorMin());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), root->GetPivot());
    TransformTestAccess::FieldPosition(*root) = Vector3f(7, 8, 3);
    root->BuildHierarchy();

    ExpectRect(Rectf(-50, -50, 100, 100), root->GetRect(), "root");
    EXPECT_FALSE(root->IsRectDirty());
    EXPECT_EQ(Vector3f(0, 0, 3), root->GetLocalPosition());
}

TEST_F(RectTransformTest, ChildrenTakeTheirRectFromTheParentsRectAndTheirAnchors)
{
    RectTransform* parent = NewRect("Parent", nullptr);
    RectTransform* stretched = NewRect("Stretched", parent);
    RectTransform* corner = NewRect("Corner", parent);
    parent->BuildHierarchy();
    parent->SetSizeDelta(Vector2f(200, 100));
    ExpectRect(Rectf(-100, -50, 200, 100), parent->GetRect(), "parent");

    stretched->SetAnchorMin(Vector2f(0, 0));
    stretched->SetAnchorMax(Vector2f(1, 1));
    stretched->SetSizeDelta(Vector2f(0, 0));
    corner->SetAnchorMin(Vector2f(0, 0));
    corner->SetAnchorMax(Vector2f(0, 0));
    corner->SetSizeDelta(Vector2f(20, 10));

    ExpectRect(Rectf(-100, -50, 200, 100), stretched->GetRect(), "stretched");
    EXPECT_EQ(Vector3f(0, 0, 0), stretched->GetLocalPosition());
    ExpectRect(Rectf(-10, -5, 20, 10), corner->GetRect(), "corner");
    EXPECT_EQ(Vector3f(-100, -50, 0), corner->GetLocalPosition());
    ExpectRect(Rectf(-110, -55, 20, 10), corner->ComputeRectInParentSpace(), "corner in the parent's space");

    // Moving the transform by a plain setter rewrites the anchored position; the layout's own
    // notification (0x81) does not feed back.
    corner->SetLocalPosition(Vector3f(-90, -40, 0));
    EXPECT_EQ(Vector2f(10, 10), corner->GetAnchoredPosition());
    ExpectRect(Rectf(-10, -5, 20, 10), corner->GetRect(), "moved corner");
    EXPECT_EQ(Vector3f(-90, -40, 0), corner->GetLocalPosition());
    corner->HandleTransformChanged(0x81);
    EXPECT_EQ(Vector2f(10, 10), corner->GetAnchoredPosition());
}

TEST_F(RectTransformTest, ASizeChangeReachesRectTransformChildrenOnlyAndAnnouncesEachChangeOnce)
{
    RectTransform* root = NewRect("Root", nullptr);
    RectTransform* stretched = NewRect("Stretched", root);
    RectTransform* deeper = NewRect("Deeper", stretched);
    RectTransform* fixed = NewRect("Fixed", root);
    Transform* plain = NewPlain("Plain", root);
    RectTransform* behindPlain = NewRect("BehindPlain", plain);
    for (RectTransform* rect : {stretched, deeper, behindPlain})
    {
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(1, 1));
        rect->SetSizeDelta(Vector2f(0, 0));
    }
    root->BuildHierarchy();
    for (RectTransform* rect : {root, stretched, deeper, fixed, behindPlain})
        rect->GetRect();
    DimensionReceivers().clear();

    root->SetSizeDelta(Vector2f(300, 200));
    EXPECT_EQ(std::vector<GameObject*>({deeper->GetGameObject(), stretched->GetGameObject(), root->GetGameObject()}),
              DimensionReceivers());
    ExpectRect(Rectf(-150, -100, 300, 200), deeper->GetRect(), "deeper");
    ExpectRect(Rectf(-50, -50, 100, 100), fixed->GetRect(), "fixed");

    // A value within 10 units in the last place changes nothing and sends nothing.
    DimensionReceivers().clear();
    uint32_t bits;
    const float stored = 300.0f;
    memcpy(&bits, &stored, sizeof(bits));
    bits += 10;
    float close;
    memcpy(&close, &bits, sizeof(close));
    root->SetSizeDelta(Vector2f(close, 200));
    EXPECT_EQ(300.0f, root->GetSizeDelta().x);
    EXPECT_TRUE(DimensionReceivers().empty());
}

// Without a rectangle the update moves the transform to its pivot; only a call with messages tells
// the subtree, and a given rectangle never moves it.
TEST_F(RectTransformTest, AnUpdateWithoutARectangleAnnouncesTheMoveOnlyWithMessages)
{
    RectTransform* root = NewRect("Root", nullptr);
    Transform* plain = NewPlain("Plain", root);
    root->BuildHierarchy();
    root->GetRect();
    PlainChangeReceivers().clear();

    root->StoreAnchoredPosition(30, 0);
    root->UpdateRectTransformWithRect(false, nullptr);
    EXPECT_EQ(Vector3f(30, 0, 0), root->GetLocalPosition());
    EXPECT_TRUE(PlainChangeReceivers().empty());

    root->StoreAnchoredPosition(-20, 0);
    root->UpdateRectTransformWithRect(true, nullptr);
    EXPECT_EQ(Vector3f(-20, 0, 0), root->GetLocalPosition());
    EXPECT_EQ(std::vector<GameObject*>({plain->GetGameObject()}), PlainChangeReceivers());

    PlainChangeReceivers().clear();
    root->StoreAnchoredPosition(10, 0);
    const Rectf given(-5, -5, 10, 10);
    root->UpdateRectTransformWithRect(true, &given);
    EXPECT_EQ(Vector3f(-20, 0, 0), root->GetLocalPosition());
    ExpectRect(given, root->GetRect(), "given");
    EXPECT_TRUE(PlainChangeReceivers().empty());
}

TEST_F(RectTransformTest, FloatsCompareWithinTenUnitsInTheLastPlace)
{
    auto offset = [](float value, int ulps) {
        int32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        bits += ulps;
        float result;
        memcpy(&result, &bits, sizeof(result));
        return result;
    };
    struct Case
    {
        float a, b;
        bool equal;
    };
    const Case cases[] = {
        {1.0f, offset(1.0f, 10), true}, {1.0f, offset(1.0f, 11), false}, {1.0f, offset(1.0f, -10), true},
        {-2.0f, offset(-2.0f, 10), true}, {0.0f, -0.0f, true}, {1e-45f, -1e-45f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, FloatsEqualWithinUlps(c.a, c.b)) << c.a << " " << c.b;
}

TEST_F(RectTransformTest, AfterLoadIsSilentForLoadLikeModes)
{
    struct Case
    {
        int32_t mode;
        bool announces;
    };
    const Case cases[] = {{3, false}, {8, false}, {4, false}, {0, true}, {16, true}};
    for (const Case& c : cases)
    {
        RectTransform* rect = NewRect("Rect", nullptr);
        rect->BuildHierarchy();
        rect->SetSizeDelta(Vector2f(40, 30));
        DimensionReceivers().clear();
        // The reset brings back the size delta (100, 100): the next update changes the rectangle.
        rect->ResetToDefaults();
        rect->AfterLoad(c.mode);
        EXPECT_EQ(c.announces ? 1u : 0u, DimensionReceivers().size()) << c.mode;
        ExpectRect(Rectf(-50, -50, 100, 100), rect->GetRect(), "after load");
    }
}

TEST_F(RectTransformTest, DrivenPropertiesAreNeverKept)
{
    RectTransform* rect = NewRect("Rect", nullptr);
    rect->SetDrivenByObject(rect);
    rect->SetDrivenProperties(7);
    EXPECT_EQ(nullptr, rect->GetDrivenByObject());
    EXPECT_EQ(0, rect->GetDrivenProperties());
}

// The least sprite: a rectangle in pixels, pixels per unit and bounds centred on the origin.
class SpriteStandIn : public NamedObject
{
public:
    SpriteStandIn(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_SpriteClassRecord; }
    Rectf rect{0, 0, 64, 32};
    float pixelsToUnits = 100.0f;
};
typedef GameObjectTestFixtures::ProbeOf<&g_SpriteRendererClassRecord> SpriteRendererProbe;
SpriteStandIn* g_RendererSprite = nullptr;

TEST_F(RectTransformTest, ANewRectTransformTakesItsSizeAndPivotFromTheSprite)
{
    RectTransformSpriteQueries& queries = GetRectTransformSpriteQueries();
    const RectTransformSpriteQueries saved = queries;
    queries.GetRendererSprite = [](Component&) -> Object* { return g_RendererSprite; };
    queries.GetSpriteRect = [](Object& sprite) { return static_cast<SpriteStandIn&>(sprite).rect; };
    queries.GetSpritePixelsToUnits = [](Object& sprite) { return static_cast<SpriteStandIn&>(sprite).pixelsToUnits; };
    queries.GetSpriteBounds = [](Object& sprite, Vector3f& center, Vector3f& extent) {
        const SpriteStandIn& s = static_cast<SpriteStandIn&>(sprite);
        center = Vector3f(0, 0, 0);
        extent = Vector3f(s.rect.width / s.pixelsToUnits / 2, s.rect.height / s.pixelsToUnits / 2, 0);
    };
    SpriteStandIn* sprite = NewObject<SpriteStandIn>();

    struct Case
    {
        const char* what;
        bool hasRenderer;
        SpriteStandIn* sprite;
        Vector2f sizeDelta;
        Vector2f pivot;
    };
    const Case cases[] = {
        {"64 x 32 pixels at 100 per unit", true, sprite, Vector2f(0.64f, 0.32f), Vector2f(0.5f, 0.5f)},
        {"a renderer without a sprite", true, nullptr, Vector2f(1, 1), Vector2f(0.5f, 0.5f)},
        {"no renderer", false, sprite, Vector2f(100, 100), Vector2f(0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        g_RendererSprite = c.sprite;
        RectTransform* rect = NewRect("Image", nullptr);
        rect->BuildHierarchy();
        SpriteRendererProbe* renderer = nullptr;
        if (c.hasRenderer)
        {
            renderer = GameObjectTestFixtures::NewRegisteredObject<SpriteRendererProbe>();
            rect->GetGameObject()->AppendComponentPair(*renderer);
        }
        rect->PostReset();
        EXPECT_FLOAT_EQ(c.sizeDelta.x, rect->GetSizeDelta().x) << c.what;
        EXPECT_FLOAT_EQ(c.sizeDelta.y, rect->GetSizeDelta().y) << c.what;
        EXPECT_FLOAT_EQ(c.pivot.x, rect->GetPivot().x) << c.what;
        EXPECT_FLOAT_EQ(c.pivot.y, rect->GetPivot().y) << c.what;
        if (renderer != nullptr)
        {
            rect->GetGameObject()->RemoveComponentAtIndex(1);
            DestroyObjectNow(renderer);
        }
    }
    DestroyObjectNow(sprite);
    queries = saved;
}

// ---------------------------------------------------------------------------------------------
// The animation binding

class RecordingBindingInterface : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t customBindingType, AnimationBindingKind* binding) override
    {
        registrations.push_back({classID, customBindingType});
        registered = binding;
    }
    std::vector<std::pair<int32_t, int32_t>> registrations;
    AnimationBindingKind* registered = nullptr;
};

class RectTransformBindingTest : public RectTransformTest
{
protected:
    void SetUp() override
    {
        SetAnimationBindingInterface(&m_Interface);
        RectTransformTest::SetUp();
    }
    void TearDown() override
    {
        RectTransformTest::TearDown();
        SetAnimationBindingInterface(nullptr);
    }
    RecordingBindingInterface m_Interface;
};

TEST_F(RectTransformBindingTest, OnlyTheExactZNameOfAValueCurveBinds)
{
    ASSERT_EQ((std::vector<std::pair<int32_t, int32_t>>{{224, 28}}), m_Interface.registrations);
    AnimationBindingKind* binding = m_Interface.registered;
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(binding, GetRectTransformAnimationBinding());

    // The CRC-32 of "m_LocalPosition.z" as zlib computes it.
    const uint32_t attribute = 0x79354C53u;
    EXPECT_EQ(attribute, GetRectTransformPositionZAttribute());
    struct Case
    {
        const char* name;
        bool pptrCurve;
        bool binds;
    };
    const Case cases[] = {
        {"m_LocalPosition.z", false, true},  {"m_LocalPosition.x", false, false},
        {"m_LocalPosition.zz", false, false}, {"m_LocalPosition.", false, false},
        {"m_LocalPosition.z", true, false},
    };
    for (const Case& c : cases)
    {
        GenericBinding record{.attribute = 12345u, .customType = 0};
        EXPECT_EQ(c.binds, binding->MakeBinding(c.name, c.pptrCurve, record)) << c.name;
        EXPECT_EQ(c.binds ? attribute : 12345u, record.attribute) << c.name;
    }
    RectTransform* rect = NewRect("Rect", nullptr);
    BoundProperty bound;
    EXPECT_EQ(100002, binding->BindTarget(*rect, GenericBinding{.attribute = attribute, .customType = 28}, bound));
    EXPECT_EQ(attribute, GetBoundKindKey(bound));
    BoundProperty refused;
    EXPECT_EQ(-1, binding->BindTarget(*rect, GenericBinding{.attribute = attribute + 1, .customType = 28}, refused));
}

// The binding names only the z of the local position, stored under the same name, whatever the
// target.
TEST_F(RectTransformBindingTest, TheNameAndPathAreThoseOfTheZOfTheLocalPosition)
{
    AnimationBindingKind* binding = GetRectTransformAnimationBinding();
    ASSERT_NE(nullptr, binding);
    RectTransform* rect = NewRect("Rect", nullptr);
    for (Object* target : {static_cast<Object*>(rect), static_cast<Object*>(nullptr)})
    {
        char text[32] = "unset";
        EXPECT_TRUE(binding->AttributeName(target, GetRectTransformPositionZAttribute(), text, sizeof(text)));
        EXPECT_STREQ("m_LocalPosition.z", text);
        EXPECT_FALSE(binding->AttributeName(target, GetRectTransformPositionZAttribute() + 1, text, sizeof(text)));
        EXPECT_STREQ("", text);
    }
    BoundProperty bound;
    bound.targetObject = rect;
    SetBoundKindKey(bound, GetRectTransformPositionZAttribute());
    char text[32] = "unset";
    EXPECT_TRUE(binding->PropertyPath(bound, text, sizeof(text)));
    EXPECT_STREQ("m_LocalPosition.z", text);
    char cut[17];
    EXPECT_FALSE(binding->PropertyPath(bound, cut, sizeof(cut))) << "17 bytes leave no terminator";
    EXPECT_STREQ("", cut);
    SetBoundKindKey(bound, GetRectTransformPositionZAttribute() + 1);
    EXPECT_FALSE(binding->PropertyPath(bound, text, sizeof(text)));
}

TEST_F(RectTransformBindingTest, WritingZChangesOnlyZAndRunsTheAnimatedAfterLoadOnce)
{
    AnimationBindingKind* binding = GetRectTransformAnimationBinding();
    ASSERT_NE(nullptr, binding);
    RecordingRectTransform* rect = NewRect<RecordingRectTransform>("Rect", nullptr);
    TransformTestAccess::FieldPosition(*rect) = Vector3f(3, 4, 5);
    rect->BuildHierarchy();
    // Read before the layout ever ran: the pose is still the stored one.
    BoundProperty bound;
    bound.targetObject = rect;
    EXPECT_EQ(5.0f, binding->ReadFloat(bound));
    rect->GetRect();
    const Vector3f laidOut = rect->GetLocalPosition();

    binding->WriteFloat(bound, 5.0f);
    EXPECT_TRUE(rect->afterLoadModes.empty());
    binding->WriteFloat(bound, 9.0f);
    EXPECT_EQ(std::vector<int32_t>({kAfterLoadAnimatedProperty}), rect->afterLoadModes);
    EXPECT_EQ(Vector3f(laidOut.x, laidOut.y, 9.0f), rect->GetLocalPosition());
    EXPECT_EQ(9.0f, binding->ReadFloat(bound));

    // Anything that is no RectTransform reads 0 and is not written.
    Transform* plain = NewTransform(Vector3f(1, 2, 3));
    plain->BuildHierarchy();
    BoundProperty other;
    other.targetObject = plain;
    EXPECT_EQ(0.0f, binding->ReadFloat(other));
    binding->WriteFloat(other, 7.0f);
    EXPECT_EQ(Vector3f(1, 2, 3), plain->GetLocalPosition());
    DestroyObjectNow(plain);
}

TEST(RectTransformBindingLifetime, NothingIsMadeWithoutTheAnimationModule)
{
    SetAnimationBindingInterface(nullptr);
    RegisterRectTransformAnimationBinding();
    EXPECT_EQ(nullptr, GetRectTransformAnimationBinding());
    UnregisterRectTransformAnimationBinding();
    EXPECT_EQ(nullptr, GetRectTransformAnimationBinding());
}
}
