#pragma once
// The object model's classes that script behaviours need running in a test: the behaviour update
// managers, the active game object lists, the message table and the script behaviour class. The
// managers and the lists are started only where nothing started them yet and ended only by whoever
// started them, so that a fixture inside an environment that runs them leaves them running.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

class BehaviourClassesForTests
{
public:
    void Start()
    {
        if (GetBehaviourUpdateManager(kUpdateBehaviourManagerSlot) == nullptr)
        {
            InitializeBehaviourClass();
            m_OwnsManagers = true;
        }
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsActiveLists = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        MonoBehaviour::InitializeClass();
        table.ResolveHandlers();
    }

    void End()
    {
        MonoBehaviour::CleanupClass();
        GetMessageTable().Cleanup();
        if (m_OwnsActiveLists)
            GameObject::CleanupClass();
        if (m_OwnsManagers)
            CleanupBehaviourClass();
        m_OwnsActiveLists = false;
        m_OwnsManagers = false;
    }

private:
    bool m_OwnsManagers = false;
    bool m_OwnsActiveLists = false;
};
