#pragma once
// The 3D physics module's registration: its classes in the module's order (today the
// PhysicsManager, class 55, whose class initialisation makes the kit objects and whose clean-up
// releases them), then its binding entry in the global list of binding registrations, its loop
// hooks and its module interface. The player adds it with AddModuleRegistration. Main thread,
// start-up only.

// Once per process; later calls do nothing.
void RegisterPhysicsModuleClasses();
// Installs the natives of the module's binding area into the bridge, which registers them at once.
void RegisterPhysicsBindings();
