#pragma once
// The immediate-mode GUI module: its registration with the three global callback lists (bindings,
// initialisation, cleanup), the interface object it publishes for the script behaviours, and the
// managed classes and methods of the engine assembly it calls by name. Main thread, start-up and
// shutdown; the hooks record follows every domain reload.

#include "Runtime/Mono/ScriptingAPI.h"

class GUIInterface;

// Once per process, from the player's module registrations; later calls change nothing.
void RegisterIMGUIModule();
// List 1: the GUI's native binding functions.
void RegisterIMGUIBindings();
// List 0: publishes the interface and creates the dispatcher with the eight display states.
void InitializeIMGUIModule();
// List 2: destroys the dispatcher and publishes null.
void ShutdownIMGUIModule();
// The module's own interface object (the one initialisation publishes).
GUIInterface& GetIMGUIModuleInterface();

// Looked up once per domain in the engine assembly, namespace "ZanthEngine"; an entry the assembly
// does not have stays null, and its caller then does without it.
struct IMGUIManagedHooks
{
    ScriptingMethodPtr makeMasterEventCurrent;
    ScriptingMethodPtr callWindowDelegate;
    ScriptingClassPtr skinClass;
    ScriptingClassPtr styleClass;
    ScriptingMethodPtr getGUITargetAttrValue;
    ScriptingMethodPtr endGUIFromException;
    ScriptingMethodPtr beginGUI;
    ScriptingMethodPtr endGUI;
    ScriptingClassPtr rectOffsetClass;
    ScriptingClassPtr sliderStateClass;
};
// Built on first use; released when the domain unloads and rebuilt on the next use.
const IMGUIManagedHooks& GetIMGUIManagedHooks();
