#include "Runtime/Serialize/Persistent/ObjectReferences.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
class ReferencesFunctor final : public RemapFunctor
{
public:
    explicit ReferencesFunctor(InstanceIDSet& set) : m_Set(set), m_Pending(kMemTempAlloc) {}

    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        (void)metaFlags;
        Meet(instanceID);
        return instanceID;
    }

    void Collect(Object& object)
    {
        Meet(object.GetInstanceID());
        while (!m_Pending.empty())
        {
            Object* next = m_Pending.back();
            m_Pending.pop_back();
            PPtrRemapper walk(0, false);
            walk.SetGenerateIDFunctor(this);
            next->SerializeRemap(walk);
        }
    }

private:
    void Meet(int32_t instanceID)
    {
        Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
        if (object == nullptr || !m_Set.insert(instanceID).second)
            return;
        m_Pending.push_back(object);
    }

    InstanceIDSet& m_Set;
    // Objects met and not walked yet; nothing is destroyed while the walk runs.
    dynamic_array<Object*> m_Pending;
};
} // namespace

void CollectObjectAndReferences(Object& object, InstanceIDSet& set)
{
    ReferencesFunctor references(set);
    references.Collect(object);
}
