// Culling of Animators by the visibility of their hierarchy's renderers: in culling mode 1 or 2 an
// Animator watches every renderer below it and keeps its visible byte; mode 2 pauses the driving
// playable while nothing is visible, and an Animator that becomes visible is brought up to date at
// once. Main thread.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Transform/Transform.h"

namespace AnimatorCullingDetail
{
Renderer* FindTrackedRenderer(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_RendererClassRecord) ? static_cast<Renderer*>(object) : nullptr;
}
} // namespace AnimatorCullingDetail

using namespace AnimatorCullingDetail;

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    if (IsGameObjectActive())
        RefreshCulling();
    if (m_PlayableHandle.IsValid())
        ApplyCullingPlayState();
}

void Animator::RefreshCulling()
{
    ForgetTrackedRenderers();
    if (m_CullingMode == kAnimatorCullAlwaysAnimate)
    {
        m_Visible = true;
        return;
    }
    if (Transform* own = GetOwnTransform())
        ScanRenderers(*own);
    m_Visible = AnyRendererVisible();
}

void Animator::ForgetTrackedRenderers()
{
    for (int32_t id : m_TrackedRenderers)
    {
        if (Renderer* renderer = FindTrackedRenderer(id))
            renderer->UnregisterEventCallback(&Animator::RendererEvent, this);
    }
    m_TrackedRenderers.clear();
}

void Animator::ScanRenderers(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObject();
    if (gameObject != nullptr)
    {
        if (Component* renderer = gameObject->FindComponentOfType(g_RendererClassRecord))
        {
            m_TrackedRenderers.push_back(renderer->GetInstanceID());
            renderer->RegisterEventCallback(&Animator::RendererEvent, this);
        }
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        ScanRenderers(*transform.GetChild(i));
}

bool Animator::AnyRendererVisible() const
{
    for (int32_t id : m_TrackedRenderers)
    {
        const Renderer* renderer = FindTrackedRenderer(id);
        if (renderer != nullptr && renderer->IsInScene() && renderer->IsVisibleInScene())
            return true;
    }
    return false;
}

void Animator::RendererEvent(void* userData, Object* renderer, int kind)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (kind)
    {
        case kRendererEventBecameVisible: animator.SetVisible(true); break;
        case kRendererEventBecameInvisible: animator.SetVisible(animator.AnyRendererVisible()); break;
        case kObjectEventWillDestroy:
        {
            dynamic_array<int32_t>& tracked = animator.m_TrackedRenderers;
            const int32_t id = renderer != nullptr ? renderer->GetInstanceID() : 0;
            for (size_t i = 0; i < tracked.size(); ++i)
            {
                if (tracked[i] != id)
                    continue;
                tracked[i] = tracked.back();
                tracked.pop_back();
                break;
            }
            animator.SetVisible(animator.AnyRendererVisible());
            break;
        }
        default: break;
    }
}

void Animator::SetVisible(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    TimeManager* time = GetTimeManager();
    const float frameDelta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (becameVisible && GetPlayingFlag() && frameDelta != 0.0f && m_Playback != nullptr && EnsureInitialized())
    {
        // Brought up to date at once: a paused Animator is evaluated too, and so is one whose
        // restored frame has not ended yet.
        const bool evaluate = m_CullingMode == kAnimatorCullCompletely || m_VisibilityRestored;
        m_VisibilityRestored = true;
        if (m_ControllerPlayable != nullptr)
        {
            m_Playback->Advance(frameDelta, time->GetTimeScale());
            DirectorProcessEntry entry{m_Playback, this, 0, m_ControllerPlayable};
            UpdateAnimators(&entry, 1, evaluate, true, true);
        }
    }
    if (m_PlayableHandle.IsValid())
        ApplyCullingPlayState();
}

void Animator::ApplyCullingPlayState()
{
    if (Playable* driving = m_PlayableHandle.Resolve())
        driving->SetPlayState(m_Visible || m_CullingMode != kAnimatorCullCompletely ? kPlayStatePlaying : kPlayStatePaused);
}

void Animator::ClearAnimatedPropertyBlocks()
{
    for (int32_t id : m_AnimatedPropertyRenderers)
    {
        if (Renderer* renderer = FindTrackedRenderer(id))
            renderer->ClearPropertyBlock();
    }
    m_AnimatedPropertyRenderers.free_memory();
}
