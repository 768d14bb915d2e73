#pragma once
// SubModule: the sub-emitters started at birth, collision and death of particles.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled"; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystem;
struct ParticleStreams;

// One sub-emitter: the system started, when (0 birth, 1 collision, 2 death) and the inherit flags
// (bit 0 colour, bit 1 size, bit 2 rotation).
struct SubEmitterData
{
    ParticleObjectReference<kParticleRefParticleSystem> emitter;
    int32_t type;
    int32_t properties;

    static const char* GetTypeName() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule();
    ~SubModule() override;
    static const char* GetTypeName() { return "SubModule"; }

    // The defaults.
    void Reset();
    // The entries, except 0 for a list whose only entry names no emitter or one that does not
    // resolve. Sizes the arrays GetLiveSubEmitters fills.
    int32_t GetSubEmittersCount() const;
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
    TransferEnabled(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
}
