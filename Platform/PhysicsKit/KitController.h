#pragma once
// The description of a kit capsule controller: an upright capsule moved by displacement. The
// controller manager makes a controller only from a description that passes IsValid, so a caller
// can tell a refused description from a manager that had no room for one.

#include "Runtime/Math/Vector3.h"

#include <cstdint>

namespace PhysicsKit
{
class KitMaterial;

enum KitControllerShapeType : int32_t
{
    kControllerShapeBox = 0,
    kControllerShapeCapsule = 1,
};

enum KitNonWalkableMode : int32_t
{
    kNonWalkablePreventClimbing = 0,
    kNonWalkablePreventClimbingAndForceSliding = 1,
};

enum KitCapsuleClimbingMode : int32_t
{
    kClimbingEasy = 0,
    kClimbingConstrained = 1,
};

struct KitCapsuleControllerDesc
{
    KitControllerShapeType type = kControllerShapeCapsule;
    // Double precision so that a character far from the origin keeps its place between moves.
    double position[3] = {0.0, 0.0, 0.0};
    Vector3f upDirection = Vector3f(0.0f, 1.0f, 0.0f);
    // Cosine of the steepest walkable slope; 0 walks every slope.
    float slopeLimit = 0.707f;
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    // The gap kept between the capsule and what it touches.
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    void* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    KitNonWalkableMode nonWalkableMode = kNonWalkablePreventClimbing;
    bool registerDeletionListener = true;
    KitMaterial* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f;
    // The cylinder part only, without the caps.
    float height = 0.0f;
    KitCapsuleClimbingMode climbingMode = kClimbingEasy;

    // Every comparison is written so that a NaN fails it.
    bool isValid() const;
};
} // namespace PhysicsKit
