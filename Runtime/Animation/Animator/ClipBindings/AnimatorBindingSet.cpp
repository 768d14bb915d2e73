#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AvatarRootSearch.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstring>

namespace AnimatorBindingSetDetail
{
struct HierarchyEntry
{
    uint32_t pathHash;
    Transform* transform;
    int32_t node;
};

// How a transform's skeleton node is found: by path in the skeleton (the hierarchy present), or
// among the avatar's node name hashes (stripped: the bones left are the root's direct children, whose
// paths are their names).
struct NodeLookup
{
    const Skeleton* skeleton;
    const uint32_t* nameIDs;
    uint32_t nameCount;

    int32_t Find(uint32_t hash) const
    {
        if (skeleton != nullptr)
            return FindSkeletonNodeIndex(*skeleton, hash);
        for (uint32_t i = 0; i < nameCount; ++i)
            if (nameIDs[i] == hash)
                return int32_t(i);
        return -1;
    }
};

void CollectEntries(Transform& transform, uint32_t pathRegister, bool isRoot, const NodeLookup& lookup,
                    dynamic_array<HierarchyEntry>& out)
{
    const uint32_t hash = isRoot ? 0u : ~pathRegister;
    out.push_back(HierarchyEntry{hash, &transform, lookup.Find(hash)});
    for (Transform* child : transform.GetChildren())
    {
        GameObject* gameObject = child->GetGameObject();
        const char* name = gameObject != nullptr ? gameObject->GetName() : "";
        CollectEntries(*child, AppendPathHash(isRoot ? kPathHashStart : pathRegister, name), false, lookup, out);
    }
}

// Pre-order from the root: path hash, transform and skeleton node of every transform.
void BuildHierarchyList(Transform& root, const AvatarConstant* avatar, bool hasTransformHierarchy,
                        dynamic_array<HierarchyEntry>& out)
{
    NodeLookup lookup{nullptr, nullptr, 0};
    if (avatar != nullptr && hasTransformHierarchy)
        lookup.skeleton = avatar->m_AvatarSkeleton.Get();
    else if (avatar != nullptr)
    {
        lookup.nameIDs = avatar->m_SkeletonNameIDArray.Get();
        lookup.nameCount = avatar->m_SkeletonNameIDCount;
    }
    CollectEntries(root, kPathHashStart, true, lookup, out);
}

int32_t SkeletonNodeOfPath(const AvatarConstant* avatar, uint32_t path)
{
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    return skeleton != nullptr ? FindSkeletonNodeIndex(*skeleton, path) : -1;
}

const HierarchyEntry* FindEntry(const dynamic_array<HierarchyEntry>& list, uint32_t pathHash)
{
    for (const HierarchyEntry& entry : list)
        if (entry.pathHash == pathHash)
            return &entry;
    return nullptr;
}

template<class T>
T* AllocateZeroed(RuntimeAllocator& allocator, size_t count, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignment);
    if (block != nullptr)
        memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// The one-block layout of a binding set: each piece aligned, null past the block's end.
struct BlockCarver
{
    char* cursor;
    char* end;
    void* Take(size_t size, size_t alignment)
    {
        if (size == 0)
            return nullptr;
        uintptr_t at = (reinterpret_cast<uintptr_t>(cursor) + alignment - 1) & ~uintptr_t(alignment - 1);
        if (at + size > reinterpret_cast<uintptr_t>(end))
            return nullptr;
        cursor = reinterpret_cast<char*>(at + size);
        return reinterpret_cast<void*>(at);
    }
};

void OnSkeletonObjectEvent(void* userData, Object* object, int eventKind);
void OnBindingSetObjectEvent(void* userData, Object* object, int eventKind);

void Watch(Object* object, ObjectEventCallback callback, void* record)
{
    if (object != nullptr && !object->HasEventCallback(callback, record))
        object->RegisterEventCallback(callback, record);
}

void Unwatch(Object* object, ObjectEventCallback callback, void* record)
{
    if (object != nullptr)
        object->UnregisterEventCallback(callback, record);
}

void OnSkeletonObjectEvent(void* userData, Object* object, int eventKind)
{
    if (eventKind != kObjectEventWillDestroy)
        return;
    SkeletonTransformBindings& bindings = *static_cast<SkeletonTransformBindings*>(userData);
    for (uint32_t n = 0; n < bindings.m_NodeCount; ++n)
        if (bindings.m_Transforms[n] == object)
            bindings.m_Transforms[n] = nullptr;
    for (uint32_t e = 0; e < bindings.m_ExposedCount; ++e)
        if (bindings.m_Exposed[e].m_Transform == object)
            bindings.m_Exposed[e] = ExposedTransform{nullptr, -1, -1};
}

void OnBindingSetObjectEvent(void* userData, Object* object, int eventKind)
{
    if (eventKind != kObjectEventWillDestroy)
        return;
    AnimatorBindingSet& set = *static_cast<AnimatorBindingSet*>(userData);
    for (uint32_t i = 0; i < set.m_TransformCount; ++i)
        if (set.m_Transforms[i].m_Transform == object)
            set.m_Transforms[i] = BoundTransformRecord{0, nullptr};
    BoundProperty* lists[] = {set.m_Floats, set.m_References};
    const uint32_t counts[] = {set.m_FloatCount, set.m_ReferenceCount};
    for (int l = 0; l < 2; ++l)
        for (uint32_t i = 0; i < counts[l]; ++i)
            if (lists[l][i].targetObject == object)
                lists[l][i] = BoundProperty();
}

// The values a transform's channel holds now, as the clip set stores constants.
uint32_t CurrentChannelValues(const Transform& transform, uint32_t channel, float out[4])
{
    switch (channel)
    {
        case 1:
        {
            const Vector3f p = transform.GetLocalPosition();
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            return 3;
        }
        case 2:
        {
            const Quaternionf q = transform.GetLocalRotation();
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            return 4;
        }
        case 3:
        {
            const Vector3f s = transform.GetLocalScale();
            out[0] = s.x, out[1] = s.y, out[2] = s.z;
            return 3;
        }
        default:
        {
            const float kDegrees = 57.29578f;
            const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), kOrderZXY);
            out[0] = e.x * kDegrees, out[1] = e.y * kDegrees, out[2] = e.z * kDegrees;
            return 3;
        }
    }
}

// The same from the avatar's skeleton pose; Euler angles in radians, as the runtime converts them.
uint32_t PoseChannelValues(const xform& x, uint32_t channel, float out[4])
{
    const float4 e = channel == 4 ? QuaternionToEulerZYX(x.q) : float4{0, 0, 0, 0};
    const float4& v = channel == 1 ? x.t : channel == 2 ? x.q : channel == 3 ? x.s : e;
    out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w;
    return channel == 2 ? 4 : 3;
}

bool LayerCanMoveRoot(const ControllerConstant& controller, uint32_t layerIndex, uint32_t rootMotionID,
                      const ClipSetBindings& clipSet)
{
    const LayerConstant* layer = GetLinkedRecord(controller.m_LayerArray, layerIndex);
    if (layer == nullptr)
        return layerIndex == 0;
    bool listed = false;
    bool flag = layerIndex == 0;
    if (const SkeletonMask* mask = layer->m_SkeletonMask.Get())
        for (uint32_t e = 0; e < mask->m_DataCount && !listed; ++e)
            if (mask->m_Data[e].m_PathHash == rootMotionID)
            {
                listed = true;
                flag = mask->m_Data[e].m_Weight > 0.0f;
            }
    if (flag || layer->m_StateMachineIndex >= controller.m_StateMachineCount)
        return flag;
    // A layer the mask keeps off the root still moves it through clips with root motion curves.
    const StateMachineConstant* machine = GetLinkedRecord(controller.m_StateMachineArray, layer->m_StateMachineIndex);
    const ClipSet& set = *clipSet.m_ClipSet;
    for (uint32_t s = 0; machine != nullptr && s < machine->m_StateConstantCount; ++s)
    {
        const StateConstant* state = GetLinkedRecord(machine->m_StateConstantArray, s);
        const BlendTreeConstant* tree = state != nullptr ? GetStateBlendTree(*state, layer->m_StateMachineMotionSetIndex) : nullptr;
        for (uint32_t n = 0; tree != nullptr && n < tree->m_NodeCount; ++n)
        {
            const BlendTreeNodeConstant* node = GetLinkedRecord(tree->m_NodeArray, n);
            if (node == nullptr || node->m_ClipID == kNoClip || node->m_ClipID >= set.m_ClipCount)
                continue;
            AnimationClip* clip = set.m_Clips[node->m_ClipID].m_Clip;
            const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClipIfValid() : nullptr;
            if (muscle != nullptr && ClipHasMotionCurves(*muscle))
                return true;
        }
    }
    return false;
}

AnimatorControllerBindings* CreateControllerBindings(const ControllerConstant* controller, const AvatarConstant* avatar,
                                                     const ClipSetBindings& clipSet, uint32_t valueCount,
                                                     RuntimeAllocator& allocator)
{
    AnimatorControllerBindings* bindings = AllocateZeroed<AnimatorControllerBindings>(allocator, 1);
    if (bindings == nullptr)
        return nullptr;
    bindings->m_Avatar = avatar;
    bindings->m_Controller = controller;
    bindings->m_ClipSet = &clipSet;
    bindings->m_Values = CloneValueArrayConstant(*clipSet.m_ClipSet->m_ValueDescription, allocator);
    if (bindings->m_Values == nullptr)
        return bindings;
    bindings->m_Values->m_Count = valueCount;
    bindings->m_DefaultValues = AllocValueArray(*bindings->m_Values, allocator);
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton != nullptr && skeleton->m_Count != 0)
    {
        bindings->m_NodeCount = skeleton->m_Count;
        bindings->m_NodeBindings = AllocateZeroed<TransformValueBinding>(allocator, skeleton->m_Count);
        for (uint32_t n = 0; bindings->m_NodeBindings != nullptr && n < skeleton->m_Count; ++n)
            bindings->m_NodeBindings[n] = TransformValueBinding{-1, -1, -1};
    }
    if (controller != nullptr && controller->m_LayerCount != 0)
    {
        bindings->m_LayerCount = controller->m_LayerCount;
        bindings->m_LayerRootFlags = AllocateZeroed<uint8_t>(allocator, controller->m_LayerCount);
        uint32_t rootMotionID = 0;
        if (avatar != nullptr && skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
            uint32_t(avatar->m_RootMotionBoneIndex) < skeleton->m_Count)
            rootMotionID = skeleton->m_ID[avatar->m_RootMotionBoneIndex];
        for (uint32_t i = 0; bindings->m_LayerRootFlags != nullptr && i < controller->m_LayerCount; ++i)
            bindings->m_LayerRootFlags[i] = LayerCanMoveRoot(*controller, i, rootMotionID, clipSet) ? 1 : 0;
    }
    return bindings;
}

bool ControllerBindingsComplete(const AnimatorControllerBindings& bindings)
{
    return bindings.m_Values != nullptr && bindings.m_DefaultValues != nullptr &&
           (bindings.m_NodeCount == 0 || bindings.m_NodeBindings != nullptr) &&
           (bindings.m_LayerCount == 0 || bindings.m_LayerRootFlags != nullptr);
}

void FreeControllerBindings(AnimatorControllerBindings* bindings, RuntimeAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    DeallocateIfNotNull(bindings->m_DefaultValues, allocator);
    FreeValueArrayConstant(bindings->m_Values, allocator);
    allocator.Deallocate(bindings->m_NodeBindings);
    allocator.Deallocate(bindings->m_LayerRootFlags);
    allocator.Deallocate(bindings);
}

// Per written transform binding, its node's slot of its channel gets the running index.
void FillNodeBindingTable(AnimatorControllerBindings& bindings, const ClipSetBindings& clipSet, uint32_t written,
                          const int32_t* nodes)
{
    if (bindings.m_NodeBindings == nullptr)
        return;
    int32_t counters[3] = {-1, -1, -1};
    for (uint32_t j = 0; j < written; ++j)
    {
        const uint32_t channel = clipSet.m_TransformBindings[j].m_Channel;
        const int slot = channel == 1 ? 0 : channel == 2 || channel == 4 ? 1 : channel == 3 ? 2 : -1;
        if (slot < 0)
            continue;
        const int32_t index = ++counters[slot];
        const int32_t node = nodes[j];
        if (node < 0 || uint32_t(node) >= bindings.m_NodeCount)
            continue;
        TransformValueBinding& entry = bindings.m_NodeBindings[node];
        (slot == 0 ? entry.m_PositionIndex : slot == 1 ? entry.m_QuaternionIndex : entry.m_ScaleIndex) = index;
    }
}

int ChannelSlot(uint32_t channel) { return channel == 1 ? 0 : channel == 2 || channel == 4 ? 1 : channel == 3 ? 2 : -1; }

Vector3f Float3Of(const float4& v) { return Vector3f(v.x, v.y, v.z); }
} // namespace AnimatorBindingSetDetail

using namespace AnimatorBindingSetDetail;

SkeletonTransformBindings* CreateSkeletonTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                           RuntimeAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    SkeletonTransformBindings* bindings = AllocateZeroed<SkeletonTransformBindings>(allocator, 1);
    if (bindings == nullptr)
        return nullptr;
    const uint32_t count = skeleton != nullptr ? skeleton->m_Count : 0;
    bindings->m_NodeCount = count;
    bindings->m_Transforms = AllocateZeroed<Transform*>(allocator, count);
    bindings->m_Pose = count != 0 ? AllocSkeletonPose(*skeleton, allocator) : nullptr;
    if (count != 0 && (bindings->m_Transforms == nullptr || bindings->m_Pose == nullptr))
    {
        DestroySkeletonTransformBindings(bindings, allocator);
        return nullptr;
    }
    GameObject* rootObject = root.GetGameObject();
    bindings->m_RootObjectID = rootObject != nullptr ? rootObject->GetInstanceID() : 0;
    if (count == 0)
        return bindings;

    dynamic_array<HierarchyEntry> list{kMemTempAlloc};
    BuildHierarchyList(root, &avatar, true, list);
    // The nodes the human pose drives, and the chain from the first of them up to the root.
    dynamic_array<uint8_t> needed{kMemTempAlloc};
    needed.assign(count, 0);
    const int32_t* humanNodes = avatar.m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = avatar.m_HumanSkeletonIndexCount;
    if (humanCount != 0)
        for (int32_t n = humanNodes[0]; n >= 0 && uint32_t(n) < count; n = skeleton->m_Node[n].m_ParentId)
            needed[n] = 1;
    for (uint32_t h = 0; h < humanCount; ++h)
        if (humanNodes[h] >= 0 && uint32_t(humanNodes[h]) < count)
            needed[humanNodes[h]] = 1;
    for (const HierarchyEntry& entry : list)
        if (entry.node >= 0 && needed[entry.node] && bindings->m_Transforms[entry.node] == nullptr)
        {
            bindings->m_Transforms[entry.node] = entry.transform;
            bindings->m_ChangeMask = 3;
        }
    ReadSkeletonPose(*bindings, *bindings->m_Pose);
    for (uint32_t n = 0; n < count; ++n)
        Watch(bindings->m_Transforms[n], &OnSkeletonObjectEvent, bindings);
    return bindings;
}

void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, RuntimeAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (uint32_t n = 0; bindings->m_Transforms != nullptr && n < bindings->m_NodeCount; ++n)
        Unwatch(bindings->m_Transforms[n], &OnSkeletonObjectEvent, bindings);
    for (uint32_t e = 0; e < bindings->m_ExposedCount; ++e)
        Unwatch(bindings->m_Exposed[e].m_Transform, &OnSkeletonObjectEvent, bindings);
    allocator.Deallocate(bindings->m_Exposed);
    FreeSkeletonPose(bindings->m_Pose, allocator);
    allocator.Deallocate(bindings->m_Transforms);
    allocator.Deallocate(bindings);
}

void ReadSkeletonPose(const SkeletonTransformBindings& bindings, SkeletonPose& pose)
{
    for (uint32_t n = 0; n < bindings.m_NodeCount && n < pose.m_Count; ++n)
        if (const Transform* transform = bindings.m_Transforms[n])
        {
            const Vector3f p = transform->GetLocalPosition();
            const Quaternionf q = transform->GetLocalRotation();
            pose.m_X[n].t = float3(p.x, p.y, p.z);
            pose.m_X[n].q = float4{q.x, q.y, q.z, q.w};
        }
}

void WriteSkeletonPose(const SkeletonTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode)
{
    for (uint32_t n = firstNode; n < bindings.m_NodeCount && n < pose.m_Count; ++n)
        if (Transform* transform = bindings.m_Transforms[n])
        {
            const xform& x = pose.m_X[n];
            transform->SetLocalPositionWithoutNotification(Vector3f(x.t.x, x.t.y, x.t.z));
            transform->SetLocalRotationWithoutNotification(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
        }
}

SkeletonTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                          RuntimeAllocator& allocator)
{
    SkeletonTransformBindings* bindings = AllocateZeroed<SkeletonTransformBindings>(allocator, 1);
    if (bindings == nullptr)
        return nullptr;
    GameObject* rootObject = root.GetGameObject();
    bindings->m_RootObjectID = rootObject != nullptr ? rootObject->GetInstanceID() : 0;
    dynamic_array<HierarchyEntry> list{kMemTempAlloc};
    BuildHierarchyList(root, &avatar, false, list);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    dynamic_array<ExposedTransform> kept{kMemTempAlloc};
    for (const HierarchyEntry& entry : list)
    {
        if (entry.transform->GetParent() != &root)
            continue;
        ExposedTransform candidate{entry.transform, entry.node, entry.node};
        // A skinned mesh under the root drives the node of its root bone.
        GameObject* gameObject = entry.transform->GetGameObject();
        Component* component =
            gameObject != nullptr ? gameObject->FindComponentOfType(g_SkinnedMeshRendererClassRecord) : nullptr;
        Mesh* mesh = component != nullptr ? static_cast<SkinnedMeshRenderer*>(component)->GetMesh() : nullptr;
        const uint32_t rootBone = mesh != nullptr ? mesh->GetRootBoneNameHash() : 0;
        const int32_t rootBoneNode = rootBone != 0 && skeleton != nullptr ? FindSkeletonNodeIndex(*skeleton, rootBone) : -1;
        if (rootBoneNode != -1)
            candidate.m_DrivenNode = rootBoneNode;
        if (candidate.m_DrivenNode != -1)
            kept.push_back(candidate);
    }
    bindings->m_ExposedCount = uint32_t(kept.size());
    bindings->m_Exposed = AllocateZeroed<ExposedTransform>(allocator, kept.size());
    if (!kept.empty() && bindings->m_Exposed == nullptr)
    {
        bindings->m_ExposedCount = 0;
        DestroySkeletonTransformBindings(bindings, allocator);
        return nullptr;
    }
    for (size_t e = 0; e < kept.size(); ++e)
    {
        bindings->m_Exposed[e] = kept[e];
        Watch(kept[e].m_Transform, &OnSkeletonObjectEvent, bindings);
    }
    return bindings;
}

uint32_t FindLastDifferingConstant(const ClipSetBindings& clipSet, Transform* const* targets, const int32_t* nodes,
                                   const AvatarConstant* avatar)
{
    const SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    uint32_t last = clipSet.m_AnimatedTransformCount;
    uint32_t at = 0;
    for (uint32_t i = clipSet.m_AnimatedTransformCount; i < clipSet.m_TransformBindingCount; ++i)
    {
        const uint32_t channel = clipSet.m_TransformBindings[i].m_Channel;
        const uint32_t width = channel == 2 ? 4 : 3;
        float current[4];
        bool hasTarget = false;
        if (targets != nullptr && targets[i] != nullptr)
            hasTarget = CurrentChannelValues(*targets[i], channel, current) != 0;
        else if (targets == nullptr && nodes != nullptr && pose != nullptr && nodes[i] >= 0 &&
                 uint32_t(nodes[i]) < pose->m_Count)
            hasTarget = PoseChannelValues(pose->m_X[nodes[i]], channel, current) != 0;
        if (hasTarget && at + width <= clipSet.m_ConstantValueCount)
        {
            for (uint32_t c = 0; c < width; ++c)
                if (std::fabs(current[c] - clipSet.m_ConstantValues[at + c]) > 0.00001f)
                    last = i + 1;
        }
        at += width;
    }
    return last;
}

namespace AnimatorBindingSetDetail
{
// Both forms: hierarchy is false for a stripped Animator, which binds through the skeleton.
AnimatorBindingSet* BuildBindingSet(const ClipSetBindings& clipSet, Transform& root, const AvatarConstant* avatar,
                                    const ControllerConstant* controller, bool allowConstantOptimization,
                                    bool hierarchy, const ExposedTransform* exposed, uint32_t exposedCount,
                                    RuntimeAllocator& allocator)
{
    dynamic_array<HierarchyEntry> list{kMemTempAlloc};
    BuildHierarchyList(root, avatar, hierarchy, list);

    // The transform each transform value drives and its skeleton node; a human bone of a humanoid
    // is the human pose's to drive.
    const Human* human = avatar != nullptr ? avatar->m_Human.Get() : nullptr;
    const bool humanoid = human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count != 0;
    const int32_t* reverse = avatar != nullptr ? avatar->m_HumanSkeletonReverseIndexArray.Get() : nullptr;
    const uint32_t reverseCount = avatar != nullptr ? avatar->m_HumanSkeletonReverseIndexCount : 0;
    auto isHumanBone = [&](int32_t node) {
        return humanoid && node >= 0 && uint32_t(node) < reverseCount && reverse[node] != -1;
    };
    const uint32_t transformCount = clipSet.m_TransformBindingCount;
    dynamic_array<Transform*> targets{kMemTempAlloc};
    dynamic_array<int32_t> nodes{kMemTempAlloc};
    targets.assign(transformCount, nullptr);
    nodes.assign(transformCount, -1);
    for (uint32_t j = 0; j < transformCount; ++j)
    {
        if (!hierarchy)
        {
            nodes[j] = SkeletonNodeOfPath(avatar, clipSet.m_TransformBindings[j].m_Path);
            continue;
        }
        const HierarchyEntry* entry = FindEntry(list, clipSet.m_TransformBindings[j].m_Path);
        if (entry == nullptr)
            continue;
        nodes[j] = entry->node;
        if (!isHumanBone(entry->node))
            targets[j] = entry->transform;
    }

    bool constantsMatch = true;
    uint32_t written = transformCount;
    const uint32_t valueCount = clipSet.m_ClipSet->m_ValueDescription->m_Count;
    uint32_t controllerValueCount = valueCount;
    if (allowConstantOptimization)
    {
        written = hierarchy ? FindLastDifferingConstant(clipSet, targets.data(), nullptr, nullptr)
                            : FindLastDifferingConstant(clipSet, nullptr, nodes.data(), avatar);
        constantsMatch = written <= clipSet.m_AnimatedTransformCount;
        controllerValueCount = written + valueCount - transformCount;
    }
    const uint32_t records = hierarchy ? written : 0;
    const uint32_t flagCount = hierarchy ? 0 : exposedCount;

    // One block: the header, then the transform records, the floats, the references and the flags.
    const size_t blockSize = sizeof(AnimatorBindingSet) + alignof(BoundTransformRecord) +
                             sizeof(BoundTransformRecord) * records + alignof(BoundProperty) +
                             sizeof(BoundProperty) * (clipSet.m_GenericBindingCount + clipSet.m_ReferenceBindingCount) +
                             flagCount;
    char* block = static_cast<char*>(allocator.Allocate(blockSize, 64));
    if (block == nullptr)
        return nullptr;
    memset(block, 0, blockSize);
    BlockCarver carver{block, block + blockSize};
    AnimatorBindingSet* set = static_cast<AnimatorBindingSet*>(carver.Take(sizeof(AnimatorBindingSet), 64));
    set->m_TransformCount = records;
    set->m_Transforms = static_cast<BoundTransformRecord*>(
        carver.Take(sizeof(BoundTransformRecord) * records, alignof(BoundTransformRecord)));
    set->m_FloatCount = clipSet.m_GenericBindingCount;
    set->m_Floats =
        static_cast<BoundProperty*>(carver.Take(sizeof(BoundProperty) * set->m_FloatCount, alignof(BoundProperty)));
    set->m_ReferenceCount = clipSet.m_ReferenceBindingCount;
    set->m_References =
        static_cast<BoundProperty*>(carver.Take(sizeof(BoundProperty) * set->m_ReferenceCount, alignof(BoundProperty)));
    set->m_ExposedCount = flagCount;
    set->m_ScaleBelowFlags = static_cast<uint8_t*>(carver.Take(flagCount, 1));
    set->m_ConstantsMatch = constantsMatch;
    set->m_RootPositionIndex = set->m_RootRotationIndex = set->m_RootScaleIndex = -1;

    int32_t counters[3] = {-1, -1, -1};
    for (uint32_t j = 0; j < records; ++j)
    {
        const uint32_t channel = clipSet.m_TransformBindings[j].m_Channel;
        set->m_Transforms[j] = BoundTransformRecord{channel, targets[j]};
        const int slot = ChannelSlot(channel);
        const int32_t index = slot >= 0 ? ++counters[slot] : -1;
        if (targets[j] == nullptr)
            continue;
        set->m_TransformChangeMask = channel == 3 ? 11u : set->m_TransformChangeMask | 3u;
        if (targets[j] == &root && slot >= 0)
            (slot == 0 ? set->m_RootPositionIndex : slot == 1 ? set->m_RootRotationIndex : set->m_RootScaleIndex) = index;
    }

    if (!hierarchy && flagCount != 0)
    {
        // A scale animated on a node scales everything below it, except the human bones, whose
        // pose the human description drives.
        const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
        const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
        dynamic_array<uint8_t> scaled{kMemTempAlloc};
        scaled.assign(nodeCount, 0);
        for (uint32_t j = 0; j < transformCount; ++j)
            if (clipSet.m_TransformBindings[j].m_Channel == 3 && nodes[j] >= 0 && uint32_t(nodes[j]) < nodeCount)
                scaled[nodes[j]] = 1;
        for (uint32_t n = 1; n < nodeCount; ++n)
        {
            const int32_t parent = skeleton->m_Node[n].m_ParentId;
            if (parent >= 0 && uint32_t(parent) < nodeCount && scaled[parent] && !isHumanBone(int32_t(n)))
                scaled[n] = 1;
        }
        for (uint32_t e = 0; e < flagCount; ++e)
        {
            const int32_t node = exposed[e].m_OwnNode;
            set->m_ScaleBelowFlags[e] = node >= 0 && uint32_t(node) < nodeCount ? scaled[node] : 0;
        }
    }

    // A property's target: the transform at its path, or (stripped) the one that is its skeleton
    // node. A path outside the skeleton binds nothing there rather than the first unmatched transform.
    auto targetOf = [&](uint32_t path) -> Transform* {
        if (hierarchy)
        {
            const HierarchyEntry* entry = FindEntry(list, path);
            return entry != nullptr ? entry->transform : nullptr;
        }
        const int32_t node = SkeletonNodeOfPath(avatar, path);
        if (node < 0)
            return nullptr;
        for (const HierarchyEntry& entry : list)
            if (entry.node == node)
                return entry.transform;
        return nullptr;
    };
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    for (uint32_t i = 0; registry != nullptr && i < set->m_FloatCount; ++i)
        if (Transform* target = targetOf(clipSet.m_GenericBindings[i].path))
            if (registry->Bind(clipSet.m_GenericBindings[i], *target, set->m_Floats[i]) == kBoundTypeRefused)
                set->m_Floats[i] = BoundProperty();
    for (uint32_t i = 0; registry != nullptr && i < set->m_ReferenceCount; ++i)
        if (Transform* target = targetOf(clipSet.m_ReferenceBindings[i].path))
            if (registry->BindScriptOrCustom(clipSet.m_ReferenceBindings[i], *target, set->m_References[i]) ==
                kBoundTypeRefused)
                set->m_References[i] = BoundProperty();

    set->m_ControllerBindings = CreateControllerBindings(controller, avatar, clipSet, controllerValueCount, allocator);
    if (set->m_ControllerBindings == nullptr || !ControllerBindingsComplete(*set->m_ControllerBindings))
    {
        DestroyAnimatorBindingSet(set, allocator);
        return nullptr;
    }
    FillNodeBindingTable(*set->m_ControllerBindings, clipSet, written, nodes.data());

    for (uint32_t j = 0; j < records; ++j)
        Watch(set->m_Transforms[j].m_Transform, &OnBindingSetObjectEvent, set);
    for (uint32_t i = 0; i < set->m_FloatCount; ++i)
        Watch(set->m_Floats[i].targetObject, &OnBindingSetObjectEvent, set);
    for (uint32_t i = 0; i < set->m_ReferenceCount; ++i)
        Watch(set->m_References[i].targetObject, &OnBindingSetObjectEvent, set);
    CaptureDefaultValues(*set, hierarchy);
    return set;
}
} // namespace AnimatorBindingSetDetail

AnimatorBindingSet* CreateAnimatorBindingSet(const ClipSetBindings& clipSet, Transform& root, const AvatarConstant* avatar,
                                             const ControllerConstant* controller, bool allowConstantOptimization,
                                             RuntimeAllocator& allocator)
{
    return BuildBindingSet(clipSet, root, avatar, controller, allowConstantOptimization, true, nullptr, 0, allocator);
}

AnimatorBindingSet* CreateAnimatorBindingSetStripped(const ClipSetBindings& clipSet, Transform& root,
                                                     const AvatarConstant& avatar, const ControllerConstant* controller,
                                                     bool allowConstantOptimization, const ExposedTransform* exposed,
                                                     uint32_t exposedCount, RuntimeAllocator& allocator)
{
    return BuildBindingSet(clipSet, root, &avatar, controller, allowConstantOptimization, false, exposed, exposedCount,
                           allocator);
}

void DestroyAnimatorBindingSet(AnimatorBindingSet* set, RuntimeAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t j = 0; j < set->m_TransformCount; ++j)
        Unwatch(set->m_Transforms[j].m_Transform, &OnBindingSetObjectEvent, set);
    for (uint32_t i = 0; i < set->m_FloatCount; ++i)
        Unwatch(set->m_Floats[i].targetObject, &OnBindingSetObjectEvent, set);
    for (uint32_t i = 0; i < set->m_ReferenceCount; ++i)
        Unwatch(set->m_References[i].targetObject, &OnBindingSetObjectEvent, set);
    FreeControllerBindings(set->m_ControllerBindings, allocator);
    // The header starts the block.
    allocator.Deallocate(set);
}

void CaptureDefaultValues(AnimatorBindingSet& set, bool hasTransformHierarchy)
{
    AnimatorControllerBindings* controller = set.m_ControllerBindings;
    if (controller == nullptr || controller->m_DefaultValues == nullptr)
        return;
    ValueArray& values = *controller->m_DefaultValues;
    const SkeletonPose* skeletonPose =
        controller->m_Avatar != nullptr ? controller->m_Avatar->m_AvatarSkeletonPose.Get() : nullptr;
    if (!hasTransformHierarchy && skeletonPose != nullptr && controller->m_NodeBindings != nullptr &&
        skeletonPose->m_Count >= controller->m_NodeCount)
    {
        // The pose holds one entry per node the table names.
        SkeletonPose nodes = *skeletonPose;
        nodes.m_Count = controller->m_NodeCount;
        CopyPoseToBoundValues(nodes, controller->m_NodeBindings, values);
    }
    int32_t counters[3] = {-1, -1, -1};
    for (uint32_t j = 0; j < set.m_TransformCount; ++j)
    {
        const BoundTransformRecord& record = set.m_Transforms[j];
        const int slot = ChannelSlot(record.m_Channel);
        if (slot < 0)
            continue;
        const int32_t index = ++counters[slot];
        if (record.m_Transform == nullptr)
            continue;
        if (slot == 0 && uint32_t(index) < values.m_PositionCount)
        {
            const Vector3f p = record.m_Transform->GetLocalPosition();
            values.m_PositionValues[index] = float4{p.x, p.y, p.z, 0.0f};
        }
        else if (slot == 1 && uint32_t(index) < values.m_QuaternionCount)
        {
            const Quaternionf q = record.m_Transform->GetLocalRotation();
            values.m_QuaternionValues[index] = float4{q.x, q.y, q.z, q.w};
        }
        else if (slot == 2 && uint32_t(index) < values.m_ScaleCount)
        {
            const Vector3f s = record.m_Transform->GetLocalScale();
            values.m_ScaleValues[index] = float4{s.x, s.y, s.z, 0.0f};
        }
    }
    for (uint32_t i = 0; i < set.m_FloatCount && i < values.m_FloatCount; ++i)
        if (set.m_Floats[i].valueType != kBoundValueNone)
            values.m_FloatValues[i] = GetBoundFloat(set.m_Floats[i]);
    for (uint32_t i = 0; i < set.m_ReferenceCount && i < values.m_IntCount; ++i)
        if (set.m_References[i].valueType != kBoundValueNone)
            values.m_IntValues[i] = GetBoundObjectReference(set.m_References[i]);

    // The controller's parameter defaults, where a parameter is a float that a clip animates.
    const ControllerConstant* constant = controller->m_Controller;
    const ClipSet& clipSet = *controller->m_ClipSet->m_ClipSet;
    const ValueArrayConstant* parameters = constant != nullptr ? constant->m_Values.Get() : nullptr;
    const ValueArray* parameterDefaults = constant != nullptr ? constant->m_DefaultValues.Get() : nullptr;
    if (parameters == nullptr || parameterDefaults == nullptr)
        return;
    for (uint32_t p = 0; p < clipSet.m_ParameterCount && p < parameters->m_Count; ++p)
    {
        const int32_t target = clipSet.m_ParameterMap[p];
        const ValueConstant& parameter = parameters->m_ValueArray[p];
        if (target >= 0 && uint32_t(target) < values.m_FloatCount && parameter.m_Type == kFloatType &&
            parameter.m_Index < parameterDefaults->m_FloatCount)
            values.m_FloatValues[target] = parameterDefaults->m_FloatValues[parameter.m_Index];
    }
}

void WriteBoundTransforms(const AnimatorBindingSet& set, const ValueArray& values, const Transform* skip)
{
    int32_t counters[3] = {-1, -1, -1};
    for (uint32_t j = 0; j < set.m_TransformCount; ++j)
    {
        const BoundTransformRecord& record = set.m_Transforms[j];
        const int slot = ChannelSlot(record.m_Channel);
        if (slot < 0)
            continue;
        const int32_t index = ++counters[slot];
        Transform* transform = record.m_Transform;
        if (transform == nullptr || transform == skip)
            continue;
        if (slot == 0 && uint32_t(index) < values.m_PositionCount)
            transform->SetLocalPositionWithoutNotification(Float3Of(values.m_PositionValues[index]));
        else if (slot == 1 && uint32_t(index) < values.m_QuaternionCount)
        {
            const float4& q = values.m_QuaternionValues[index];
            transform->SetLocalRotationWithoutNotification(Quaternionf(q.x, q.y, q.z, q.w));
        }
        else if (slot == 2 && uint32_t(index) < values.m_ScaleCount)
            transform->SetLocalScaleWithoutNotification(Float3Of(values.m_ScaleValues[index]));
    }
}

void WriteRootTransform(const AnimatorBindingSet& set, const ValueArray& values, Transform& root, bool scaleOnly)
{
    if (!scaleOnly)
    {
        if (set.m_RootPositionIndex >= 0 && uint32_t(set.m_RootPositionIndex) < values.m_PositionCount)
            root.SetLocalPositionWithoutNotification(Float3Of(values.m_PositionValues[set.m_RootPositionIndex]));
        if (set.m_RootRotationIndex >= 0 && uint32_t(set.m_RootRotationIndex) < values.m_QuaternionCount)
        {
            const float4& q = values.m_QuaternionValues[set.m_RootRotationIndex];
            root.SetLocalRotationWithoutNotification(Quaternionf(q.x, q.y, q.z, q.w));
        }
    }
    if (set.m_RootScaleIndex >= 0 && uint32_t(set.m_RootScaleIndex) < values.m_ScaleCount)
        root.SetLocalScaleWithoutNotification(Float3Of(values.m_ScaleValues[set.m_RootScaleIndex]));
    SendBindingChanges(root);
}

bool HasRootBindings(const AnimatorBindingSet& set, bool scaleOnly)
{
    if (scaleOnly || (set.m_RootPositionIndex == -1 && set.m_RootRotationIndex == -1))
        return set.m_RootScaleIndex != -1;
    return true;
}

namespace AnimatorBindingSetDetail
{
// Each changed target is told once for a run of its values.
template<class Value, class Setter>
void WriteBoundValues(const BoundProperty* bindings, uint32_t count, const Value* values, uint32_t valueCount,
                      Setter set)
{
    Object* lastChanged = nullptr;
    for (uint32_t i = 0; i < count && i < valueCount; ++i)
    {
        const BoundProperty& bound = bindings[i];
        if (bound.valueType == kBoundValueNone || !set(bound, values[i]))
            continue;
        if (bound.targetObject != lastChanged)
        {
            if (lastChanged != nullptr)
                NotifyAnimatedObject(*lastChanged);
            lastChanged = bound.targetObject;
        }
    }
    if (lastChanged != nullptr)
        NotifyAnimatedObject(*lastChanged);
}
} // namespace AnimatorBindingSetDetail

// A set that binds none of the kind leaves the values unread: the evaluation's worker has just
// written them, and reading their header would take its cache line from that worker.
void WriteBoundFloats(const AnimatorBindingSet& set, const ValueArray& values)
{
    if (set.m_FloatCount == 0)
        return;
    WriteBoundValues(set.m_Floats, set.m_FloatCount, values.m_FloatValues.Get(), values.m_FloatCount, &SetBoundFloat);
}

void WriteBoundObjectReferences(const AnimatorBindingSet& set, const ValueArray& values)
{
    if (set.m_ReferenceCount == 0)
        return;
    WriteBoundValues(set.m_References, set.m_ReferenceCount, values.m_IntValues.Get(), values.m_IntCount,
                     &SetBoundObjectReference);
}

void SendBindingChanges(Transform& transform)
{
    transform.SendPendingChangeMessages();
}
