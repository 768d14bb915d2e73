#pragma once
// The terrain physics module: the TerrainCollider class, its binding area (75), and the published
// TerrainPhysicsInterface through which the terrain module gives new terrain game objects their
// collider. While the interface exists the heightmaps rebuild their colliders through it.
//
// Main thread.

class TypeRegistry;

// The player's registration, once per process: the class, then the binding, initialisation and
// clean-up callbacks.
void RegisterTerrainPhysicsModule();
// The TerrainCollider class alone (after the physics and terrain classes), for programs with a
// registry of their own.
void RegisterTerrainPhysicsClasses(TypeRegistry& registry);
void RegisterTerrainColliderBindings();
// Publishes the interface (label TerrainPhysics) and installs the heightmaps' collider rebuild;
// the clean-up withdraws both.
void InitializeTerrainPhysicsModule();
void CleanupTerrainPhysicsModule();
