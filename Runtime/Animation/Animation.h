#pragma once
// Animation (class 111): the legacy component that plays AnimationClips on its game object's
// transform hierarchy. It keeps the clip list with a default clip and, from first use, one
// AnimationState per clip plus a queued clone per queued play. Each update advances the states,
// starts queued plays and writes the blended clip values into the bound transforms and properties
// (the bindings are rebuilt when states or clips change). Components are advanced by the legacy
// animation manager's two lists (frame and fixed step); with culling by renderers a component is
// linked only while a renderer of its hierarchy is visible. Main thread only.

#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class AnimationClip;
class AnimationState;
class Animation;
class Renderer;

enum AnimationCullingType : int32_t
{
    kCullingOff = 0,
    kCullingRenderers = 1,
};

enum AnimationPlayScope : int32_t
{
    kPlaySameLayer = 0,
    kPlayQueued = 1,
    kPlayAllLayers = 4,
};

enum AnimationQueueTiming : int32_t
{
    kQueueAfterOthers = 0,
    kQueuePlayNow = 2,
};

struct QueuedAnimation
{
    int32_t playScope;
    int32_t unused;
    float fadeLength;
    AnimationState* state;
};

// Membership in one of the manager's circular lists; a node alone points at itself.
struct AnimationListNode
{
    AnimationListNode* next;
    AnimationListNode* previous;
    Animation* owner;

    bool IsLinked() const { return next != this; }
    void Unlink();
    void InsertAfter(AnimationListNode& head);
};

// At most this many states take the masked blend; one more takes the all-states path.
inline constexpr int kMaxActiveAnimationStates = 32;

class Animation : public Behaviour
{
public:
    Animation(MemoryLabel label, ObjectCreationMode mode);
    ~Animation() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's after-load, culling subscriptions again, auto-play of the default clip.
    void AfterLoad(int32_t mode) override;
    void PrepareForDestruction() override;
    // The game object went inactive: the states stop, the bound curves go; the list link stays.
    void Deactivate(int mode) override;

    // Stored form "Animation" version 3 after Behaviour's fields: "m_Animation", "m_Animations",
    // "m_WrapMode", "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType" (2 and 3 read as 1).
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Class callbacks: the clips' state hook, the update manager, the old field names.
    static void InitializeClass();
    static void CleanupClass();

    // Playback commands (names not found log and do nothing more)
    bool Play(const char* name, int32_t mode);
    bool PlayDefaultAnimation(int32_t mode);
    void CrossFade(const char* name, float fadeLength, int32_t mode);
    void Blend(const char* name, float targetWeight, float fadeLength);
    // The queued clone, or null.
    AnimationState* PlayQueued(const char* name, int32_t queueTiming, int32_t mode);
    AnimationState* CrossFadeQueued(const char* name, float fadeLength, int32_t queueTiming, int32_t mode);
    void Stop();
    void StopNamed(const char* name);
    void Rewind();
    void RewindNamed(const char* name);
    bool IsPlaying() const;
    bool IsPlayingNamed(const char* name) const;
    void SyncLayer(int32_t layer);

    // Clips
    // Whole clip: first frame INT32_MIN, last frame INT32_MAX, no loop frame.
    void AddClip(AnimationClip* clip, const char* name, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame);
    void RemoveClip(AnimationClip* clip);
    void RemoveClipNamed(const char* name);
    size_t GetClipCount() const { return m_Animations.size(); }
    void SetClip(int32_t clipInstanceID) { m_Animation = clipInstanceID; }
    int32_t GetClipInstanceID() const { return m_Animation; }
    void SetClips(const int32_t* instanceIDs, size_t count);
    const dynamic_array<int32_t>& GetClips() const { return m_Animations; }

    // States
    void EnsureStates();
    // After EnsureStates: the first state of that exact name, or null.
    AnimationState* FindStateByName(const char* name);
    size_t GetStateCount();
    // Null for an index outside the list (the script form raises).
    AnimationState* GetStateAt(int32_t index);
    const dynamic_array<AnimationState*>& GetStates() const { return m_AnimationStates; }

    // Settings
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type);
    bool IsVisibleByRenderers() const { return m_VisibleByRenderers; }
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // Evaluation
    void AdvanceAndSample(double gameTime);
    void Sample();
    void ApplyStates();
    void RebuildBoundCurves();
    const dynamic_array<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    uint32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }

    // Update lists and culling
    bool IsLinked() const { return m_UpdateNode.IsLinked(); }
    void RefreshCullingRenderers();
    void RecomputeVisibility();
    static void OnRendererEvent(void* component, Object* renderer, int kind);

    enum : uint32_t
    {
        kRebuildBindings = 1,
        kResortStates = 2,
    };
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    friend struct LegacyAnimationManager;

    void BuildStatesFromClips();
    void DeleteAllStates();
    void StartState(AnimationState& state, float fadeLength, int32_t playScope, bool dropQueued);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* MakeQueuedClone(AnimationState* state);
    AnimationState* QueueState(AnimationState* state, float fadeLength, int32_t queueTiming, int32_t playScope);
    void QueueStateAfterOthers(AnimationState* state);
    bool HasState(const AnimationState* state) const;
    AnimationState* CreateStateForClip(AnimationClip& clip, const char* name, double gameTime);
    template<class Matcher>
    void RemoveClipsMatching(const Matcher& matches);
    void UnsubscribeCullingRenderers();
    // Links the component when it may be, and advances a newly linked one at once so that its first
    // visible frame shows the pose of now.
    void RelinkAndCatchUp();
    void SortStates();
    void ReportNotFound(const char* name);
    void ReportNotAttached(const AnimationState& state);

    void SyncLayerTime(int32_t layer);
    void RemainingPlayTime(int32_t layer, float& all, float& inLayer) const;
    void UpdateQueue(bool& needSample);
    void ValidateBoundTargets();
    bool CollectActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    void ApplyAdditiveStates();

    // Settings (stored)
    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_VisibleByRenderers;
    int32_t m_CullingType;
    int32_t m_Animation;
    dynamic_array<int32_t> m_Animations;

    // Binding results, rebuilt together
    dynamic_array<Transform*> m_AffectedTransforms;
    uint32_t m_TransformChangeMask;
    dynamic_array<BoundCurve> m_BoundCurves;
    // The destroyed-object count when every bound target was last found under its id: a target
    // leaves the table only by a destruction, so the look-ups are repeated only once it has moved.
    // kTargetsNotValidated after a rebuild, whose targets have not been looked up yet.
    static constexpr uint64_t kTargetsNotValidated = ~uint64_t(0);
    uint64_t m_TargetsValidatedAt;

    // Culling
    dynamic_array<Renderer*> m_CullingRenderers;

    // States and the play queue
    dynamic_array<AnimationState*> m_AnimationStates;
    AnimationState* m_ActiveStates[kMaxActiveAnimationStates];
    int m_ActiveStateCount;
    uint32_t m_DirtyFlags;
    dynamic_array<QueuedAnimation> m_Queue;
    dynamic_array<int32_t> m_SyncedLayers;
    dynamic_array<int32_t> m_OwnedClips;

    AnimationListNode m_UpdateNode;
};

extern ClassRecord g_AnimationClassRecord;

// The process-wide pair of update lists (label "Animation"), made by the class initialisation.
struct LegacyAnimationManager
{
    AnimationListNode frameList;
    AnimationListNode fixedList;
};
LegacyAnimationManager* GetLegacyAnimationManager();
// Makes the manager, installs the fixed-step (38) and frame (56) hooks and publishes the
// AnimationInterface; the cleanup undoes all three.
void InitLegacyAnimationManager();
void CleanupLegacyAnimationManager();
// Advances the list of the phase the time manager is in, earliest linked first.
void UpdateLegacyAnimations(LegacyAnimationManager& manager);
// Some legacy Animation is linked for the frame's update.
bool HasLegacyFrameAnimations();

// The layer weights of a blend: states in list order, contributes[i] says whether state i takes
// part; weights[i] comes out normalised to a sum of 1 (all 0 when nothing contributes).
void ComputeLayerWeights(AnimationState* const* states, const bool* contributes, int count, float* weights);
