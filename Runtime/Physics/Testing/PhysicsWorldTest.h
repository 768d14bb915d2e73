#pragma once
// A fixture over the real kit: the classes colliders need, the kit objects and a physics manager in
// its slot for each test, and the game objects a test makes destroyed before the kit goes (with
// every "Physics" byte back afterwards). Every program that includes it registers the physics
// classes once, with the transform's class hooks.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CompletionTask.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

inline void AddPhysicsClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterPhysicsClasses);
}

class PhysicsWorldTest : public testing::Test
{
protected:
    // Everything but resolving the message handlers, so that a suite can add its own first.
    static void InitializeWorldClasses()
    {
        Transform::InitializeClass();
        s_OwnsGameObjectClass = GetActiveGameObjectLists() == nullptr;
        if (s_OwnsGameObjectClass)
            GameObject::InitializeClass();
        GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Collider::InitializeClass();
        Rigidbody::InitializeClass();
    }
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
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
        CreatePhysicsKitCallbacks();
        CreateCompletionTasks();
        PhysicsManager::InitializeClass();
        ASSERT_NE(nullptr, GetPhysicsScene());
        m_Manager = static_cast<PhysicsManager*>(
            Object::CreateByFactory(&g_PhysicsManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Manager);
        m_Manager->ResetToDefaults();
        SetGlobalManager(kPhysicsManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, true);
        m_Objects.clear();
        SetGlobalManager(kPhysicsManagerSlot, nullptr);
        DestroyObjectNow(m_Manager);
        PhysicsManager::CleanupClass();
        EXPECT_EQ(0, GetPhysicsKitAllocatedBytes());
        DestroyCompletionTasks();
        DestroyPhysicsKitCallbacks();
    }

    // The first game objects kept are destroyed last (children go with their roots).
    GameObject* Keep(GameObject* gameObject)
    {
        m_Objects.insert(m_Objects.begin(), gameObject);
        return gameObject;
    }
    static Transform* TransformOf(GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.GetTransformComponent());
    }

    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Objects;
};
