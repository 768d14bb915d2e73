// The legacy binder: key hashes and the key table's dense indices, transform channels with their
// change mask and top-most animated transforms, game-object and component fields, material
// attributes of a renderer (slot, name id, kind and component packed into the type) and their
// writes into the renderer's own material instances.
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Animation/Testing/AnimatedFieldsProbe.h"
#include "Runtime/Animation/Testing/LegacyAnimationTestSupport.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

namespace
{
using LegacyAnimationTestSupport::LegacyAnimationTest;


LegacyCurveKey Key(const char* path, int32_t classID, const char* attribute)
{
    return LegacyCurveKey{path, classID, attribute, nullptr, ComputeLegacyCurveKeyHash(path, attribute)};
}

TEST(LegacyCurveKeyHash, IsTheElfHashOfBothStringsWithTheTableKeysAvoided)
{
    // "ab": h = ('a' << 4) + 'b' = 1650; "m": 109.
    EXPECT_EQ((1650u ^ 109u ^ 4u), ComputeLegacyCurveKeyHash("ab", "m"));
    EXPECT_EQ(4u, ComputeLegacyCurveKeyHash("", ""));
    // 'a' ^ 'e' = 4 and 'a' ^ 'd' = 5 would give the empty and the deleted key.
    EXPECT_EQ(2u, ComputeLegacyCurveKeyHash("a", "e"));
    EXPECT_EQ(2u, ComputeLegacyCurveKeyHash("a", "d"));
    // Bytes above 127 enter as negative values: 0xE9 adds 0xFFFFFFE9, whose top nibble folds back
    // (h ^= 0xF0000000 | 0xF0).
    EXPECT_EQ((0xFFFFFFE9u ^ 0xF00000F0u) ^ 4u, ComputeLegacyCurveKeyHash("\xE9", ""));

    uint32_t cache = 0;
    EXPECT_EQ(2u, CachedLegacyCurveKeyHash(cache, "a", "e"));
    EXPECT_EQ(2u, cache);
    cache = 77;
    EXPECT_EQ(77u, CachedLegacyCurveKeyHash(cache, "a", "e"));
}

TEST(CurveKeyTableTest, IndicesFollowFirstInsertionAndEqualityNeedsEveryField)
{
    CurveKeyTable table;
    EXPECT_EQ(0, table.Insert(Key("Arm", 4, "m_LocalRotation")));
    EXPECT_EQ(1, table.Insert(Key("Arm", 4, "m_LocalPosition")));
    EXPECT_EQ(0, table.Insert(Key("Arm", 4, "m_LocalRotation")));
    // The class id and the script are not hashed but still tell keys apart.
    EXPECT_EQ(2, table.Insert(Key("Arm", 1, "m_LocalRotation")));
    LegacyCurveKey scripted = Key("Arm", 4, "m_LocalRotation");
    scripted.script = reinterpret_cast<Object*>(uintptr_t(16));
    EXPECT_EQ(3, table.Insert(scripted));
    EXPECT_EQ(4u, table.size());
    EXPECT_EQ(1, table.Find(Key("Arm", 4, "m_LocalPosition")));
    EXPECT_EQ(-1, table.Find(Key("Leg", 4, "m_LocalPosition")));
}

class LegacyCurveBinderTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Root = MakeNode("Root");
        m_Arm = MakeNode("Arm", m_Root);
        m_Hand = MakeNode("Hand", m_Arm);
        m_Leg = MakeNode("Leg", m_Root);
    }
    void Bind(const CurveKeyTable& table)
    {
        GetLegacyCurveBinder()->BindCurves(table, *m_Root, m_Bound, m_Animated, m_Mask);
    }

    Transform* m_Root = nullptr;
    Transform* m_Arm = nullptr;
    Transform* m_Hand = nullptr;
    Transform* m_Leg = nullptr;
    dynamic_array<BoundCurve> m_Bound{kMemAnimation};
    dynamic_array<Transform*> m_Animated{kMemAnimation};
    uint32_t m_Mask = 0;
};

TEST_F(LegacyCurveBinderTest, TransformChannelsGiveTheMaskAndTheTopMostAnimatedTransforms)
{
    CurveKeyTable table;
    table.Insert(Key("Arm", 4, "m_LocalRotation"));
    table.Insert(Key("Arm", 4, "m_LocalEuler"));
    table.Insert(Key("Arm/Hand", 4, "m_LocalScale"));
    table.Insert(Key("Nowhere", 4, "m_LocalPosition"));
    table.Insert(Key("Leg", 1, "m_IsActive"));
    Bind(table);

    ASSERT_EQ(5u, m_Bound.size());
    EXPECT_EQ(kBoundLocalRotation, m_Bound[0].GetBindType());
    EXPECT_EQ(kBoundLocalEuler, m_Bound[1].GetBindType());
    EXPECT_EQ(m_Arm, m_Bound[1].GetTargetObject());
    EXPECT_EQ(m_Arm->GetInstanceID(), m_Bound[1].targetInstanceID);
    EXPECT_EQ(kBoundLocalScale, m_Bound[2].GetBindType());
    EXPECT_EQ(m_Hand, m_Bound[2].GetTargetObject());
    // A path that names nothing stays unbound and disturbs nothing.
    EXPECT_EQ(kUnbound, m_Bound[3].GetBindType());
    EXPECT_EQ(kBoundLegacyGameObjectActive, m_Bound[4].GetBindType());
    EXPECT_EQ(m_Leg->GetGameObject(), m_Bound[4].GetTargetObject());

    // Rotation and Euler share bit 2; the game object is no transform channel.
    EXPECT_EQ(kLegacyRotationChanged | kLegacyScaleChanged, m_Mask);
    // The hand lies below the animated arm: only the arm is listed.
    ASSERT_EQ(1u, m_Animated.size());
    EXPECT_EQ(m_Arm, m_Animated[0]);
}

TEST_F(LegacyCurveBinderTest, KeysSharedByTwoClipsBindOnceAtTheirFirstIndex)
{
    AnimationClip* walk = MoveClip("Walk", "Arm", 0.0f, 1.0f);
    AnimationClip* run = MoveClip("Run", "Arm", 0.0f, 2.0f);
    run->AddPositionCurve(LegacyAnimationTestSupport::Vector3CurveWithKeys({{0.0f, Vector3f(0, 0, 0)}}), "Leg");
    Animation* animation = AddAnimation(*m_Root);
    GiveClips(*animation, {walk, run});
    animation->EnsureStates();
    animation->RebuildBoundCurves();

    ASSERT_EQ(2u, animation->GetBoundCurves().size());
    EXPECT_EQ(m_Arm, animation->GetBoundCurves()[0].GetTargetObject());
    EXPECT_EQ(m_Leg, animation->GetBoundCurves()[1].GetTargetObject());
    // Each state's table points at its own clip's curve for the shared record.
    const dynamic_array<AnimationState*>& states = animation->GetStates();
    EXPECT_EQ(&walk->m_PositionCurves[0].curve, states[0]->GetCurveSources()[0]);
    EXPECT_EQ(&run->m_PositionCurves[0].curve, states[1]->GetCurveSources()[0]);
    EXPECT_EQ(nullptr, states[0]->GetCurveSources()[1]);
    // The hash is computed once into the clip's record.
    EXPECT_EQ(ComputeLegacyCurveKeyHash("Arm", "m_LocalPosition"), walk->m_PositionCurves[0].hash);
}

TEST_F(LegacyCurveBinderTest, OtherAttributesBindFromTheTypeTreeOrThroughTheRegistry)
{
    void* pointer = nullptr;
    int32_t type = -1;
    LegacyCurveBinder& binder = *GetLegacyCurveBinder();
    // Fields found in the object's type tree bind at their own address.
    AnimatedFieldsProbe* probe = TransformTestFixtures::NewObject<AnimatedFieldsProbe>();
    ASSERT_TRUE(binder.ResolveTargetAddress(kAnimatedFieldsProbeClassID, *probe, "m_Speed", pointer, type));
    EXPECT_EQ(kBoundLegacyFloat, type);
    EXPECT_EQ(&probe->m_Speed, pointer);
    ASSERT_TRUE(binder.ResolveTargetAddress(kAnimatedFieldsProbeClassID, *probe, "m_Color.g", pointer, type));
    EXPECT_EQ(&probe->m_Color.g, pointer);
    ASSERT_TRUE(binder.ResolveTargetAddress(kAnimatedFieldsProbeClassID, *probe, "m_Visible", pointer, type));
    EXPECT_EQ(kBoundLegacyBool, type);
    EXPECT_FALSE(binder.ResolveTargetAddress(kAnimatedFieldsProbeClassID, *probe, "m_Count", pointer, type));
    BoundCurve speed;
    speed.property.valuePointer = &probe->m_Speed;
    speed.property.valueType = kBoundLegacyFloat;
    speed.property.targetObject = probe;
    EXPECT_TRUE(SetBoundCurveFloat(speed, 2.5f));
    EXPECT_EQ(2.5f, probe->m_Speed);
    DestroyObjectNow(probe);

    // A field that is no float or bool, and one that does not exist, clear both outputs.
    EXPECT_FALSE(binder.ResolveTargetAddress(4, *m_Leg, "m_Children", pointer, type));
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(kUnbound, type);
    const size_t trees = binder.GetCachedTypeTreeCount();
    EXPECT_FALSE(binder.ResolveTargetAddress(4, *m_Arm, "m_NoSuchField", pointer, type));
    // One tree per class, from its first use on.
    EXPECT_EQ(trees, binder.GetCachedTypeTreeCount());

    // A class the registry knows nothing of binds nothing.
    BoundCurve bound;
    EXPECT_FALSE(binder.BindCurve(Key("Arm", 1999, "m_Speed"), bound, *m_Root));
    EXPECT_FALSE(binder.BindCurve(Key("Nowhere", 4, "m_LocalScale"), bound, *m_Root));
    EXPECT_TRUE(binder.BindCurve(Key("", 4, "m_LocalScale"), bound, *m_Root));
    EXPECT_EQ(m_Root, bound.GetTargetObject());
}

TEST(LegacyMaterialAttributes, PackSlotNameIdKindAndComponent)
{
    struct Case
    {
        const char* attribute;
        bool binds;
        uintptr_t slot;
        const char* name;
        int32_t kind;
        int32_t component;
    };
    const Case cases[] = {
        {"_Glossiness", true, 0, "_Glossiness", kBoundMaterialFloat, 0},
        {"[1]._Color.a", true, 1, "_Color", kBoundMaterialVectorComponent, 3},
        {"_Color.r", true, 0, "_Color", kBoundMaterialVectorComponent, 0},
        {"_Color.rx", false, 0, "", 0, 0},
        {"_Color.xyz", true, 0, "_Color", kBoundMaterialVectorComponent, 0},
        {"_Color.g", true, 0, "_Color", kBoundMaterialVectorComponent, 1},
        {"_Color.alpha", true, 0, "_Color", kBoundMaterialVectorComponent, 3},
        {"_Color.q", false, 0, "", 0, 0},
        {"_MainTex_ST.sx", true, 0, "_MainTex_ST", kBoundMaterialScaleOffsetComponent, 0},
        {"_MainTex_ST.sy", true, 0, "_MainTex_ST", kBoundMaterialScaleOffsetComponent, 1},
        {"_MainTex.offset.x", true, 0, "_MainTex", kBoundMaterialScaleOffsetComponent, 2},
        {"_MainTex.offset.y", true, 0, "_MainTex", kBoundMaterialScaleOffsetComponent, 3},
        {"[12]._Cutoff", true, 12, "_Cutoff", kBoundMaterialFloat, 0},
        // The slot must be an unsigned number in range, closed before the first dot.
        {"[-1]._Color.a", false, 0, "", 0, 0},
        {"[99999999999]._Color.a", false, 0, "", 0, 0},
        {"[1]", false, 0, "", 0, 0},
        {"[1x]._Color", false, 0, "", 0, 0},
        {"[]._Color.a", false, 0, "", 0, 0},
        {"[0]._Color.a", true, 0, "_Color", kBoundMaterialVectorComponent, 3},
        {"[9]._Cutoff", true, 9, "_Cutoff", kBoundMaterialFloat, 0},
    };
    LegacyCurveBinder binder;
    Object* renderer = reinterpret_cast<Object*>(uintptr_t(64));
    for (const Case& c : cases)
    {
        void* pointer = reinterpret_cast<void*>(uintptr_t(5));
        int32_t type = -1;
        EXPECT_EQ(c.binds, binder.ResolveTargetAddress(21, *renderer, c.attribute, pointer, type)) << c.attribute;
        if (!c.binds)
        {
            EXPECT_EQ(nullptr, pointer) << c.attribute;
            EXPECT_EQ(kUnbound, type) << c.attribute;
            continue;
        }
        EXPECT_EQ(c.slot, reinterpret_cast<uintptr_t>(pointer)) << c.attribute;
        EXPECT_EQ(c.kind, MaterialBindKind(type)) << c.attribute;
        EXPECT_EQ(c.component, MaterialBindComponent(type)) << c.attribute;
        EXPECT_EQ(PropertyNameToIndex(c.name), MaterialBindNameID(type)) << c.attribute;
    }
}

TEST_F(LegacyCurveBinderTest, AMaterialSlotPastTheRenderersMaterialsWritesNothing)
{
    TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
    m_Arm->GetGameObject()->AppendComponentPair(*renderer);
    Material* shared = static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    shared->ResetToDefaults();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(shared->GetInstanceID(), 0);
    const int32_t color = PropertyNameToIndex("_Color");

    BoundCurve second;
    ASSERT_TRUE(GetLegacyCurveBinder()->BindCurve(Key("Arm", 21, "[1]._Color.a"), second, *m_Root));
    EXPECT_EQ(renderer, second.GetTargetObject());
    EXPECT_FALSE(SetBoundCurveFloat(second, 0.25f));
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(shared->GetInstanceID(), renderer->GetMaterial(0));

    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(shared->GetInstanceID(), 1);
    EXPECT_TRUE(SetBoundCurveFloat(second, 0.25f));
    // The second slot now holds the renderer's own instance; the first and the shared one are untouched.
    EXPECT_EQ(shared->GetInstanceID(), renderer->GetMaterial(0));
    Material* instance = static_cast<Material*>(Object::FindByInstanceID(renderer->GetMaterial(1)));
    ASSERT_NE(nullptr, instance);
    ASSERT_NE(shared, instance);
    EXPECT_EQ(0.25f, instance->GetColor(color).a);
    EXPECT_NE(0.25f, shared->GetColor(color).a);

    DestroyObjectNow(instance);
    DestroyObjectNow(shared);
}
} // namespace
