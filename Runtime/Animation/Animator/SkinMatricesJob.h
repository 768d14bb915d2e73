#pragma once
// What skinned meshes ask of an Animator through the animation module's binding interface: the
// skeleton node of each bone (only once the Animator's hierarchy is stripped, since until then the
// bones are real transforms), the fence of the Animator's pending work, and the job that turns the
// Animator's skinning pose into a mesh's bone matrices. The module publishes the interface and
// installs the job at start-up.

#include <cstdint>

class Animator;
class AnimationBindingInterface;
struct JobToken;

// False without a message while the hierarchy is present or no avatar constant is bound; true for
// no bones; otherwise MapBoneHashesToSkeleton's answer (its message names the avatar).
bool MapBonesToSkeleton(Animator& animator, const uint32_t* boneHashes, int32_t count, uint16_t* outIndices);
// The job of the skinned mesh renderer's BoneMatrixRequest: writes the bone matrices (identity,
// with "no animated pose. thread failure.", when the Animator has no pose), drops the request's mesh
// reference and frees the request. Any thread, after the Animator's fence.
void SkinMatricesJob(void* request);
// The module's interface object: kinds go to the binding registry, the Animator's questions here.
AnimationBindingInterface& GetAnimatorBindingInterface();
