#pragma once
// Particle systems on fresh game objects (or on none) with the classes' message handlers installed,
// destroyed with the test. Every program that includes it registers the particle classes and the
// transform's class hooks once.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <vector>

inline void AddParticleSystemClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterParticleSystemClasses);
}

class ParticleSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        // The classes' message handlers as the class registry installs them.
        MessageTable& messages = GetMessageTable();
        messages.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        ParticleSystemRenderer::InitializeClass();
        ParticleSystem::InitializeClass();
        messages.ResolveHandlers();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        for (ParticleSystem* loose : m_Loose)
            DestroyObjectNow(loose);
        ParticleSystem::CleanupClass();
        GetMessageTable().Cleanup();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
    }
    // A component on no game object.
    ParticleSystem* NewLooseSystem()
    {
        ParticleSystem* system = static_cast<ParticleSystem*>(
            Object::CreateByFactory(&g_ParticleSystemClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, system);
        m_Loose.push_back(system);
        return system;
    }
    // A component on a new active game object, optionally with its renderer, without a shape.
    ParticleSystem* NewSystem(bool withRenderer, const Vector3f& position = Vector3f(0, 0, 0),
                              const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, Quaternionf(0, 0, 0, 1), scale);
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Particles");
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        if (withRenderer)
        {
            Object* renderer =
                Object::CreateByFactory(&g_ParticleSystemRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister);
            gameObject->AppendComponentPair(*static_cast<Component*>(renderer));
        }
        ParticleSystem* system = static_cast<ParticleSystem*>(
            Object::CreateByFactory(&g_ParticleSystemClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->AppendComponentPair(*system);
        // Born at the emitter's own point, so that positions follow from the core alone; a test
        // of the shapes turns the shape back on.
        system->shapeModule.enabled = false;
        return system;
    }
    static int32_t LiveCount()
    {
        int32_t count = 0;
        GetParticleSystemLiveList(count);
        return count;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<ParticleSystem*> m_Loose;
    bool m_OwnsGameObjectClass = false;
};

// A time manager at capture rate 60 (or stopped) in the global slot while it lives.
class ScopedFrameClock
{
public:
    explicit ScopedFrameClock(float timeScale)
    {
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(60);
        m_Time->SetTimeScale(timeScale);
        m_Previous = GetGlobalManager(kTimeManagerSlot);
        SetGlobalManager(kTimeManagerSlot, m_Time);
    }
    ~ScopedFrameClock()
    {
        SetGlobalManager(kTimeManagerSlot, m_Previous);
        DestroyObjectNow(m_Time);
    }
    void Frame() { m_Time->Update(); }
    float DeltaTime() const { return m_Time->GetDeltaTime(); }

private:
    TimeManager* m_Time;
    Object* m_Previous;
};
