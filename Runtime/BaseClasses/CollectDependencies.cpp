#include "Runtime/BaseClasses/CollectDependencies.h"

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/Object.h"

#include <algorithm>

namespace
{
Object* FindOrLoadRemapDependency(int32_t instanceID)
{
    if (const InstanceIDMap* objects = GetInstanceIDMap())
    {
        if (Object* object = objects->Find(instanceID))
            return object;
    }
    return ReadObjectByInstanceID(instanceID);
}

void WalkRemapDependencies(Object& object, RemapFunctor& functor)
{
    PPtrRemapper remapper(0, false);
    remapper.SetGenerateIDFunctor(&functor);
    object.SerializeRemap(remapper);
}

// Follows structural references only, walking each object the first time it is met.
class CollectDependenciesFunctor final : public RemapFunctor
{
public:
    explicit CollectDependenciesFunctor(InstanceIDSet& collected) : m_Collected(collected) {}

    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        if ((metaFlags & kMetaFlagStructuralReference) == 0 || instanceID == 0)
            return instanceID;
        Object* object = FindOrLoadRemapDependency(instanceID);
        if (object == nullptr)
            return instanceID;
        if (m_Collected.insert(instanceID).second)
            WalkRemapDependencies(*object, *this);
        return instanceID;
    }

private:
    InstanceIDSet& m_Collected;
};
} // namespace

void CollectDependencies(Object* object, InstanceIDSet& collected)
{
    if (object == nullptr)
        return;
    const int32_t instanceID = object->GetInstanceID();
    if (instanceID == 0)
        return;
    Object* found = FindOrLoadRemapDependency(instanceID);
    if (found == nullptr)
        return;
    if (!collected.insert(instanceID).second)
        return;
    CollectDependenciesFunctor functor(collected);
    WalkRemapDependencies(*found, functor);
}

void CollectDependenciesOfClass(Object* object, const ClassRecord* record, dynamic_array<Object*>& objects)
{
    if (object == nullptr || record == nullptr)
        return;
    InstanceIDSet collected(kMemTempAlloc);
    CollectDependencies(object, collected);

    dynamic_array<int32_t> ordered(kMemTempAlloc);
    ordered.reserve(collected.size());
    for (int32_t instanceID : collected)
        ordered.push_back(instanceID);
    std::sort(ordered.begin(), ordered.end());

    for (int32_t instanceID : ordered)
    {
        Object* dependency = FindOrLoadRemapDependency(instanceID);
        if (dependency != nullptr && dependency->IsDerivedFrom(*record))
            objects.push_back(dependency);
    }
}
