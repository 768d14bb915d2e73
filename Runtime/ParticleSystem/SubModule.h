#pragma once
// SubModule: the sub-emitters of a particle system, other systems that emit on behalf of its
// particles while they live (birth), when they collide (collision) or when they die (death). The
// module keeps the stored list (instance ids, never reordered) and collects the live ones for the
// particle core each frame; the birth pass runs in the update job (SubEmitterSpawning.cpp), the
// other two kinds are queued by the collision module and the core's removal.
//
// Main thread, except UpdateBirthEmission. Writers wait for the system's jobs first.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

#include <type_traits>

class ParticleSystem;
struct ParticleStreams;

// One sub-emitter: the system started, when (0 birth, 1 collision, 2 death) and the inherit flags
// (bit 0 colour, bit 1 size, bit 2 rotation).
enum SubEmitterKind : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

struct SubEmitterData
{
    ParticleObjectReference<kParticleRefParticleSystem> emitter;
    // A SubEmitterKind; other values are kept as stored.
    int32_t type = 0;
    int32_t properties = 0;

    static const char* GetTypeName() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
};

static_assert(sizeof(SubEmitterData) == 12, "three words: an instance id, no pointer");

// The stored entry is at least a reference (file id and path id) and two integers, which bounds a
// stored count by the bytes that remain.
template<>
struct SerializeTraits<SubEmitterData>
{
    static const char* GetTypeName() { return SubEmitterData::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = SerializeTraits<ParticleObjectReference<kParticleRefParticleSystem>>::kMinimumStoredSize + 8;

    template<class TransferFunction>
    static void Transfer(SubEmitterData& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule();
    ~SubModule() override;
    static const char* GetTypeName() { return "SubModule"; }

    static constexpr int kStoredVersion = 2;

    // Disabled, with exactly one entry: the first one kept, or a placeholder {0, 0, 0} for an empty
    // list.
    void Reset();
    // The entries, except 0 for a list whose only entry names no emitter or one that does not
    // resolve. Sizes the arrays GetLiveSubEmitters fills.
    int32_t GetSubEmittersCount() const;
    // Appends {child's instance id (0 for none), type, properties}, dropping a placeholder first.
    SubEmitterData& AddSubEmitter(const ParticleSystem* child, int32_t type, int32_t properties);
    // The emitter of the index-th entry of the type that names one; 0 when there are fewer.
    int32_t GetSubEmitterOfKind(int32_t type, int32_t index) const;
    // Sets the emitter of that entry, or appends {instanceID, type, 0} when there is none.
    void SetSubEmitterOfKind(int32_t type, int32_t index, int32_t instanceID);
    // The sub-emitters that take part in this frame: entries whose emitter resolves to a system on
    // an active game object, without repeats of one emitter and type, birth ones first, then
    // collision, then death, each group by ascending instance id. systems (and properties, when
    // given) receive them; the three counts their groups. Returns how many were written; nothing
    // while the module is disabled.
    int32_t GetLiveSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t& birth, int32_t& collision,
                               int32_t& death) const;

    // Inside the update: every particle of [first, end) whose age, less a birth sub-emitter's start
    // delay, lies within that sub-emitter's duration queues what the sub-emitter emits over the
    // particle's step (lane k of each group of four stepping dt[k]). The first two birth
    // sub-emitters carry their fractions in the particle's accumulators; later ones estimate them
    // from the particle's age each step.
    void UpdateBirthEmission(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
                             uint32_t first, uint32_t end, const float dt[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SubEmitterData> subEmitters;
};

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredVersion);
    TransferEnabled(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Before version 2 there were two fixed fields of each kind, and nothing was inherited.
        if (transfer.IsStoredVersionAtMost(1))
        {
            static const char* const kOldFields[3][2] = {{"subEmitterBirth", "subEmitterBirth1"},
                                                         {"subEmitterCollision", "subEmitterCollision1"},
                                                         {"subEmitterDeath", "subEmitterDeath1"}};
            subEmitters.clear();
            for (int32_t kind = 0; kind < 3; ++kind)
            {
                for (const char* name : kOldFields[kind])
                {
                    ParticleObjectReference<kParticleRefParticleSystem> emitter;
                    transfer.Transfer(emitter, name);
                    if (emitter.instanceID != 0)
                        subEmitters.push_back(SubEmitterData{emitter, kind, 0});
                }
            }
            if (subEmitters.empty())
                subEmitters.push_back(SubEmitterData());
        }
    }
}
