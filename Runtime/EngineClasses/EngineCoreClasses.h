#pragma once
// The engine's class registration: the core class pass with the classes that live above the object
// model (the transforms, the project settings, the resource manager), whose factories and class
// callbacks reach their core rows through hooks that must be in place before the pass runs, and
// the shell services those classes call. Engine start-up, tools and every program that starts the
// object module with the engine's classes call this instead of RegisterCoreClasses.
//
// Main thread, start-up.

void RegisterEngineCoreClasses();
// The hooks alone, for callers that run the core pass themselves.
void InstallEngineCoreClassHooks();
