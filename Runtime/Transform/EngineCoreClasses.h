#pragma once
// The core class registration pass with the classes that live above the object model: the
// transform classes give their core rows factories and class callbacks through hooks, which must
// be in place before the pass runs. Engine start-up and every program that starts the object
// module call this instead of RegisterCoreClasses.

void RegisterEngineCoreClasses();
