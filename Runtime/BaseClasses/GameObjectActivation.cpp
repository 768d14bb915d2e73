// The active-in-hierarchy state of game objects and the activation pass that keeps it, with the
// components' activation and deactivation, up to date.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/TransformHierarchyAccess.h"
#include "Runtime/Logging/Log.h"

namespace
{
// Every text the activation can log.
const char* const kAlreadyBeingActivatedMessage = "GameObject is already being activated or deactivated.";
const char* const kActivatingWhileDestroyedMessage = "GameObjects can not be made active when they are being destroyed.";

void LogActivationError(const char* message, const GameObject& gameObject)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, gameObject.GetInstanceID(), 0, 0);
}

// The pair's type index was copied when the pair was made; the component's own class decides.
Component* ActivationTransformOf(const GameObject& gameObject)
{
    Component* component = gameObject.GetTransformComponent();
    if (component == nullptr || !component->IsDerivedFrom(g_TransformClassRecord))
        return nullptr;
    return component;
}

// The game object of the parent transform; null without a transform, a parent or its game object.
GameObject* ActivationParentOf(const GameObject& gameObject)
{
    const Component* transform = ActivationTransformOf(gameObject);
    if (transform == nullptr)
        return nullptr;
    const Component* parent = GetParentTransform(*transform);
    return parent != nullptr ? parent->GetGameObject() : nullptr;
}

void SetActiveFlagOfDescendantObjects(Component& transform, bool active)
{
    // The count is read on every step: the subtree is walked as it stands.
    for (size_t i = 0; i < GetChildTransformCount(transform); ++i)
    {
        Component* child = GetChildTransform(transform, i);
        if (child == nullptr)
            continue;
        if (GameObject* childObject = child->GetGameObject())
            childObject->SetActiveFlagRecursive(active);
        else
            SetActiveFlagOfDescendantObjects(*child, active);
    }
}
}

bool GameObject::ComputeActiveInHierarchy()
{
    const bool own = m_IsActive != 0 && !IsPersistent();
    m_ActiveInHierarchyCache = own ? 1 : 0;
    GameObject* parent = ActivationParentOf(*this);
    if (parent == nullptr || !own)
        return own;
    // A chain of unknown caches is filled from the root downwards by the recursion.
    const bool active = parent->IsActive();
    m_ActiveInHierarchyCache = active ? 1 : 0;
    return active;
}

void GameObject::SetActive(bool active)
{
    if (active)
    {
        if (IsActive())
            return;
        if (IsBeingDestroyed())
        {
            LogActivationError(kActivatingWhileDestroyedMessage, *this);
            return;
        }
        m_IsActive = 1;
        RunActivationPass(0);
        return;
    }
    const bool wasActive = IsActive();
    m_IsActive = 0;
    if (wasActive)
        RunActivationPass(0);
}

void GameObject::Activate()
{
    SetActive(true);
}

void GameObject::Deactivate(int mode)
{
    const bool wasActive = IsActive();
    m_IsActive = 0;
    if (wasActive)
        RunActivationPass(mode);
}

void GameObject::SetActiveRecursively(bool active)
{
    SetActiveFlagRecursive(active);
    RunActivationPass(0);
}

void GameObject::SetActiveFlagRecursive(bool active)
{
    if (Component* transform = ActivationTransformOf(*this))
        SetActiveFlagOfDescendantObjects(*transform, active);
    m_IsActive = active ? 1 : 0;
}

void GameObject::RefreshActivation()
{
    if (m_ActiveInHierarchyCache == kActiveInHierarchyUnknown)
        return;
    RunActivationPass(0);
}

void GameObject::FlagBeingDestroyed()
{
    m_ActivationState = kBeingDestroyed;
    const size_t countAtStart = m_Component.size();
    for (size_t i = 0; i < countAtStart && i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component)
            component->WillDestroyComponent();
    }
}

bool GameObject::IsActiveSelfAndAncestors() const
{
    const GameObject* gameObject = this;
    for (;;)
    {
        const Component* transform = ActivationTransformOf(*gameObject);
        if (transform == nullptr || GetParentTransform(*transform) == nullptr)
            return gameObject->m_IsActive != 0;
        if (gameObject->m_IsActive == 0)
            return false;
        const GameObject* parent = GetParentTransform(*transform)->GetGameObject();
        // A parent transform without a game object ends the chain as a root would.
        if (parent == nullptr)
            return true;
        gameObject = parent;
    }
}

void GameObject::RunActivationPass(int mode)
{
    LoadedObjectQueue queue(kMemTempAlloc);
    PropagateActivation(mode, queue);
    // Every pass bit is clear again here, so the woken components see settled game objects.
    queue.AwakeAll(kAfterLoadActivation, false);
}

void GameObject::PropagateActivation(int mode, LoadedObjectQueue& queue)
{
    if ((m_ActivationState & kActivationPassMask) != 0)
    {
        LogActivationError(kAlreadyBeingActivatedMessage, *this);
        return;
    }
    const uint8_t previous = m_ActiveInHierarchyCache;
    bool changed = true;
    bool now;
    if (previous == kActiveInHierarchyUnknown)
        now = ComputeActiveInHierarchy();
    else
    {
        m_ActiveInHierarchyCache = kActiveInHierarchyUnknown;
        now = ComputeActiveInHierarchy();
        changed = (previous != 0) != now;
    }
    m_ActivationState = now ? kActivatingChildren : kDeactivatingChildren;

    // Children first, each from this game object's new state; the counts are read on every step.
    if (Component* transform = ActivationTransformOf(*this))
    {
        for (size_t i = 0; i < GetChildTransformCount(*transform); ++i)
        {
            Component* child = GetChildTransform(*transform, i);
            GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
            if (childObject != nullptr)
                childObject->PropagateActivation(mode, queue);
        }
    }

    if (changed)
    {
        if (now)
        {
            m_ActivationState = kActivatingComponents;
            for (size_t i = 0; i < m_Component.size(); ++i)
            {
                if (Component* component = m_Component[i].component)
                {
                    component->m_GameObject = this;
                    queue.Add(component);
                }
            }
            AddToActiveList();
        }
        else
        {
            m_ActivationState = kDeactivatingComponents;
            for (size_t i = 0; i < m_Component.size(); ++i)
            {
                if (Component* component = m_Component[i].component)
                    component->Deactivate(mode);
            }
            UnlinkActiveListNode();
        }
    }
    m_ActivationState = kActivationStateIdle;
}
