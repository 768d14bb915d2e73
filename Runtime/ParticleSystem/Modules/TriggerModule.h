#pragma once
// TriggerModule: every step the particles are tested against up to six 3D or 2D colliders, and for
// each of four situations (inside one, outside all, entering, exiting) a particle is ignored,
// killed, or listed in the storage's trigger list of that situation for the system's
// "OnParticleTrigger" message. The overlap tests are the physics modules'; this module prepares the
// particles in blocks of four and applies the results.
//
// Update runs in the system's update job, reading the instance-id table and game objects without
// loading anything. Setters wait for the system's jobs first.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleStreams;

// What happens to a particle in one of the four situations; other values act as ignore.
enum TriggerAction : int32_t
{
    kTriggerActionIgnore = 0,
    kTriggerActionKill = 1,
    kTriggerActionCallback = 2,
};

// The storage's trigger lists, in the order scripts name them.
enum TriggerEventList : int32_t
{
    kTriggerListInside = 0,
    kTriggerListOutside = 1,
    kTriggerListEnter = 2,
    kTriggerListExit = 3,
};

class TriggerModule : public ParticleSystemModule
{
public:
    TriggerModule();
    ~TriggerModule() override;
    static const char* GetTypeName() { return "TriggerModule"; }

    static constexpr int kMaxColliders = 6;

    // Inside kills, everything else ignores, radius scale 1; the collider references stay.
    void Reset();
    // A radius scale below 0.01 becomes 0.01; run after every transfer of the component.
    void CheckConsistency();

    ParticleObjectReference<kParticleRefComponent>& ColliderReference(int index);
    const ParticleObjectReference<kParticleRefComponent>& ColliderReference(int index) const;

    // Update job, after every step: the particles from first to the end tested against the
    // colliders as they moved over their lane's step, then the actions applied in a fixed order.
    // Inside and outside lists hold the last step's; enter and exit lists collect over the frame.
    void Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, const float dt[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    ParticleObjectReference<kParticleRefComponent> collisionShape0;
    ParticleObjectReference<kParticleRefComponent> collisionShape1;
    ParticleObjectReference<kParticleRefComponent> collisionShape2;
    ParticleObjectReference<kParticleRefComponent> collisionShape3;
    ParticleObjectReference<kParticleRefComponent> collisionShape4;
    ParticleObjectReference<kParticleRefComponent> collisionShape5;
    int32_t inside;
    int32_t outside;
    int32_t enter;
    int32_t exit;
    float radiusScale;
};

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(collisionShape0, "collisionShape0");
    transfer.Transfer(collisionShape1, "collisionShape1");
    transfer.Transfer(collisionShape2, "collisionShape2");
    transfer.Transfer(collisionShape3, "collisionShape3");
    transfer.Transfer(collisionShape4, "collisionShape4");
    transfer.Transfer(collisionShape5, "collisionShape5");
    transfer.Transfer(inside, "inside");
    transfer.Transfer(outside, "outside");
    transfer.Transfer(enter, "enter");
    transfer.Transfer(exit, "exit");
    transfer.Transfer(radiusScale, "radiusScale");
}
