#pragma once
// Built-in resources by managed type: the native side of the scripts' request for one of the
// engine's built-in resources by a managed type and a path, and the process-wide manager that holds
// the table of built-in resources.
//
// The manager is a plain structure, not an engine object. It is made by a runtime initialisation
// entry (order 0) and destroyed by its clean-up; its table stays empty until the engine's graphics
// start-up fills it, so until then every request finds nothing.
//
// Main thread only.

#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class Object;
struct ClassRecord;

struct BuiltinResourceManager
{
    // One built-in resource: its name (the path scripts ask for), its class and its object.
    struct Resource
    {
        std::string name;
        const ClassRecord* type;
        int32_t instanceID;
    };

    BuiltinResourceManager();

    // The resource of that class (or a class derived from it) under that path, or null.
    Object* GetResource(const ClassRecord* type, const char* path) const;
    // The request of scripts: null for no resource or one that is no instance of the requested
    // managed type; an empty path raises the managed argument exception "Invalid path".
    ScriptingObjectPtr GetResourceForManagedType(ScriptingObjectPtr managedType, const char* path) const;
    // Enters a resource into the table; used while the table is filled.
    void RegisterResource(const char* name, Object& resource);

    dynamic_array<Resource> m_Resources;
    std::string m_ResourceFilePath;
};

// Null before the runtime initialisation made the manager and after its clean-up.
BuiltinResourceManager* GetBuiltinResourceManager();
void CreateBuiltinResourceManager(void* userData);
void DestroyBuiltinResourceManager(void* userData);

// BuiltinResourceManager::GetResourceForManagedType on the global manager; null without one.
ScriptingObjectPtr GetBuiltinResourceForManagedType(ScriptingObjectPtr managedType, const char* path);
// The script binding: a null type raises the managed null-reference error "(null)".
ScriptingObjectPtr ScriptingGetBuiltinResource(ScriptingObjectPtr managedType, const char* path);
