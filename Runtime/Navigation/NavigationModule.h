#pragma once
// The navigation module's one registration step: its classes, and one function each in the
// binding-registration, engine-initialise and engine-cleanup lists.

class TypeRegistry;

void RegisterNavigationModule();
void RegisterNavigationClasses(TypeRegistry& registry);
// Both do nothing: NavMeshSettings' class initialisation makes the runtime.
void InitializeNavigationModule();
void CleanupNavigationModule();
// The module has no binding area yet.
void RegisterNavigationBindings();
