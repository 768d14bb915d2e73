#include "Runtime/ParticleSystem/SubModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <alloca.h>
#include <cmath>

SubModule::SubModule() : ParticleSystemModule(false)
{
    subEmitters.set_memory_label(kMemParticles);
    Reset();
}

SubModule::~SubModule() = default;

void SubModule::Reset()
{
    enabled = false;
    if (subEmitters.empty())
        subEmitters.push_back(SubEmitterData());
    else
        subEmitters.resize(1);
}

namespace SubModuleDetail
{
// The system an entry names: in memory, else loaded; anything that is not a particle system is none.
ParticleSystem* ResolveSubEmitter(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->GetClassRecord() == &g_ParticleSystemClassRecord
               ? static_cast<ParticleSystem*>(object)
               : nullptr;
}

// The entry of the index-th considered entry of the type (one that names an emitter), else null.
template<class List>
auto FindOfKind(List& list, int32_t type, int32_t index) -> decltype(&list[0])
{
    int32_t seen = 0;
    for (auto& entry : list)
    {
        if (entry.emitter.instanceID == 0 || entry.type != type)
            continue;
        if (seen++ == index)
            return &entry;
    }
    return nullptr;
}

// Type first, then instance id, both signed.
bool SubEmitterOrder(const SubEmitterData* a, const SubEmitterData* b)
{
    if (a->type != b->type)
        return a->type < b->type;
    return a->emitter.instanceID < b->emitter.instanceID;
}

// Bytes of entry references that still go on the stack.
constexpr size_t kStackReferenceBytes = 1996;
} // namespace SubModuleDetail

int32_t SubModule::GetSubEmittersCount() const
{
    if (subEmitters.size() != 1)
        return int32_t(subEmitters.size());
    return SubModuleDetail::ResolveSubEmitter(subEmitters[0].emitter.instanceID) != nullptr ? 1 : 0;
}

SubEmitterData& SubModule::AddSubEmitter(const ParticleSystem* child, int32_t type, int32_t properties)
{
    if (GetSubEmittersCount() == 0)
        subEmitters.clear();
    subEmitters.push_back(SubEmitterData{{child != nullptr ? child->GetInstanceID() : 0}, type, properties});
    return subEmitters.back();
}

int32_t SubModule::GetSubEmitterOfKind(int32_t type, int32_t index) const
{
    const SubEmitterData* entry = SubModuleDetail::FindOfKind(subEmitters, type, index);
    return entry != nullptr ? entry->emitter.instanceID : 0;
}

void SubModule::SetSubEmitterOfKind(int32_t type, int32_t index, int32_t instanceID)
{
    if (SubEmitterData* entry = SubModuleDetail::FindOfKind(subEmitters, type, index))
    {
        entry->emitter.instanceID = instanceID;
        return;
    }
    subEmitters.push_back(SubEmitterData{{instanceID}, type, 0});
}

int32_t SubModule::GetLiveSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t& birth,
                                      int32_t& collision, int32_t& death) const
{
    using namespace SubModuleDetail;
    birth = collision = death = 0;
    if (!enabled || subEmitters.empty())
        return 0;
    const size_t bytes = subEmitters.size() * sizeof(const SubEmitterData*);
    const bool onHeap = bytes > kStackReferenceBytes;
    const SubEmitterData** kept =
        onHeap ? static_cast<const SubEmitterData**>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(void*)))
               : static_cast<const SubEmitterData**>(alloca(bytes));
    size_t n = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        const ParticleSystem* system = ResolveSubEmitter(entry.emitter.instanceID);
        const GameObject* gameObject = system != nullptr ? system->GetGameObject() : nullptr;
        if (gameObject != nullptr && gameObject->IsActive())
            kept[n++] = &entry;
    }
    std::sort(kept, kept + n, SubEmitterOrder);
    int32_t c = 0;
    for (size_t k = 0; k < n; ++k)
    {
        if (k > 0 && kept[k]->type != kept[k - 1]->type)
        {
            if (kept[k - 1]->type == 0)
                birth = c;
            else if (kept[k - 1]->type == 1)
                collision = c - birth;
        }
        if (k > 0 && kept[k]->type == kept[k - 1]->type &&
            kept[k]->emitter.instanceID == kept[k - 1]->emitter.instanceID)
            continue;
        if (properties != nullptr)
            properties[c] = kept[k]->properties;
        systems[c] = ResolveSubEmitter(kept[k]->emitter.instanceID);
        ++c;
    }
    if (c > 0)
    {
        const int32_t last = kept[n - 1]->type;
        if (last == 0)
            birth = c;
        else if (last == 1)
            collision = c - birth;
        else
            death = c - birth - collision;
    }
    if (onHeap)
        ZANTH_FREE(kMemTempAlloc, kept);
    return c;
}
