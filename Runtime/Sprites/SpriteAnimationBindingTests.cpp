#include "Runtime/Sprites/SpriteAnimationBinding.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The animation module's registry as a double: it records what is registered.
class RecordingBindingInterface : public AnimationBindingInterface
{
public:
    struct Registration
    {
        int32_t classID;
        int32_t type;
        AnimationBindingKind* binding;
    };
    std::vector<Registration> registrations;
    void RegisterCustomBinding(int32_t classID, int32_t customBindingType, AnimationBindingKind* binding) override
    {
        registrations.push_back({classID, customBindingType, binding});
    }
};

class SpriteBindingTest : public RendererTest
{
protected:
    void TearDown() override
    {
        UnregisterSpriteBinding();
        SetAnimationBindingInterface(nullptr);
        RendererTest::TearDown();
    }

    SpriteRenderer* NewSpriteRenderer(const char* name)
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(0, 0, 0));
        TransformTestFixtures::TransformTestGameObject* gameObject =
            TransformTestFixtures::Attach(*transform, name, true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        SpriteRenderer* renderer = TransformTestFixtures::NewObject<SpriteRenderer>();
        gameObject->AppendComponentPair(*renderer);
        renderer->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return renderer;
    }

    RecordingBindingInterface m_Interface;
};

TEST_F(SpriteBindingTest, WithoutTheAnimationModuleThereIsNoBinding)
{
    SetAnimationBindingInterface(nullptr);
    RegisterSpriteBinding();
    EXPECT_EQ(nullptr, GetSpriteBinding());
}

TEST_F(SpriteBindingTest, OnlyAReferenceCurveOnTheSpriteItselfBinds)
{
    SetAnimationBindingInterface(&m_Interface);
    RegisterSpriteBinding();
    AnimationBindingKind* binding = GetSpriteBinding();
    ASSERT_NE(nullptr, binding);
    ASSERT_EQ(1u, m_Interface.registrations.size());
    EXPECT_EQ(g_SpriteRendererClassRecord.classID, m_Interface.registrations[0].classID);
    EXPECT_EQ(212, m_Interface.registrations[0].classID);
    EXPECT_EQ(23, m_Interface.registrations[0].type);
    EXPECT_EQ(binding, m_Interface.registrations[0].binding);

    struct Case
    {
        const char* path;
        bool reference;
        bool binds;
    };
    const Case cases[] = {{"m_Sprite", true, true},   {"m_Sprite", false, false},  {"m_Sprite.x", true, false},
                          {"m_Sprites", true, false}, {"m_Sprit", true, false},    {"", true, false},
                          {nullptr, true, false},     {"m_Color", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.path != nullptr ? c.path : "(null)") << (c.reference ? " reference" : " float"));
        GenericBinding generic = {.attribute = 77, .customType = 0, .isPPtrCurve = c.reference};
        EXPECT_EQ(c.binds, binding->MakeBinding(c.path, c.reference, generic));
        EXPECT_EQ(c.binds ? 0u : 77u, generic.attribute);
    }
    SpriteRenderer* renderer = NewSpriteRenderer("bound");
    GenericBinding generic = {.attribute = 0, .customType = 0, .isPPtrCurve = true};
    BoundProperty bound;
    bound.targetObject = renderer;
    EXPECT_EQ(213, binding->BindTarget(*renderer, generic, bound));
    char text[8] = "x";
    EXPECT_FALSE(binding->AttributeName(renderer, 0, text, sizeof(text)));
    EXPECT_EQ(std::string(), text);
    text[0] = 'x';
    EXPECT_FALSE(binding->PropertyPath(bound, text, sizeof(text)));
    EXPECT_EQ(std::string(), text);
}

TEST_F(SpriteBindingTest, TheReferenceSwitchesTheSpriteAndTheSameSpriteChangesNothing)
{
    SetAnimationBindingInterface(&m_Interface);
    RegisterSpriteBinding();
    AnimationBindingKind* binding = GetSpriteBinding();
    ASSERT_NE(nullptr, binding);
    Sprite* first = TransformTestFixtures::NewObject<Sprite>();
    Sprite* second = TransformTestFixtures::NewObject<Sprite>();
    SpriteRenderer* a = NewSpriteRenderer("A");
    SpriteRenderer* b = NewSpriteRenderer("B");
    BoundProperty boundA;
    boundA.targetObject = a;
    BoundProperty boundB;
    boundB.targetObject = b;
    EXPECT_EQ(0, binding->ReadReference(boundA));
    binding->WriteReference(boundA, first->GetInstanceID());
    binding->WriteReference(boundB, first->GetInstanceID());
    EXPECT_EQ(first, a->GetCachedSprite());
    EXPECT_EQ(first->GetInstanceID(), binding->ReadReference(boundB));
    const SpriteRendererListNode* head = first->GetFirstRenderer();
    ASSERT_NE(nullptr, head);
    const SpriteRenderer* front = head->renderer;
    // The same sprite again leaves the sprite's renderer list as it was.
    binding->WriteReference(boundA, first->GetInstanceID());
    binding->WriteReference(boundB, first->GetInstanceID());
    EXPECT_EQ(front, first->GetFirstRenderer()->renderer);
    binding->WriteReference(boundA, second->GetInstanceID());
    EXPECT_EQ(second, a->GetCachedSprite());
    EXPECT_EQ(0.0f, binding->ReadFloat(boundA));
    binding->WriteFloat(boundA, 3.0f);
    EXPECT_EQ(second, a->GetCachedSprite());
    binding->WriteReference(boundA, 0);
    EXPECT_EQ(nullptr, a->GetCachedSprite());
    b->SetCachedSprite(nullptr);
    DestroyObjectWithRules(first, false);
    DestroyObjectWithRules(second, false);
}
} // namespace
