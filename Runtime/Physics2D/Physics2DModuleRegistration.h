#pragma once
// The 2D physics module's registration: its classes in the module's order (Physics2DSettings,
// whose class initialisation makes the module state, Rigidbody2D, PhysicsMaterial2D, Collider2D and
// the circle, capsule and box colliders), then three entries in the global callback lists: the
// bindings (list 1), the manager's creation (list 0) and its destruction (list 2). The player adds
// it with AddModuleRegistration. Main thread, start-up only.

class TypeRegistry;

// Once per process; later calls do nothing.
void RegisterPhysics2DModule();
// The binding entry: installs the natives of the module's binding area.
void RegisterPhysics2DBindings();
// The classes alone, for programs that build a registry of their own.
void RegisterPhysics2DClasses(TypeRegistry& registry);
