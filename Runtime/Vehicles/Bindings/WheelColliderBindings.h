#pragma once
// The managed form of a wheel's ground contact as scripts receive it: the fifteen floats of the
// native record, then the managed wrapper of the touched collider.

#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"

struct ScriptingWheelHit
{
    float point[3];
    float normal[3];
    float forwardDir[3];
    float sidewaysDir[3];
    float force;
    float forwardSlip;
    float sidewaysSlip;
    ScriptingObjectPtr collider;
};
