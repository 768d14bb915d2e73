// The legacy component's per-frame work: layer sync, state updates, the play queue, binding
// rebuilds, and the blended and additive writes into the bound targets.
#include "Runtime/Animation/Animation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace AnimationEvaluationDetail
{
constexpr float kSampledWeight = 0.0001f;
// The blend's own degree conversion and Euler order; clip sampling keeps another constant.
constexpr float kBlendDegreesToRadians = 0.017453292f;
constexpr int kBlendEulerOrder = 4;
constexpr uint32_t kAnimatePhysicsChange = 0x20;
// Per-state scratch of at most this many bytes lives on the stack.
constexpr size_t kStackScratchBytes = 1996;

bool IsSampled(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kSampledWeight;
}

// Per-state scratch: the stack for small counts, else the heap.
template<class T, size_t kStackCount = kStackScratchBytes / sizeof(T)>
class StateScratch
{
public:
    explicit StateScratch(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count > kStackCount)
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
        else
            m_Data = m_Stack;
    }
    T* data() { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    T m_Stack[kStackCount];
    dynamic_array<T> m_Heap;
    T* m_Data;
};

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q / length;
}

Quaternionf BlendEulerRotation(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * kBlendDegreesToRadians, kBlendEulerOrder);
}

// The rotation a rotation (type 2) or Euler (type 4) source gives at a time, and at its first key.
Quaternionf EvaluateRotationSource(int32_t bindType, const void* source, float time)
{
    if (bindType == kBoundLocalRotation)
        return static_cast<const QuaternionCurve*>(source)->EvaluateClamp(time);
    return BlendEulerRotation(static_cast<const Vector3Curve*>(source)->EvaluateClamp(time));
}

Quaternionf FirstKeyRotation(int32_t bindType, const void* source)
{
    if (bindType == kBoundLocalRotation)
        return static_cast<const QuaternionCurve*>(source)->GetKey(0).value;
    return BlendEulerRotation(static_cast<const Vector3Curve*>(source)->GetKey(0).value);
}

bool IsTransformChannel(int32_t bindType) { return bindType >= kBoundLocalPosition && bindType <= kBoundLocalEuler; }

bool CurveIsUsable(int keyCount, float firstTime, float lastTime)
{
    return keyCount > 0 && std::isfinite(firstTime) && std::isfinite(lastTime);
}

template<class Curve>
bool CurveIsUsable(const Curve& curve)
{
    const int count = curve.GetKeyCount();
    return count > 0 && CurveIsUsable(count, curve.GetKey(0).time, curve.GetKey(count - 1).time);
}

Transform* FindOwnTransform(Animation& animation)
{
    GameObject* gameObject = animation.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The steps of ComputeLayerWeights over the caller's scratch: a group index per state, and a sum
// and a scale per group (count + 1 entries each; only the groups opened are written).
void ComputeLayerWeightsWith(AnimationState* const* states, const bool* contributes, int count, float* weights,
                             int* groupOf, float* groupSum, float* scale)
{
    // Groups only open, in order: the open group's sum stays in a register until the next opens.
    int group = 0;
    float openSum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (!contributes[i])
        {
            weights[i] = 0.0f;
            groupOf[i] = 0;
            continue;
        }
        // The state just before decides, whether it contributes or not: a non-contributing state
        // of another layer opens a group even for a later state of the first layer.
        const int previous = i > 0 ? i - 1 : i;
        if (states[i]->GetLayer() != states[previous]->GetLayer())
        {
            groupSum[group++] = openSum;
            openSum = 0.0f;
        }
        groupOf[i] = group;
        weights[i] = states[i]->GetWeight();
        openSum += states[i]->GetWeight();
    }
    groupSum[group] = openSum;
    float remaining = 1.0f;
    for (int g = 0; g <= group; ++g)
    {
        const float sum = groupSum[g];
        scale[g] = remaining / std::max(sum, 1.0f);
        remaining = remaining - sum * remaining;
        if (remaining <= 0.0f)
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] *= scale[groupOf[i]];
        total += weights[i];
    }
    for (int i = 0; i < count; ++i)
        weights[i] = total > 0.0001f ? weights[i] / total : 0.0f;
}

// What the writes read of a state, taken once a blend rather than once a record: its curve sources
// (read only where the state enters) and its wrapped time.
struct StateInput
{
    const void* const* sources;
    float time;
};

void GatherStateInputs(AnimationState* const* states, int count, StateInput* inputs)
{
    for (int k = 0; k < count; ++k)
        inputs[k] = StateInput{states[k]->GetCurveSources(), states[k]->GetWrappedTime()};
}

// The weighted sum of one record over the given states; false when no state entered it.
struct RecordWriter
{
    Object* pendingNotify = nullptr;

    void Write(BoundCurve& record, const StateInput* states, const float* weights, int count, const bool* enters,
               size_t index)
    {
        const int32_t type = record.GetBindType();
        if (type == kBoundLocalRotation || type == kBoundLocalEuler)
        {
            Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (int k = 0; k < count; ++k)
            {
                if (!enters[k])
                    continue;
                const Quaternionf q = EvaluateRotationSource(type, states[k].sources[index], states[k].time);
                const float w = Dot(sum, q) < 0.0f ? -weights[k] : weights[k];
                sum += q * w;
            }
            static_cast<Transform*>(record.GetTargetObject())->SetLocalRotationWithoutNotification(NormalizedOrIdentity(sum));
        }
        else if (type == kBoundLocalPosition || type == kBoundLocalScale)
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < count; ++k)
                if (enters[k])
                    sum += static_cast<const Vector3Curve*>(states[k].sources[index])->EvaluateClamp(states[k].time) * weights[k];
            Transform* transform = static_cast<Transform*>(record.GetTargetObject());
            if (type == kBoundLocalPosition)
                transform->SetLocalPositionWithoutNotification(sum);
            else
                transform->SetLocalScaleWithoutNotification(sum);
        }
        else if (type != kUnbound)
        {
            float sum = 0.0f;
            for (int k = 0; k < count; ++k)
                if (enters[k])
                    sum += static_cast<const AnimationCurve*>(states[k].sources[index])->EvaluateClamp(states[k].time) * weights[k];
            SetBoundCurveFloat(record, sum);
            if (type == kBoundLegacyFloat || type == kBoundLegacyBool)
            {
                if (pendingNotify != nullptr && pendingNotify != record.GetTargetObject())
                    NotifyAnimatedObject(*pendingNotify);
                pendingNotify = record.GetTargetObject();
            }
        }
    }

    void Finish()
    {
        if (pendingNotify != nullptr)
            NotifyAnimatedObject(*pendingNotify);
        pendingNotify = nullptr;
    }
};

// One key group of a clip, with the bind types its curves may drive.
template<class Visit>
void ForEachClipCurveKey(AnimationClip& clip, Visit&& visit)
{
    for (RotationCurve& record : clip.m_RotationCurves)
        visit(LegacyCurveKey{record.path.c_str(), 4, "m_LocalRotation", nullptr,
                             CachedLegacyCurveKeyHash(record.hash, record.path.c_str(), "m_LocalRotation")},
              static_cast<const void*>(&record.curve), CurveIsUsable(record.curve), kBoundLocalRotation);
    const auto vectorGroup = [&visit](dynamic_array<Vector3CurveRecord>& records, const char* attribute, int32_t channel) {
        for (Vector3CurveRecord& record : records)
            visit(LegacyCurveKey{record.path.c_str(), 4, attribute, nullptr,
                                 CachedLegacyCurveKeyHash(record.hash, record.path.c_str(), attribute)},
                  static_cast<const void*>(&record.curve), CurveIsUsable(record.curve), channel);
    };
    vectorGroup(clip.m_EulerCurves, "m_LocalEuler", kBoundLocalEuler);
    vectorGroup(clip.m_PositionCurves, "m_LocalPosition", kBoundLocalPosition);
    vectorGroup(clip.m_ScaleCurves, "m_LocalScale", kBoundLocalScale);
    for (FloatCurve& record : clip.m_FloatCurves)
    {
        Object* script = ResolveCurveScript(record.script);
        visit(LegacyCurveKey{record.path.c_str(), record.classID, record.attribute.c_str(), script,
                             CachedLegacyCurveKeyHash(record.hash, record.path.c_str(), record.attribute.c_str())},
              static_cast<const void*>(&record.curve), CurveIsUsable(record.curve), kUnbound);
    }
}
} // namespace AnimationEvaluationDetail

using namespace AnimationEvaluationDetail;

void ComputeLayerWeights(AnimationState* const* states, const bool* contributes, int count, float* weights)
{
    // Every blend of the active states (at most 32) asks here once a component and frame: arrays
    // of that bound cost a few hundred bytes of stack, where the general scratch reserves kilobytes
    // and a heap fallback.
    if (count <= kMaxActiveAnimationStates)
    {
        int groupOf[kMaxActiveAnimationStates];
        float groupSum[kMaxActiveAnimationStates + 1];
        float scale[kMaxActiveAnimationStates + 1];
        ComputeLayerWeightsWith(states, contributes, count, weights, groupOf, groupSum, scale);
        return;
    }
    StateScratch<int> groupOf(static_cast<size_t>(count));
    StateScratch<float> groupSum(static_cast<size_t>(count) + 1);
    StateScratch<float> scale(static_cast<size_t>(count) + 1);
    ComputeLayerWeightsWith(states, contributes, count, weights, groupOf.data(), groupSum.data(), scale.data());
}

void Animation::AdvanceAndSample(double gameTime)
{
    for (size_t l = 0; l < m_SyncedLayers.size(); ++l)
        SyncLayerTime(m_SyncedLayers[l]);

    bool needSample = false;
    dynamic_array<AnimationState*> justStopped(kMemTempAlloc);
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        if (state->IsEnabled())
        {
            const bool stopped = state->UpdateAnimationState(gameTime, *this);
            if (stopped && !state->IsFlaggedForRemoval())
                justStopped.push_back(state);
        }
        if (IsSampled(*state))
            needSample = true;
        m_DirtyFlags |= static_cast<uint32_t>(state->GetDirtyMask());
        state->ClearDirtyMask();
        if (state->IsFlaggedForRemoval())
        {
            state->Cleanup();
            ZANTH_DELETE(state, kMemAnimation);
            m_AnimationStates.erase(m_AnimationStates.begin() + i);
            m_DirtyFlags |= kResortStates;
            m_ActiveStateCount = 0;
        }
        else
            ++i;
    }
    UpdateQueue(needSample);

    if (!justStopped.empty())
    {
        for (AnimationState* state : justStopped)
            state->EnableForFinalSample();
        ApplyStates();
        for (AnimationState* state : justStopped)
            state->RestoreAfterFinalSample();
    }
    else if (needSample)
        ApplyStates();
}

void Animation::Sample()
{
    bool needSample = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (IsSampled(*state))
            needSample = true;
        m_DirtyFlags |= static_cast<uint32_t>(state->GetDirtyMask());
        state->ClearDirtyMask();
    }
    if (needSample)
        ApplyStates();
}

void Animation::SyncLayerTime(int32_t layer)
{
    float totalWeight = 0.0f, speed = 0.0f, time = 0.0f;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float end = state->GetRange().second;
        // A clip of no length joins with weight 0 instead of dividing by it.
        if (end == 0.0f)
            continue;
        const float w = state->GetWeight() >= 0.0f ? state->GetWeight() : 0.0f;
        totalWeight += w;
        speed += state->GetSpeed() / end * w;
        time += static_cast<float>(state->GetTime() / end) * w;
    }
    if (totalWeight <= 0.0001f)
        return;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float end = state->GetRange().second;
        state->SetPlaybackSpeed(speed / totalWeight * end);
        state->SetTime(time / totalWeight * end);
    }
}

void Animation::RemainingPlayTime(int32_t layer, float& all, float& inLayer) const
{
    all = 0.0f;
    inLayer = 0.0f;
    for (const AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled())
            continue;
        const float remaining = static_cast<uint32_t>(state->GetWrapMode()) > 1
                                    ? std::numeric_limits<float>::infinity()
                                    : state->GetRange().second - static_cast<float>(state->GetTime());
        all = std::max(all, remaining);
        if (state->GetLayer() == layer)
            inLayer = std::max(inLayer, remaining);
    }
}

void Animation::UpdateQueue(bool& needSample)
{
    float all = -1.0f, layerValue = -1.0f;
    int32_t cachedLayer = -1;
    for (size_t i = 0; i < m_Queue.size();)
    {
        const QueuedAnimation entry = m_Queue[i];
        const int32_t layer = entry.state->GetLayer();
        bool ready;
        if (entry.playScope == kPlayAllLayers)
        {
            if (all < 0.0f)
            {
                RemainingPlayTime(layer, all, layerValue);
                cachedLayer = layer;
            }
            ready = entry.fadeLength >= all;
        }
        else
        {
            if (cachedLayer != layer || layerValue < 0.0f)
            {
                RemainingPlayTime(layer, all, layerValue);
                cachedLayer = layer;
            }
            ready = entry.fadeLength >= layerValue;
        }
        if (!ready)
        {
            ++i;
            continue;
        }
        StartState(*entry.state, entry.fadeLength, entry.playScope, false);
        m_Queue.erase(m_Queue.begin() + i);
        needSample = true;
        all = layerValue = -1.0f;
    }
}

void Animation::ValidateBoundTargets()
{
    const uint64_t destroyed = GetDestroyedObjectCount();
    if (destroyed == m_TargetsValidatedAt)
        return;
    // Only what is in memory: a target unloaded since the binding is gone, not to be read back in.
    const InstanceIDMap* table = GetInstanceIDMap();
    for (const BoundCurve& record : m_BoundCurves)
    {
        Object* found = record.targetInstanceID != 0 && table != nullptr ? table->Find(record.targetInstanceID) : nullptr;
        if (found != record.GetTargetObject())
        {
            dynamic_array<BoundCurve> released(GetMemoryLabel());
            released.swap(m_BoundCurves);
            m_DirtyFlags |= kRebuildBindings;
            return;
        }
    }
    m_TargetsValidatedAt = destroyed;
}

void Animation::ApplyStates()
{
    ValidateBoundTargets();
    if ((m_DirtyFlags & kRebuildBindings) != 0)
        RebuildBoundCurves();
    if ((m_DirtyFlags & kResortStates) != 0)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    if (!CollectActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount != 0)
        BlendActiveStates();
    ApplyAdditiveStates();
    const uint32_t change = m_TransformChangeMask | (m_AnimatePhysics ? kAnimatePhysicsChange : 0u);
    for (Transform* transform : m_AffectedTransforms)
        transform->QueueChangeNotification(change);
}

void Animation::RebuildBoundCurves()
{
    CurveKeyTable keys;
    Transform* root = FindOwnTransform(*this);
    LegacyCurveBinder* binder = GetLegacyCurveBinder();
    if (root != nullptr && binder != nullptr)
    {
        for (AnimationState* state : m_AnimationStates)
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurveKey(*clip, [&keys](const LegacyCurveKey& key, const void*, bool, int32_t) { keys.Insert(key); });
        binder->BindCurves(keys, *root, m_BoundCurves, m_AffectedTransforms, m_TransformChangeMask);
        CompactBoundCurves(keys, m_BoundCurves);

        for (AnimationState* state : m_AnimationStates)
        {
            state->ReleaseCurveSources();
            state->AllocateCurveSources(keys.size());
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            AnimationState::CurveSource* sources = state->GetCurveSources();
            ForEachClipCurveKey(*clip, [&](const LegacyCurveKey& key, const void* curve, bool usable, int32_t channel) {
                if (!usable)
                    return;
                const int32_t index = keys.Find(key);
                if (index < 0)
                    return;
                const BoundCurve& record = m_BoundCurves[static_cast<size_t>(index)];
                const int32_t type = record.GetBindType();
                // A source must be of the record's own kind: a float curve that names a transform
                // channel (possible only in bad data) would be read as the wrong curve type.
                if (IsTransformChannel(type) != (channel != kUnbound) || (channel != kUnbound && type != channel))
                    return;
                if (IsTransformChannel(type) && !state->ShouldMixTransform(*static_cast<Transform*>(record.GetTargetObject())))
                    return;
                sources[index] = curve;
            });
        }
    }
    m_DirtyFlags &= ~kRebuildBindings;
    m_ActiveStateCount = 0;
    m_TargetsValidatedAt = kTargetsNotValidated;
}

bool Animation::CollectActiveStates()
{
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        if (count == kMaxActiveAnimationStates)
            return false;
        if (!IsSampled(*state) || state->GetBlendMode() != kAnimationBlendModeBlend)
            continue;
        if (m_ActiveStates[count] != state)
            changed = true;
        m_ActiveStates[count++] = state;
    }
    if (count != m_ActiveStateCount || changed)
    {
        m_ActiveStateCount = count;
        for (size_t d = 0; d < m_BoundCurves.size(); ++d)
        {
            uint32_t mask = 0;
            for (int k = 0; k < count; ++k)
                if (m_ActiveStates[k]->GetCurveSources() != nullptr && m_ActiveStates[k]->GetCurveSources()[d] != nullptr)
                    mask |= 1u << k;
            m_BoundCurves[d].stateMask = mask;
        }
    }
    return true;
}

void Animation::BlendActiveStates()
{
    const int count = m_ActiveStateCount;
    float weights[kMaxActiveAnimationStates];
    bool contributes[kMaxActiveAnimationStates] = {};
    uint32_t weightsMask = m_BoundCurves[0].stateMask;
    for (int k = 0; k < count; ++k)
        contributes[k] = (weightsMask & (1u << k)) != 0;
    ComputeLayerWeights(m_ActiveStates, contributes, count, weights);
    StateInput inputs[kMaxActiveAnimationStates];
    GatherStateInputs(m_ActiveStates, count, inputs);

    RecordWriter writer;
    for (size_t d = 0; d < m_BoundCurves.size(); ++d)
    {
        BoundCurve& record = m_BoundCurves[d];
        const uint32_t mask = record.stateMask;
        if (mask != weightsMask)
        {
            weightsMask = mask;
            for (int k = 0; k < count; ++k)
                contributes[k] = (mask & (1u << k)) != 0;
            ComputeLayerWeights(m_ActiveStates, contributes, count, weights);
        }
        if (mask == 0)
            continue;
        writer.Write(record, inputs, weights, count, contributes, d);
    }
    writer.Finish();
}

void Animation::BlendAllStates()
{
    const size_t count = m_AnimationStates.size();
    StateScratch<float> weights(count);
    StateScratch<bool> contributes(count);
    StateScratch<bool> enters(count);
    StateScratch<StateInput> inputs(count);
    GatherStateInputs(m_AnimationStates.data(), static_cast<int>(count), inputs.data());
    RecordWriter writer;
    for (size_t d = 0; d < m_BoundCurves.size(); ++d)
    {
        bool any = false;
        for (size_t i = 0; i < count; ++i)
        {
            AnimationState* state = m_AnimationStates[i];
            contributes[i] = IsSampled(*state) && state->GetBlendMode() == kAnimationBlendModeBlend &&
                             state->GetCurveSources() != nullptr && state->GetCurveSources()[d] != nullptr;
        }
        ComputeLayerWeights(m_AnimationStates.data(), contributes.data(), static_cast<int>(count), weights.data());
        for (size_t i = 0; i < count; ++i)
        {
            enters[i] = contributes[i] && weights[i] > kSampledWeight;
            any = any || enters[i];
        }
        if (any)
            writer.Write(m_BoundCurves[d], inputs.data(), weights.data(), static_cast<int>(count), enters.data(), d);
    }
    writer.Finish();
}

void Animation::ApplyAdditiveStates()
{
    dynamic_array<AnimationState*> additive(kMemTempAlloc);
    for (AnimationState* state : m_AnimationStates)
        if (IsSampled(*state) && state->GetBlendMode() == kAnimationBlendModeAdditive)
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t d = 0; d < m_BoundCurves.size(); ++d)
    {
        BoundCurve& record = m_BoundCurves[d];
        const int32_t type = record.GetBindType();
        if (!IsTransformChannel(type))
            continue;
        Transform* transform = static_cast<Transform*>(record.GetTargetObject());
        bool any = false;
        if (type == kBoundLocalRotation || type == kBoundLocalEuler)
        {
            Quaternionf current = transform->GetLocalRotation();
            for (AnimationState* state : additive)
            {
                const void* source = state->GetCurveSources() != nullptr ? state->GetCurveSources()[d] : nullptr;
                if (source == nullptr)
                    continue;
                any = true;
                const float a = std::clamp(state->GetWeight(), 0.0f, 1.0f);
                const Quaternionf q = EvaluateRotationSource(type, source, state->GetWrappedTime());
                const Quaternionf reference = FirstKeyRotation(type, source);
                Quaternionf delta = Conjugate(reference) * q;
                if (delta.w < 0.0f)
                    delta = -delta;
                delta = Quaternionf(a * delta.x, a * delta.y, a * delta.z, (delta.w - 1.0f) * a + 1.0f);
                current = current * NormalizedOrIdentity(delta);
            }
            if (any)
                transform->SetLocalRotationWithoutNotification(NormalizedOrIdentity(current));
            continue;
        }
        Vector3f current = type == kBoundLocalPosition ? transform->GetLocalPosition() : transform->GetLocalScale();
        for (AnimationState* state : additive)
        {
            const void* source = state->GetCurveSources() != nullptr ? state->GetCurveSources()[d] : nullptr;
            if (source == nullptr)
                continue;
            any = true;
            const float a = std::clamp(state->GetWeight(), 0.0f, 1.0f);
            const Vector3Curve& curve = *static_cast<const Vector3Curve*>(source);
            current += (curve.EvaluateClamp(state->GetWrappedTime()) - curve.GetKey(0).value) * a;
        }
        if (!any)
            continue;
        if (type == kBoundLocalPosition)
            transform->SetLocalPositionWithoutNotification(current);
        else
            transform->SetLocalScaleWithoutNotification(current);
    }
}
