#pragma once
// The bounds of whatever a game object renders, from its first Renderer (in component order): in
// world space, in the space of the renderer's render transform, or as eight world-space corners.
// Used by the renderer bounds binding, LOD group set-up and components that size themselves to the
// visible mesh. They read the renderer's cached bounds, refreshing stale transform data first.
//
// Main thread.

struct AABB;
struct Vector3f;
class GameObject;

// The zero box when there is no renderer or its world box is empty.
AABB GetRendererWorldAABB(GameObject& gameObject);
bool TryGetRendererWorldAABB(GameObject& gameObject, AABB& out);
// The local box carried into the render transform's space; false with the zero box when there is no
// renderer or its local box is empty.
bool GetRendererLocalAABB(GameObject& gameObject, AABB& out);
// The world box carried through the world-to-local matrix of the renderer's render transform (its
// own transform, or the static-batch root): what a component sizes itself to. False with the zero
// box without a game object, without a renderer, or when the world box is empty.
bool GetRendererLocalBounds(GameObject* gameObject, AABB& out);
// A skinned renderer's world box corners, else the local box's corners through the render
// transform (an oriented box). False without a renderer (nothing written) or when the box used is
// empty (the corners are written).
bool GetRendererBoundsCorners(GameObject& gameObject, Vector3f corners[8]);
