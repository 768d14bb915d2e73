#pragma once
// Ready-made shapes that scripts create at run time (GameObject.CreatePrimitive): an ordinary game
// object with a mesh filter holding one of the built-in meshes, a collider fitted to it and a mesh
// renderer with the built-in "Standard" material in slot 0.
//
// Main thread only.

class GameObject;

// The managed PrimitiveType values.
enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

// The new game object named after its kind ("Sphere", "Capsule", ...); null for a value outside 0..5.
GameObject* CreatePrimitive(int type);
// The same under the given name; null for a value outside 0..5, before anything is created.
GameObject* CreatePrimitiveNamed(const char* name, int type);
