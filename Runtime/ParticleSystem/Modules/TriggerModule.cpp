#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

TriggerModule::TriggerModule() : ParticleSystemModule(false)
{
    Reset();
}

TriggerModule::~TriggerModule() = default;

void TriggerModule::Reset()
{
    enabled = false;
    collisionShape0.instanceID = 0;
    collisionShape1.instanceID = 0;
    collisionShape2.instanceID = 0;
    collisionShape3.instanceID = 0;
    collisionShape4.instanceID = 0;
    collisionShape5.instanceID = 0;
    inside = 0;
    outside = 0;
    enter = 0;
    exit = 0;
    radiusScale = 0.0f;
}

void TriggerModule::CheckConsistency()
{
    // Nothing to repair until the module's own rules land.
}
