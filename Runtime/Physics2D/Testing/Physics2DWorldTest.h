#pragma once
// A fixture over the real 2D solver: the module's classes registered, the manager made as the
// engine-initialised callback makes it, a reset Physics2DSettings in its slot, the module state from
// the settings' class initialisation, and the game objects a test makes destroyed before the world
// goes.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace Physics2DTesting
{
inline void AddPhysics2DClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterPhysics2DClasses);
}
} // namespace Physics2DTesting

class Physics2DWorldTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Transform::InitializeClass();
        s_OwnsGameObjectClass = GetActiveGameObjectLists() == nullptr;
        if (s_OwnsGameObjectClass)
            GameObject::InitializeClass();
        GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Collider2D::InitializeClass();
        Rigidbody2D::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }
    static void TearDownTestSuite()
    {
        GetMessageTable().Cleanup();
        if (s_OwnsGameObjectClass)
            GameObject::CleanupClass();
        Transform::CleanupClass();
    }
    static inline bool s_OwnsGameObjectClass = false;

    void SetUp() override
    {
        CreatePhysicsManager2D();
        m_Settings = static_cast<Physics2DSettings*>(
            Object::CreateByFactory(&g_Physics2DSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->ResetToDefaults();
        SetGlobalManager(kPhysics2DSettingsSlot, m_Settings);
        Physics2DSettings::InitializeClass();
        ASSERT_TRUE(IsPhysics2DModuleInitialized());
        m_Manager = GetPhysicsManager2D();
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, true);
        m_Objects.clear();
        Physics2DSettings::CleanupClass();
        SetGlobalManager(kPhysics2DSettingsSlot, nullptr);
        DestroyObjectNow(m_Settings);
        DestroyPhysicsManager2D();
    }

    // A game object with a Transform and the named components; the first made are destroyed last.
    GameObject* Make(const char* name, const char* first = nullptr, const char* second = nullptr,
                     const char* third = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", first, second, third, nullptr);
        m_Objects.insert(m_Objects.begin(), gameObject);
        return gameObject;
    }
    // Placed before the components are added: a body is made where its Transform stands, and
    // following a Transform that moves later is the body's motion, not built yet.
    GameObject* MakeAt(const char* name, const Vector3f& position, const char* first = nullptr,
                       const char* second = nullptr)
    {
        GameObject* gameObject = Make(name);
        TransformOf(*gameObject)->SetPosition(position);
        for (const char* component : {first, second})
        {
            if (component != nullptr)
            {
                EXPECT_NE(nullptr, AddComponentByName(*gameObject, component, nullptr)) << component;
            }
        }
        return gameObject;
    }
    static Transform* TransformOf(GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.GetTransformComponent());
    }
    template<class T>
    static T* ComponentOf(GameObject& gameObject, const ClassRecord& record)
    {
        return static_cast<T*>(gameObject.FindComponentOfType(record));
    }
    static void Parent(GameObject& child, GameObject& parent)
    {
        ASSERT_TRUE(TransformOf(child)->SetParent(TransformOf(parent), KeepWorldPose));
    }

    Physics2DSettings* m_Settings = nullptr;
    PhysicsManager2D* m_Manager = nullptr;
    std::vector<GameObject*> m_Objects;
};
