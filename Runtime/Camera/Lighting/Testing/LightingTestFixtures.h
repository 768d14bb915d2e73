#pragma once
// Test support for the lighting components: game objects with transforms, loaded the way a scene
// loads them, and objects made by their factories, with the message table built over the classes a
// fixture initialises. The camera's fixture builds on it.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace LightingTestFixtures
{
// Lights, probes and settings name textures: cookies, skies, probe cubes, lightmaps.
inline void AddLightingTextureClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
}

class LightingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        InitializeClasses();
        table.ResolveHandlers();
    }
    void TearDown() override
    {
        DestroyObjects();
        GetMessageTable().Cleanup();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
    }
    // The classes whose handlers the message table must know, initialised before it resolves them.
    virtual void InitializeClasses() {}

    // The game objects and objects the fixture made, game objects first.
    void DestroyObjects()
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        m_GameObjects.clear();
        m_Objects.clear();
    }
    // An active game object with a transform at the position, loaded as a scene loads it.
    GameObject* NewGameObject(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                              const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, rotation);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "GameObject", true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }
    Object* NewObjectOf(const ClassRecord& record)
    {
        Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
        m_Objects.push_back(object);
        return object;
    }
    // A component of the record's class made by its factory and reset, on the game object.
    Component* AddComponentTo(GameObject& gameObject, const ClassRecord& record)
    {
        Component* component =
            static_cast<Component*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        component->ResetToDefaults();
        gameObject.AppendComponentPair(*component);
        return component;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    bool m_OwnsGameObjectClass = false;
};

// The lighting fixture with the Light class started, for tests of what uses lights (the program
// installs the class's hooks: AddCoreClassHookInstallerForTests(&Light::InstallClassHooks)). Every
// light it made is gone from the light list at its end.
class LightComponentTest : public LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        Light::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }
    void TearDown() override
    {
        LightingTest::TearDown();
        EXPECT_TRUE(GetLightList().IsEmpty());
    }
    // A light of the type on a new game object at the position, added the way a fresh component is.
    Light* NewLightOfType(int32_t type, const Vector3f& position)
    {
        GameObject* gameObject = NewGameObject(position);
        Light* light = static_cast<Light*>(AddComponentTo(*gameObject, g_LightClassRecord));
        light->SetType(type);
        light->AfterLoad(0);
        return light;
    }
};
} // namespace LightingTestFixtures
