#pragma once
// The records 2D physics hands to scripts: the Collision2D argument of a collision message, made
// afresh for every receiving method from the queued report, and query hits turned into what scripts
// read (the hit collider as its managed wrapper). Without the managed class a record cannot be made:
// the collision argument is null and no hit array is made.
//
// Main thread (the step's dispatch and the query bindings).

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

struct ContactReport2D;
struct RaycastHit2D;

// The report as the side its perspective flag names sees it: the other side's body and collider,
// the points, and the normal and relative velocity turned to point away from the receiver.
ScriptingObjectPtr BuildCollision2D(const ContactReport2D& report);
// The hit's native collider replaced by its managed wrapper (null stays null); the wrapper.
ScriptingObjectPtr RaycastHit2DToManaged(RaycastHit2D* hit);
// The hit into one managed RaycastHit2D (an array element or a script's own variable), its collider
// as the wrapper; false, writing nothing, without the managed class.
bool WriteRaycastHit2DToManaged(void* record, const RaycastHit2D& hit);
// A managed array of count hits (at least 1), each a copy of its record with the collider's
// wrapper; null without the managed RaycastHit2D class.
ScriptingArrayPtr ConvertRaycastHits2D(const RaycastHit2D* hits, int32_t count);
