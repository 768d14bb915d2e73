#include "Runtime/Animation/Animator/ClipBindings/AvatarRootSearch.h"

#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"


namespace AvatarRootSearchDetail
{
inline std::string_view NameOf(const Transform& transform)
{
    const char* name = transform.GetName();
    return name != nullptr ? std::string_view(name) : std::string_view();
}
} // namespace AvatarRootSearchDetail

using namespace AvatarRootSearchDetail;

uint32_t AppendPathHash(uint32_t pathRegister, std::string_view name)
{
    if (pathRegister != kPathHashStart)
        pathRegister = Crc32Update(pathRegister, "/", 1);
    return Crc32Update(pathRegister, name.data(), name.size());
}

void CollectHierarchyPreOrder(Transform& transform, dynamic_array<Transform*>& out)
{
    out.push_back(&transform);
    const size_t count = transform.GetChildrenCount();
    for (size_t i = 0; i < count; ++i)
        CollectHierarchyPreOrder(*transform.GetChild(i), out);
}

Transform* FindChildByPathHash(Transform& transform, uint32_t parentRegister, uint32_t targetHash,
                               uint32_t& childRegister, int32_t startIndex)
{
    const size_t count = transform.GetChildrenCount();
    if (count == 0)
        return nullptr;
    const size_t start = static_cast<size_t>(startIndex < 0 ? 0 : startIndex) % count;
    for (size_t k = 0; k < count; ++k)
    {
        Transform* child = transform.GetChild((start + k) % count);
        const uint32_t extended = AppendPathHash(parentRegister, NameOf(*child));
        if (Crc32Finish(extended) == targetHash)
        {
            childRegister = extended;
            return child;
        }
    }
    return nullptr;
}

int32_t CountSkeletonPathMatches(Transform& transform, const Skeleton& skeleton, uint32_t parentNode,
                                 uint32_t pathRegister)
{
    const Node* nodes = skeleton.m_Node.Get();
    const uint32_t* ids = skeleton.m_ID.Get();
    int32_t result = 0;
    int32_t matched = 0;
    // Parents precede their children, so the children of parentNode all lie after it.
    for (uint32_t i = parentNode; i < skeleton.m_Count; ++i)
    {
        if (nodes[i].m_ParentId != static_cast<int32_t>(parentNode))
            continue;
        uint32_t childRegister = 0;
        // Children usually come in skeleton order: start where the previous match left off.
        Transform* child = FindChildByPathHash(transform, pathRegister, ids[i], childRegister, matched);
        if (child == nullptr)
            continue;
        result += 1 + CountSkeletonPathMatches(*child, skeleton, i, childRegister);
        ++matched;
    }
    return result;
}

int32_t CountSkeletonNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* nameIds)
{
    int32_t result = 0;
    const size_t count = transform.GetChildrenCount();
    for (size_t c = 0; c < count; ++c)
    {
        const std::string_view name = NameOf(*transform.GetChild(c));
        const uint32_t hash = Crc32Finish(Crc32Update(Crc32Init(), name.data(), name.size()));
        for (uint32_t k = 0; k < skeleton.m_Count; ++k)
        {
            if (nameIds[k] == hash)
                ++result;
        }
    }
    return result;
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIds, Transform& root,
                          bool hasTransformHierarchy)
{
    dynamic_array<Transform*> candidates(kMemAnimation);
    candidates.reserve(2 * static_cast<size_t>(skeleton.m_Count));
    CollectHierarchyPreOrder(root, candidates);
    const int64_t count = static_cast<int64_t>(candidates.size());
    Transform* best = nullptr;
    int64_t bestScore = 0;
    for (int64_t i = 0; i < count; ++i)
    {
        Transform& candidate = *candidates[static_cast<size_t>(i)];
        const int64_t score = hasTransformHierarchy ? CountSkeletonPathMatches(candidate, skeleton, 0, kPathHashStart)
                                                    : CountSkeletonNameMatches(candidate, skeleton, nameIds);
        if (score > bestScore)
        {
            bestScore = score;
            best = &candidate;
        }
        if (bestScore >= count - 1 - i)
            break;
    }
    return best;
}
