#pragma once
// The lists through which the optional modules (physics, audio, particles, terrain, networking and
// the others) hook their initialisation, script-binding registration and cleanup into the engine.
// Created on first use by `GetGlobalCallbacks` and freed by the runtime cleanup table. Main thread.

#include "Runtime/Startup/CallbackList.h"

#include <cstdint>

struct GlobalCallbacks
{
    CallbackList<> moduleInitialize;                   // 0: engine initialisation without graphics
    CallbackList<> moduleRegisterBindings;             // 1: after the built-in binding tables
    CallbackList<> moduleCleanup;                      // 2: engine cleanup
    CallbackList<GlobalCallbacks*> modulesRegistered;  // 3: once, at the end of InitializeModulesOnce
    uint8_t modulesInitialized = 0;

    // Registers every module once, runs the runtime initialisation entries the modules added, then
    // walks list 3. Called by each site right before it walks its own list; later calls return.
    void InitializeModulesOnce();
};

// Created on the first call (label Manager, alignment 16).
GlobalCallbacks& GetGlobalCallbacks();

// Calls each module's registration function in the modules' fixed order. Each one registers its
// classes, then one function into lists 1, 0 and 2 (in that order).
void RegisterAllModules();

// The modules' registration functions, called by RegisterAllModules in the order they were added:
// the program that links the modules adds them before the scripting runtime starts. Adding one that
// is present, or null, does nothing; false when all 32 places are taken. One added after the
// modules were registered runs at once. Main thread.
typedef void (*ModuleRegistrationFunction)();
bool AddModuleRegistration(ModuleRegistrationFunction registration);
