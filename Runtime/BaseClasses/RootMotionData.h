#pragma once
// The animator's root motion of one frame, delivered with "OnAnimatorMoveBuiltin" to the
// components that move the root (a rigid body, a character controller); the one that consumes it
// sets handled, so that the next leaves it alone. Plain floats: the record crosses libraries that
// share no vector type.

struct RootMotionData
{
    float deltaPosition[3];
    // The new absolute rotation (x, y, z, w).
    float targetRotation[4];
    // 1 keeps the body's own vertical motion under gravity, 0 takes it from the animation.
    float gravityWeight;
    bool handled;
};
