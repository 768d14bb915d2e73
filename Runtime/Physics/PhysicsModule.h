#pragma once
// The 3D physics module's classes in the module's order, bases before the classes derived from
// them (the module's registration, Bindings/PhysicsModuleRegistration.h, adds them to the process's
// registry; programs that build a registry of their own add them themselves). Main thread,
// start-up only.

class TypeRegistry;

void RegisterPhysicsClasses(TypeRegistry& registry);
