#pragma once
// The skinning matrices of a mesh whose bones are nodes of an Animator's skeleton: from the pose's
// global node matrices, either as they are (the renderer's own bounds and baking ask for these) or
// relative to the mesh's root bone (its rotation and translation taken out, its scale kept) and,
// with bind poses, followed by each bone's bind pose. Every result has the bottom row (0, 0, 0, 1).
// Reads only its inputs and writes only its output: any thread, the skin-matrix job's core.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cstdint>

struct SkinMatricesInput
{
    // One global matrix per skeleton node (column-major, translation in the fourth column).
    const Matrix4x4f* pose;
    // The root node's global rotation.
    Quaternionf rootRotation;
    uint32_t rootIndex;
    // One skeleton node per bone.
    const uint16_t* boneIndices;
    int32_t boneCount;
    // One per bone, or null for none.
    const Matrix4x4f* bindPoses;
    // Set: the pose's matrices as they are.
    bool global;
};

void ComputeSkinMatrices(const SkinMatricesInput& input, Matrix4x4f* output);
// Every one of count matrices the identity: the answer when the Animator has no pose.
void SetSkinMatricesToIdentity(Matrix4x4f* output, int32_t count);
