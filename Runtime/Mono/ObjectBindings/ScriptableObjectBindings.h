#pragma once
// Hands the creation of scriptable objects (ObjectLifetime.h) to the bridge's ScriptableObject
// natives. The player calls it at start-up beside InstallObjectScriptingBindings; so do the tests
// of this library. Main thread.

void InstallScriptableObjectBindingFunctions();
