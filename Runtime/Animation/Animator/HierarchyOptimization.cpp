#include "Runtime/Animation/Animator/HierarchyOptimization.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <map>

namespace HierarchyOptimizationDetail
{
Animator* FindAnimator(GameObject& gameObject)
{
    return static_cast<Animator*>(gameObject.FindComponentOfType(g_AnimatorClassRecord));
}

const AvatarConstant* AvatarConstantOf(Animator& animator)
{
    Avatar* avatar = animator.GetAvatar();
    return avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
}

Transform* TransformOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

void CollectPreOrder(Transform& transform, std::vector<Transform*>& out)
{
    out.push_back(&transform);
    for (Transform* child : transform.GetChildren())
        CollectPreOrder(*child, out);
}

dynamic_array<Component*> SkinnedMeshesBelow(Transform& root)
{
    dynamic_array<Component*> renderers{kMemTempAlloc};
    if (GameObject* gameObject = root.GetGameObject())
        CollectComponentsInHierarchy(*gameObject, true, g_SkinnedMeshRendererClassRecord, renderers);
    return renderers;
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The keep flags of a hierarchy: every transform, pre-order, flagged when its game object has a
// component besides its Transform.
struct KeepMap
{
    std::vector<Transform*> order;
    std::map<Transform*, bool> keep;

    explicit KeepMap(Transform& root)
    {
        CollectPreOrder(root, order);
        for (Transform* transform : order)
        {
            GameObject* gameObject = transform->GetGameObject();
            keep.emplace(transform, gameObject != nullptr && gameObject->GetComponentCount() > 1);
        }
    }
    void Flag(Transform* transform)
    {
        auto found = keep.find(transform);
        if (found != keep.end())
            found->second = true;
    }
    // Ancestors of kept transforms are kept (the root flags nothing above it), then everything else
    // goes, deepest first.
    void PropagateAndDestroy(const Transform& root)
    {
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (keep[*it] && *it != &root)
                Flag((*it)->GetParent());
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (!keep[*it])
                DestroyObjectWithRules((*it)->GetGameObject(), false);
    }
};

// The default pose written as the node's local pose; only what changed is marked.
void WriteDefaultPose(Transform& transform, const xform& pose)
{
    const Vector3f position(pose.t.x, pose.t.y, pose.t.z);
    Quaternionf rotation(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    rotation = SqrMagnitude(rotation) > 1e-30f ? Normalize(rotation) : Quaternionf(0, 0, 0, 1);
    const Vector3f scale(pose.s.x, pose.s.y, pose.s.z);
    const Vector3f oldPosition = transform.GetLocalPosition();
    const Quaternionf oldRotation = transform.GetLocalRotation();
    const Vector3f oldScale = transform.GetLocalScale();
    if (!(oldPosition.x == position.x && oldPosition.y == position.y && oldPosition.z == position.z))
        transform.SetLocalPositionWithoutNotification(position);
    if (!(oldRotation.x == rotation.x && oldRotation.y == rotation.y && oldRotation.z == rotation.z &&
          oldRotation.w == rotation.w))
        transform.SetLocalRotationWithoutNotification(rotation);
    if (!(oldScale.x == scale.x && oldScale.y == scale.y && oldScale.z == scale.z))
        transform.SetLocalScaleWithoutNotification(scale);
}
} // namespace HierarchyOptimizationDetail

using namespace HierarchyOptimizationDetail;

void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& avatarRoot, Transform& transform,
                                  std::vector<Transform*>& keptSubtrees)
{
    const InlineString path = BuildTransformPathFromRoot(&transform, &avatarRoot);
    const uint32_t hash = Crc32Finish(Crc32Update(Crc32Init(), path.c_str(), path.size()));
    if (FindSkeletonNodeIndex(skeleton, hash) == -1)
    {
        keptSubtrees.push_back(&transform);
        return;
    }
    const dynamic_array<Transform*> children = transform.GetChildren();
    for (Transform* child : children)
        CollectNonSkeletonTransforms(skeleton, avatarRoot, *child, keptSubtrees);
}

void FlattenSkeletonTransforms(const std::vector<Transform*>& keptSubtrees, Transform& avatarRoot, Transform& transform)
{
    size_t index = 0;
    while (index < transform.GetChildrenCount())
    {
        Transform* child = transform.GetChildren()[index];
        if (std::find(keptSubtrees.begin(), keptSubtrees.end(), child) != keptSubtrees.end())
        {
            ++index;
            continue;
        }
        // The child leaves this list, so the same index holds the next one.
        if (!child->SetParent(&avatarRoot, KeepWorldPose))
        {
            ++index;
            continue;
        }
        FlattenSkeletonTransforms(keptSubtrees, avatarRoot, *child);
    }
}

void OptimizeTransformHierarchy(GameObject& gameObject, const char* const* exposedPaths, uint32_t count)
{
    Animator* animator = FindAnimator(gameObject);
    if (animator == nullptr || !animator->IsAvatarValid() || !animator->HasTransformHierarchy())
        return;
    Transform* root = animator->GetAvatarRoot();
    const AvatarConstant* constant = AvatarConstantOf(*animator);
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    Transform* own = TransformOf(&gameObject);
    if (root == nullptr || skeleton == nullptr || own == nullptr)
        return;

    for (Component* component : SkinnedMeshesBelow(*root))
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        if (Transform* rootBone = renderer.GetRootBone())
            if (Transform* transform = TransformOf(renderer.GetGameObject()))
                transform->SetWorldPositionAndRotation(rootBone->GetPosition(), rootBone->GetRotation());
        renderer.SetRootBone(nullptr);
        renderer.SetBones(nullptr, 0);
    }

    std::vector<Transform*> keptSubtrees;
    CollectNonSkeletonTransforms(*skeleton, *root, *root, keptSubtrees);
    const dynamic_array<Transform*> topChildren = root->GetChildren();
    for (Transform* child : topChildren)
        FlattenSkeletonTransforms(keptSubtrees, *root, *child);
    animator->ResetBindingsIfIdle();

    KeepMap keep(*own);
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::string name = LastComponent(exposedPaths[i] != nullptr ? exposedPaths[i] : "");
        keep.Flag(own->Find(name.c_str(), false));
    }
    keep.PropagateAndDestroy(*own);
    animator->SetHasTransformHierarchy(false);
}

void DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    Animator* animator = FindAnimator(gameObject);
    if (animator == nullptr || !animator->IsAvatarValid() || animator->HasTransformHierarchy())
        return;
    Transform* root = animator->GetAvatarRoot();
    Avatar* avatar = animator->GetAvatar();
    const AvatarConstant* constant = AvatarConstantOf(*animator);
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (root == nullptr || skeleton == nullptr)
        return;

    std::vector<std::string> paths(skeleton->m_Count);
    for (uint32_t n = 0; n < skeleton->m_Count; ++n)
        paths[n] = FindNameByHash(avatar->GetTableOfStrings(), skeleton->m_ID[n]);
    const SkeletonPose* defaultPose = constant->m_DefaultPose.Get();
    for (uint32_t n = 1; n < skeleton->m_Count; ++n)
    {
        const std::string name = LastComponent(paths[n]);
        Transform* transform = root->FindDescendantByName(name.c_str());
        if (transform == nullptr)
            transform = TransformOf(CreateFlaggedGameObjectWithComponents(name.c_str(), true, 0, "Transform", nullptr));
        if (transform == nullptr)
            continue;
        const std::string parentPath = GetParentPath(paths[n]);
        Transform* parent = parentPath.empty() ? root : root->Find(parentPath.c_str(), false);
        transform->SetParent(parent, KeepWorldPose);
        if (defaultPose != nullptr && n < defaultPose->m_Count)
            WriteDefaultPose(*transform, defaultPose->m_X[n]);
    }

    for (Component* component : SkinnedMeshesBelow(*root))
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        Mesh* mesh = renderer.GetMesh();
        // A hash the skeleton lacks, or a path nothing answers, leaves the bone unset.
        auto boneOf = [&](uint32_t hash) -> Transform* {
            const int32_t node = FindSkeletonNodeIndex(*skeleton, hash);
            return node >= 0 ? root->Find(paths[node].c_str(), false) : nullptr;
        };
        Transform* rootBone = mesh != nullptr && mesh->GetRootBoneNameHash() != 0 ? boneOf(mesh->GetRootBoneNameHash())
                                                                                   : nullptr;
        if (rootBone != TransformOf(renderer.GetGameObject()))
            renderer.SetRootBone(rootBone);
        if (mesh == nullptr)
            continue;
        dynamic_array<int32_t> bones{kMemDynamicArray};
        for (uint32_t hash : mesh->GetBoneNameHashes())
        {
            Transform* bone = boneOf(hash);
            bones.push_back(bone != nullptr ? bone->GetInstanceID() : 0);
        }
        renderer.SetBones(bones.data(), bones.size());
    }
    animator->SetHasTransformHierarchy(true);
}

void StripUnusedTransforms(GameObject& gameObject, const HumanDescription* description, const char* const* paths,
                           uint32_t count, bool keepBones)
{
    Transform* own = TransformOf(&gameObject);
    if (own == nullptr)
        return;
    KeepMap keep(*own);
    if (description != nullptr)
        for (Transform* transform : keep.order)
        {
            GameObject* owner = transform->GetGameObject();
            const std::string name = owner != nullptr ? owner->GetName() : "";
            bool kept = !description->m_RootMotionBoneName.empty() && name == description->m_RootMotionBoneName;
            for (const HumanBoneDescription& bone : description->m_Human)
                kept = kept || bone.m_BoneName == name;
            if (kept)
                keep.Flag(transform);
        }
    for (uint32_t i = 0; i < count; ++i)
        if (paths[i] != nullptr)
            keep.Flag(own->Find(paths[i], false));
    if (keepBones)
        for (Component* component : SkinnedMeshesBelow(*own))
            for (int32_t id : static_cast<SkinnedMeshRenderer*>(component)->GetBones())
            {
                Object* object = id != 0 ? Object::FindByInstanceID(id) : nullptr;
                if (object == nullptr && id != 0)
                    object = ReadObjectByInstanceID(id);
                if (object != nullptr && object->IsDerivedFrom(g_TransformClassRecord))
                    keep.Flag(static_cast<Transform*>(object));
            }
    keep.PropagateAndDestroy(*own);
}
