// The natives of area 67 for the character controller: the two moves, the move's state and the
// capsule's settings. A null or destroyed controller never reaches them (the registered entries
// raise first); the values go to the component as given, its setters clamp and explain.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/CharacterController.h"

#include <cstdint>

bool CharacterController_CUSTOM_INTERNAL_CALL_SimpleMove(CharacterController& self, const Vector3f* speed)
{
    return self.SimpleMove(*speed);
}

uint32_t CharacterController_CUSTOM_INTERNAL_CALL_Move(CharacterController& self, const Vector3f* motion)
{
    return static_cast<uint32_t>(self.Move(*motion));
}

bool CharacterController_Get_Custom_PropIsGrounded(CharacterController& self)
{
    return self.IsGrounded();
}

void CharacterController_CUSTOM_INTERNAL_get_velocity(CharacterController& self, Vector3f* value)
{
    *value = self.GetVelocity();
}

uint32_t CharacterController_Get_Custom_PropCollisionFlags(CharacterController& self)
{
    return static_cast<uint32_t>(self.GetCollisionFlags());
}

float CharacterController_Get_Custom_PropRadius(CharacterController& self)
{
    return self.GetRadius();
}

void CharacterController_Set_Custom_PropRadius(CharacterController& self, float value)
{
    self.SetRadius(value);
}

float CharacterController_Get_Custom_PropHeight(CharacterController& self)
{
    return self.GetHeight();
}

void CharacterController_Set_Custom_PropHeight(CharacterController& self, float value)
{
    self.SetHeight(value);
}

void CharacterController_CUSTOM_INTERNAL_get_center(CharacterController& self, Vector3f* value)
{
    *value = self.GetCenter();
}

void CharacterController_CUSTOM_INTERNAL_set_center(CharacterController& self, const Vector3f* value)
{
    self.SetCenter(*value);
}

float CharacterController_Get_Custom_PropSlopeLimit(CharacterController& self)
{
    return self.GetSlopeLimit();
}

void CharacterController_Set_Custom_PropSlopeLimit(CharacterController& self, float value)
{
    self.SetSlopeLimit(value);
}

float CharacterController_Get_Custom_PropStepOffset(CharacterController& self)
{
    return self.GetStepOffset();
}

void CharacterController_Set_Custom_PropStepOffset(CharacterController& self, float value)
{
    self.SetStepOffset(value);
}

float CharacterController_Get_Custom_PropSkinWidth(CharacterController& self)
{
    return self.GetSkinWidth();
}

void CharacterController_Set_Custom_PropSkinWidth(CharacterController& self, float value)
{
    self.SetSkinWidth(value);
}

bool CharacterController_Get_Custom_PropDetectCollisions(CharacterController& self)
{
    return self.GetDetectCollisions();
}

void CharacterController_Set_Custom_PropDetectCollisions(CharacterController& self, uint8_t value)
{
    self.SetDetectCollisions(value != 0);
}

bool CharacterController_Get_Custom_PropEnableOverlapRecovery(CharacterController& self)
{
    return self.GetEnableOverlapRecovery();
}

void CharacterController_Set_Custom_PropEnableOverlapRecovery(CharacterController& self, uint8_t value)
{
    self.SetEnableOverlapRecovery(value != 0);
}
