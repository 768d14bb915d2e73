#pragma once
// Test support for the unused-asset pass and the marking: an asset and a component whose only
// stored data are references to other objects (visited by their remapping routine, as a class's
// transfer would), with a count of how often their references were followed.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <initializer_list>
#include <vector>

namespace UnusedAssetsTestSupport
{
enum : int32_t
{
    kLinkedAssetClassID = 90301,
    kLinkedComponentClassID = 90302,
};

inline ClassRecord g_LinkedAssetClassRecord = {};
inline ClassRecord g_LinkedComponentClassRecord = {};
// When set, every asset whose references are followed appends its id.
inline std::vector<int32_t>* g_FollowOrder = nullptr;

class LinkedAsset;
// When set, runs before each link is offered (with the link's position) and once after the last,
// as a class whose walk also marks some objects directly would.
inline void (*g_BeforeLink)(LinkedAsset& asset, size_t position) = nullptr;

class LinkedAsset : public NamedObject
{
public:
    LinkedAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), links(kMemTest) {}
    const ClassRecord* GetClassRecord() const override { return &g_LinkedAssetClassRecord; }
    void SerializeRemap(PPtrRemapper& transfer) override
    {
        ++followCount;
        if (g_FollowOrder != nullptr)
            g_FollowOrder->push_back(GetInstanceID());
        for (size_t i = 0; i < links.size(); ++i)
        {
            if (g_BeforeLink != nullptr)
                g_BeforeLink(*this, i);
            transfer.TransferReference(links[i]);
        }
        if (g_BeforeLink != nullptr)
            g_BeforeLink(*this, links.size());
    }

    dynamic_array<int32_t> links;
    int followCount = 0;
};

class LinkedComponent : public Component
{
public:
    LinkedComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), links(kMemTest) {}
    const ClassRecord* GetClassRecord() const override { return &g_LinkedComponentClassRecord; }
    void SerializeRemap(PPtrRemapper& transfer) override
    {
        Component::SerializeRemap(transfer);
        for (int32_t& link : links)
            transfer.TransferReference(link);
    }

    dynamic_array<int32_t> links;
};

inline void RegisterUnusedAssetsTestClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, &ObjectFactory<LinkedAsset>, "LinkedAsset", "",
                                              kLinkedAssetClassID, 48, kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_LinkedAssetClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<LinkedComponent>,
                                              "LinkedComponent", "", kLinkedComponentClassID, 48,
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_LinkedComponentClassRecord, nullptr, nullptr, nullptr});
}
inline void AddUnusedAssetsTestClasses()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterUnusedAssetsTestClasses);
}

// A run-time asset (registered, not persistent) referencing the given ids.
inline LinkedAsset* NewLinkedAsset(std::initializer_list<int32_t> links = {}, uint32_t hideFlags = 0)
{
    LinkedAsset* asset = static_cast<LinkedAsset*>(
        Object::CreateByFactory(&g_LinkedAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    for (int32_t link : links)
        asset->links.push_back(link);
    asset->SetHideFlags(hideFlags);
    return asset;
}

// Whether the object table still holds the id.
inline bool IsRegistered(int32_t instanceID)
{
    return GetInstanceIDMap()->Find(instanceID) != nullptr;
}

// Destroys whichever of the ids are still registered.
inline void DestroyRemaining(std::initializer_list<int32_t> instanceIDs)
{
    for (int32_t instanceID : instanceIDs)
    {
        if (Object* object = GetInstanceIDMap()->Find(instanceID))
            DestroyObjectNow(object);
    }
}

// A pass unloads every unreferenced object of the process, also those the test environment keeps
// for later tests; while this lives they carry hide flag 32 (kept as roots), and afterwards the flag
// is taken off again from those that did not have it.
class KeepExistingObjects
{
public:
    KeepExistingObjects()
    {
        GetInstanceIDMap()->ForEach([this](int32_t instanceID, Object* object) {
            if (object != nullptr && (object->GetHideFlags() & 32u) == 0)
            {
                object->SetHideFlags(object->GetHideFlags() | 32u);
                m_Marked.push_back(instanceID);
            }
        });
    }
    ~KeepExistingObjects()
    {
        for (int32_t instanceID : m_Marked)
        {
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                object->SetHideFlags(object->GetHideFlags() & ~32u);
        }
    }
    KeepExistingObjects(const KeepExistingObjects&) = delete;
    KeepExistingObjects& operator=(const KeepExistingObjects&) = delete;

private:
    std::vector<int32_t> m_Marked;
};
} // namespace UnusedAssetsTestSupport
