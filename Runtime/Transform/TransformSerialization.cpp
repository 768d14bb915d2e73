// The stored form of Transform: the local pose and the links to parent and children. Loading only
// fills the pose fields and the links; the hierarchy block is built from them by the after-load step.

#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <type_traits>

namespace
{
// One stored link: "PPtr<Transform>" with "m_FileID" and "m_PathID".
struct StoredTransformReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<Transform>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};

// A stored id names anything at all; only a transform may become a link.
Transform* ResolveTransformLink(int32_t instanceID, bool threaded)
{
    Object* object = Object::FindByInstanceID(instanceID, threaded);
    if (object == nullptr || !object->IsDerivedFrom(g_TransformClassRecord))
        return nullptr;
    return static_cast<Transform*>(object);
}

int32_t TransformLinkInstanceID(const Transform* transform)
{
    return transform != nullptr ? transform->GetInstanceID() : 0;
}

template<class TransferFunction>
bool ResolvesTransformLinksThreaded(const TransferFunction& transfer)
{
    return transfer.UsesFileReferences() && transfer.HasFlag(kTransferFlagThreadedLoad);
}
}

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // A transform in a hierarchy writes its live pose, and its fields hold it afterwards.
    if constexpr (TransferFunction::kIsWriting)
    {
        if (treeSlot.hierarchy != nullptr)
            PullPoseFromHierarchy();
    }
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");

    // A copy in memory leaves the links to the cloner.
    if (transfer.IsCopyInMemory())
        return;

    const uint32_t childrenFlags = kMetaFlagHidden | kMetaFlagStructuralReference;
    dynamic_array<StoredTransformReference> children(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
    {
        children.resize(m_Children.size());
        for (size_t i = 0; i < children.size() && i < m_Children.size(); ++i)
            children[i].instanceID = TransformLinkInstanceID(m_Children[i]);
    }
    bool childrenStored = true;
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        // The list is replaced only when it is stored; its count comes from the stored "Array".
        childrenStored = transfer.BeginField("m_Children", "vector", nullptr, true) != kSafeReadNotFound;
        if (childrenStored)
        {
            transfer.TransferSTLStyleArray(children, childrenFlags);
            transfer.EndField();
        }
    }
    else
        transfer.Transfer(children, "m_Children", childrenFlags);

    StoredTransformReference father;
    father.instanceID = TransformLinkInstanceID(m_Father);
    transfer.Transfer(father, "m_Father", kMetaFlagHidden);

    if constexpr (TransferFunction::kIsReading)
    {
        const bool threaded = ResolvesTransformLinksThreaded(transfer);
        if (childrenStored)
        {
            m_Children.resize(children.size());
            for (size_t i = 0; i < children.size() && i < m_Children.size(); ++i)
                m_Children[i] = ResolveTransformLink(children[i].instanceID, threaded);
        }
        bool fatherStored = true;
        if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
            fatherStored = transfer.DidReadLastField();
        if (fatherStored)
            m_Father = ResolveTransformLink(father.instanceID, threaded);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Transform);

void Transform::SerializeRemap(PPtrRemapper& transfer)
{
    RemapComponentGameObjectLink(transfer, m_GameObject);
    if (transfer.IsCopyInMemory())
        return;
    transfer.PushMetaFlags(kMetaFlagHidden | kMetaFlagStructuralReference);
    // The count is read on every step: the functor runs foreign code.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        int32_t instanceID = TransformLinkInstanceID(m_Children[i]);
        transfer.TransferReference(instanceID);
        if (transfer.IsWritingBack() && i < m_Children.size())
            m_Children[i] = ResolveTransformLink(instanceID, false);
    }
    transfer.PopMetaFlags();
    transfer.PushMetaFlags(kMetaFlagHidden);
    int32_t fatherID = TransformLinkInstanceID(m_Father);
    transfer.TransferReference(fatherID);
    if (transfer.IsWritingBack())
        m_Father = ResolveTransformLink(fatherID, false);
    transfer.PopMetaFlags();
}
