#include "Runtime/BaseClasses/CollectDependencies.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Serialize/StdSerializeTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

// A named namespace: the fixture below holds these types, and in the unity build members of an
// anonymous namespace's types would give it internal linkage.
namespace CollectDependenciesTestTypes
{
struct RemapTestReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
    bool operator<(const RemapTestReference& other) const { return instanceID < other.instanceID; }
};

// Stands in for game objects, components and assets: it answers the record it is given, and its
// fields are a structural list (as a game object's component list), a structural back link (as a
// component's game object) and a plain asset reference (as a material).
class RemapProbe : public Object
{
public:
    RemapProbe(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return m_Record; }
    void SerializeRemap(PPtrRemapper& transfer) override
    {
        ++walkCount;
        Transfer(transfer);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Children, "m_Children", kMetaFlagHidden | kMetaFlagStructuralReference);
        transfer.Transfer(m_Owner, "m_Owner", kMetaFlagHidden | kMetaFlagStructuralReference);
        transfer.Transfer(m_Asset, "m_Asset");
    }

    const ClassRecord* m_Record = &g_ObjectClassRecord;
    std::vector<RemapTestReference> m_Children;
    RemapTestReference m_Owner;
    RemapTestReference m_Asset;
    int walkCount = 0;
};

RemapProbe* NewRemapProbe(const ClassRecord& record)
{
    void* storage = NewWithLabel(sizeof(RemapProbe), kMemBaseObject, 16, __FILE__, __LINE__);
    RemapProbe* probe = new (storage) RemapProbe(kMemBaseObject, kCreateAndRegister);
    probe->m_Record = &record;
    Object::AssignInstanceID(probe);
    return probe;
}

RemapTestReference RemapReferenceTo(const Object* object)
{
    RemapTestReference reference;
    reference.instanceID = object != nullptr ? object->GetInstanceID() : 0;
    return reference;
}

std::vector<int32_t> RemapSortedIDs(const InstanceIDSet& set)
{
    std::vector<int32_t> ids;
    for (int32_t instanceID : set)
        ids.push_back(instanceID);
    std::sort(ids.begin(), ids.end());
    return ids;
}
} // namespace CollectDependenciesTestTypes

using namespace CollectDependenciesTestTypes;

class CollectDependenciesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gameObject = NewRemapProbe(g_GameObjectClassRecord);
        transform = NewRemapProbe(g_ComponentClassRecord);
        renderer = NewRemapProbe(g_ComponentClassRecord);
        child = NewRemapProbe(g_GameObjectClassRecord);
        childComponent = NewRemapProbe(g_ComponentClassRecord);
        material = NewRemapProbe(g_NamedObjectClassRecord);
        texture = NewRemapProbe(g_NamedObjectClassRecord);

        gameObject->m_Children = {RemapReferenceTo(transform), RemapReferenceTo(renderer), RemapTestReference()};
        transform->m_Owner = RemapReferenceTo(gameObject);
        transform->m_Children = {RemapReferenceTo(child)};
        renderer->m_Owner = RemapReferenceTo(gameObject);
        renderer->m_Asset = RemapReferenceTo(material);
        child->m_Children = {RemapReferenceTo(childComponent)};
        childComponent->m_Owner = RemapReferenceTo(child);
        // An asset's own structural link is never reached, since nothing structural leads to it.
        material->m_Children = {RemapReferenceTo(texture)};
    }
    void TearDown() override
    {
        for (Object* object : {static_cast<Object*>(gameObject), static_cast<Object*>(transform),
                               static_cast<Object*>(renderer), static_cast<Object*>(child),
                               static_cast<Object*>(childComponent), static_cast<Object*>(material),
                               static_cast<Object*>(texture)})
            DestroyObjectNow(object);
    }

    RemapProbe* gameObject = nullptr;
    RemapProbe* transform = nullptr;
    RemapProbe* renderer = nullptr;
    RemapProbe* child = nullptr;
    RemapProbe* childComponent = nullptr;
    RemapProbe* material = nullptr;
    RemapProbe* texture = nullptr;
};

TEST_F(CollectDependenciesTest, GathersTheHierarchyWithoutTheAssetsItUses)
{
    InstanceIDSet collected;
    CollectDependencies(gameObject, collected);

    std::vector<int32_t> expected = {gameObject->GetInstanceID(), transform->GetInstanceID(),
                                     renderer->GetInstanceID(), child->GetInstanceID(),
                                     childComponent->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, RemapSortedIDs(collected));
    // The cycles game object -> component -> game object are walked once per object.
    for (RemapProbe* probe : {gameObject, transform, renderer, child, childComponent})
        EXPECT_EQ(1, probe->walkCount);
    EXPECT_EQ(0, material->walkCount);
    EXPECT_EQ(0, texture->walkCount);
}

TEST_F(CollectDependenciesTest, StartingFromAComponentReachesItsWholeGameObject)
{
    InstanceIDSet collected;
    CollectDependencies(childComponent, collected);

    std::vector<int32_t> expected = {child->GetInstanceID(), childComponent->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, RemapSortedIDs(collected));
}

TEST_F(CollectDependenciesTest, AlreadyCollectedObjectIsNotWalkedAgain)
{
    InstanceIDSet collected;
    ASSERT_TRUE(collected.insert(gameObject->GetInstanceID()).second);
    CollectDependencies(gameObject, collected);
    EXPECT_EQ(1u, collected.size());
    EXPECT_EQ(0, gameObject->walkCount);
}

TEST_F(CollectDependenciesTest, ReferencesToMissingObjectsAreSkipped)
{
    // A destroyed object's id and a positive id no file provides.
    RemapProbe* gone = NewRemapProbe(g_ComponentClassRecord);
    const int32_t goneID = gone->GetInstanceID();
    DestroyObjectNow(gone);
    RemapTestReference missing;
    missing.instanceID = goneID;
    RemapTestReference neverStored;
    neverStored.instanceID = 987654;
    child->m_Children.push_back(missing);
    child->m_Children.push_back(neverStored);

    InstanceIDSet collected;
    CollectDependencies(child, collected);
    std::vector<int32_t> expected = {child->GetInstanceID(), childComponent->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, RemapSortedIDs(collected));

    InstanceIDSet none;
    CollectDependencies(nullptr, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(CollectDependenciesTest, OfClassAppendsMatchingObjectsInAscendingIdOrder)
{
    dynamic_array<Object*> components(kMemTempAlloc);
    components.push_back(texture);
    CollectDependenciesOfClass(gameObject, &g_ComponentClassRecord, components);

    std::vector<Object*> expected = {transform, renderer, childComponent};
    std::sort(expected.begin(), expected.end(),
              [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    expected.insert(expected.begin(), texture);
    EXPECT_EQ(expected, std::vector<Object*>(components.begin(), components.end()));

    dynamic_array<Object*> assets(kMemTempAlloc);
    CollectDependenciesOfClass(gameObject, &g_NamedObjectClassRecord, assets);
    EXPECT_TRUE(assets.empty());
    CollectDependenciesOfClass(gameObject, nullptr, assets);
    CollectDependenciesOfClass(nullptr, &g_ObjectClassRecord, assets);
    EXPECT_TRUE(assets.empty());
}
