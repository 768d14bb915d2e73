#include "Runtime/ParticleSystem/Modules/SubModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/ParticleStreams.h"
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
    subEmitters.clear();
}

namespace SubModuleDetail
{
// The system an entry names when it is loaded; nothing is read in for a reference.
ParticleSystem* ResolveSubEmitter(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->GetClassRecord() == &g_ParticleSystemClassRecord
               ? static_cast<ParticleSystem*>(object)
               : nullptr;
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

void SubModule::UpdateBirthEmission(ParticleSystemMainState& mainState, ParticleSystemState& state,
                                    ParticleStreams& streams, uint32_t first, uint32_t end, const float dt[4]) const
{
    if (first == end || state.birthCount <= 0)
        return;
    // Every parent particle starts from the same generator state within one call.
    uint32_t words[4];
    state.emissionState.random.GetState(words);
    const uint32_t seed = words[0];
    for (int32_t i = 0; i < state.birthCount; ++i)
    {
        SubEmitterTemplate& birth = state.birthTemplates[i];
        const float delay = birth.startDelay;
        const float duration = birth.duration;
        const bool stored = i < 2 && i < streams.accumulatorCount;
        const float rate = birth.emission.rateOverTime.scalar + birth.emission.rateOverDistance.scalar;
        for (uint32_t group = first; group < end; group += 4)
        {
            for (uint32_t lane = 0; lane < 4; ++lane)
            {
                const uint32_t p = group + lane;
                if (p >= end)
                    break;
                const float age = 0.01f * streams.agePercent[p] / streams.invStartLifetime[p];
                const float u = age - delay;
                if (!(u >= 0.0f && u < duration))
                    continue;
                EmissionState source;
                source.interval = 0.0f;
                if (stored)
                    source.accumulator = streams.emitAccumulator[i][p];
                else
                {
                    // The fraction a steady emitter would carry at this age; floor through the
                    // nearest whole number.
                    const float ru = rate * u;
                    float whole = std::nearbyint(ru);
                    if (whole > ru)
                        whole -= 1.0f;
                    source.accumulator = ru - whole;
                }
                source.random.SetSeed(seed);
                ParticleSystem::QueueSubEmitterEvent(&source, &birth, mainState, state, streams, 0, i, int32_t(p), u,
                                                     dt[lane], duration);
                if (stored)
                    streams.emitAccumulator[i][p] = source.accumulator;
            }
        }
    }
}
