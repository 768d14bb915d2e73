#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <cstring>

namespace
{
// Deepest nesting of Transform::Find, shared by every lookup; a path that goes deeper finds nothing.
constexpr int kMaxTransformFindDepth = 2000;
int g_TransformFindDepth = 0;

// Counts one level of Transform::Find for as long as that level runs, whichever way it returns.
struct TransformFindDepthScope
{
    TransformFindDepthScope() { ++g_TransformFindDepth; }
    ~TransformFindDepthScope() { --g_TransformFindDepth; }
    TransformFindDepthScope(const TransformFindDepthScope&) = delete;
    TransformFindDepthScope& operator=(const TransformFindDepthScope&) = delete;
};

void DeliverSiblingChildrenChanged(Transform& parent)
{
    MessageData empty;
    parent.DeliverMessageToGameObject(kOnTransformChildrenChanged, empty);
}

uint32_t SiblingChildrenChangedSystems()
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch != nullptr ? dispatch->GetSystemsForKinds(kTransformChangeChildren) : 0u;
}

void QueueSiblingHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(hierarchy);
}

// Removes the first entry equal to child (the rest moves up); false when it is not listed.
bool EraseFirstChildEntry(dynamic_array<Transform*>& children, const Transform* child)
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == child)
        {
            children.erase(children.begin() + i);
            return true;
        }
    }
    return false;
}

size_t PathComponentLength(const char* path)
{
    const char* slash = strchr(path, '/');
    return slash != nullptr ? static_cast<size_t>(slash - path) : strlen(path);
}

Transform* WalkActiveListForPath(const ActiveGameObjectNode& head, const char* path, bool rootOnly)
{
    for (const ActiveGameObjectNode* node = head.next; node != nullptr && node != &head; node = node->next)
    {
        if (node->owner == nullptr)
            continue;
        if (Transform* found = MatchRootAndFind(path, node->owner, rootOnly))
            return found;
    }
    return nullptr;
}
}

Transform* const* Transform::FindChildEntry(const Transform* child) const
{
    for (Transform* const* entry = m_Children.begin(); entry != m_Children.end(); ++entry)
    {
        if (*entry == child)
            return entry;
    }
    return m_Children.end();
}

int32_t Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    return static_cast<int32_t>(m_Father->FindChildEntry(this) - m_Father->m_Children.begin());
}

Transform* Transform::GetPreviousSibling() const
{
    if (m_Father == nullptr)
        return nullptr;
    Transform* const* entry = m_Father->FindChildEntry(this);
    if (entry == m_Father->m_Children.begin() || entry == m_Father->m_Children.end())
        return nullptr;
    return *(entry - 1);
}

void Transform::SetSiblingIndex(uint32_t index, bool notify)
{
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& siblings = parent->m_Children;
    const size_t count = siblings.size();
    size_t position = index;
    if (position < count && siblings[position] == this)
        return;
    if (count > 0)
    {
        if (position > count - 1)
            position = count - 1;
        EraseFirstChildEntry(siblings, this);
    }
    else
    {
        position = 0;
    }
    if (position > siblings.size())
        position = siblings.size();
    siblings.insert(siblings.begin() + position, this);

    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy != nullptr)
    {
        const int32_t first = treeSlot.index;
        const int32_t last = GetLastDescendantNode();
        const int32_t after =
            position == 0 ? parent->treeSlot.index : siblings[position - 1]->GetLastDescendantNode();
        hierarchy->UnlinkRun(first, last);
        hierarchy->SpliceAfter(after, first, last);
    }

    if (!notify || hierarchy == nullptr)
        return;
    hierarchy->MarkChangedUpwards(parent->treeSlot.index, SiblingChildrenChangedSystems());
    QueueSiblingHierarchy(*hierarchy);
    hierarchy->SendTransformChangedMessages(treeSlot.index, kTransformMessageSiblingOrder);
    DeliverSiblingChildrenChanged(*parent);
}

void Transform::MoveAfterSibling(Transform* sibling, bool notify)
{
    if (sibling == nullptr)
    {
        SetSiblingIndex(0, notify);
        return;
    }
    if (sibling->m_Father != m_Father || m_Father == nullptr)
        return;
    if (sibling->IsChildOf(this))
        return;
    const int32_t own = GetSiblingIndex();
    const int32_t target = sibling->GetSiblingIndex();
    SetSiblingIndex(static_cast<uint32_t>(target < own ? target + 1 : target), notify);
}

void Transform::RemoveFromParent(int mode)
{
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& siblings = parent->m_Children;
    if (!siblings.empty() && siblings.back() == this)
        siblings.pop_back();
    else
        EraseFirstChildEntry(siblings, this);

    if (mode != 1)
        return;
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr || hierarchy != parent->treeSlot.hierarchy)
        return;
    const int32_t first = treeSlot.index;
    const int32_t last = GetLastDescendantNode();
    const int32_t count = static_cast<int32_t>(hierarchy->subtreeSize[first]);
    hierarchy->UnlinkRun(first, last);
    hierarchy->PushRunToFreeList(first, last);
    hierarchy->AddToDescendantCounts(parent->treeSlot.index, -count);
    hierarchy->MarkChangedUpwards(parent->treeSlot.index, SiblingChildrenChangedSystems());
    QueueSiblingHierarchy(*hierarchy);
    DeliverSiblingChildrenChanged(*parent);
}

int32_t Transform::GetLastDescendantNode() const
{
    const Transform* node = this;
    while (!node->m_Children.empty())
        node = node->m_Children.back();
    return node->treeSlot.index;
}

Transform* Transform::GetRoot()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root;
}

bool Transform::IsChildOf(const Transform* other) const
{
    if (other == nullptr)
        return false;
    for (const Transform* node = this; node != nullptr; node = node->m_Father)
    {
        if (node == other)
            return true;
    }
    return false;
}

int32_t Transform::GetDepth() const
{
    int32_t depth = 0;
    for (const Transform* node = m_Father; node != nullptr; node = node->m_Father)
        ++depth;
    return depth;
}

RuntimeScene* Transform::GetRootScene() const
{
    if (sceneRootLink.IsLinked())
        return owningScene;
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root->owningScene;
}

bool Transform::IsSceneRootCandidate() const
{
    return m_Father == nullptr && !IsPersistent();
}

Transform* Transform::Find(const char* path, bool activeOnly)
{
    TransformFindDepthScope depth;
    if (g_TransformFindDepth > kMaxTransformFindDepth || path == nullptr)
        return nullptr;
    if (path[0] == '\0')
        return this;
    if (path[0] == '/')
        return FindTransformFromRoots(path);

    const size_t length = PathComponentLength(path);
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '/')
            return m_Father != nullptr ? m_Father->Find(path + 3, false) : nullptr;
        if (path[2] == '\0')
            return m_Father;
    }

    const bool last = path[length] == '\0';
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
            continue;
        if (activeOnly)
        {
            const GameObject* gameObject = child->GetGameObject();
            if (gameObject == nullptr || !gameObject->IsActive())
                continue;
        }
        const char* name = child->GetTransformName();
        if (strlen(name) != length || memcmp(name, path, length) != 0)
            continue;
        if (last)
            return child;
        if (Transform* found = child->Find(path + length + 1, false))
            return found;
    }
    return nullptr;
}

InlineString BuildTransformPathFromRoot(const Transform* transform, const Transform* stop)
{
    // Collected bottom-up, joined top-down.
    size_t depth = 0;
    for (const Transform* q = transform; q != nullptr && q != stop; q = q->GetParent())
        ++depth;
    InlineString path;
    for (size_t level = depth; level > 0; --level)
    {
        const Transform* q = transform;
        for (size_t step = 1; step < level; ++step)
            q = q->GetParent();
        AppendPathComponent(path, q->GetTransformName());
    }
    return path;
}

Transform* FindTransformFromRoots(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool rootOnly = path[0] == '/';
    const char* rest = rootOnly ? path + 1 : path;
    if (rest[0] == '\0')
        return nullptr;
    const ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    if (Transform* found = WalkActiveListForPath(lists->tagged, rest, rootOnly))
        return found;
    return WalkActiveListForPath(lists->untagged, rest, rootOnly);
}

Transform* MatchRootAndFind(const char* path, GameObject* gameObject, bool rootOnly)
{
    if (path == nullptr || gameObject == nullptr)
        return nullptr;
    const char* name = gameObject->GetName();
    const size_t length = strlen(name);
    if (strncmp(path, name, length) != 0 || (path[length] != '/' && path[length] != '\0'))
        return nullptr;
    Component* component = gameObject->GetTransformComponent();
    if (component == nullptr)
        return nullptr;
    Transform* transform = static_cast<Transform*>(component);
    if (rootOnly && transform->GetParent() != nullptr)
        return nullptr;
    const char* rest = path + length;
    if (*rest == '/')
        ++rest;
    if (*rest == '\0')
        return transform;
    return transform->Find(rest, true);
}
