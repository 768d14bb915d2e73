#pragma once
// The GUI module's interface object, published with `SetGUIInterface`
// (Runtime/Modules/Hooks/ModuleInterfaces.h) when the module initialises and cleared when it shuts
// down. Script behaviours reach the module through it; callers ask `GetGUIInterface` each time and
// treat null as no GUI module. Main thread only.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

struct BehaviourListNode;
class ControlIDRegistry;

class GUIInterface
{
public:
    // Calls OnGUI (`method`) of the behaviour with that instance id for the current event of
    // `display`, inside the GUI's begin and end brackets; true when the event ended up used.
    virtual bool InvokeOnGUI(int display, ControlIDRegistry* registry, int layoutMode, int skinMode, ScriptingMethodPtr method,
                             int32_t instanceID) = 0;
    // Appends a behaviour's GUI node to the dispatcher's listeners (unlinked again as any behaviour
    // node).
    virtual void RegisterOnGUIListener(BehaviourListNode& node) = 0;
    // The managed `GUIStyle`, whose fields script serialization turns into native styles; null
    // while the engine assembly has none.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;
    // The developer console does not exist in the player: these do nothing and answer false.
    virtual void ClearDeveloperConsole() = 0;
    virtual void SetDeveloperConsoleVisible(bool visible) = 0;
    virtual bool GetDeveloperConsoleVisible() = 0;
    // The displays a script class draws its GUI on, one bit each (1: the first display only).
    virtual int32_t GetGUITargetDisplayMask(ScriptingClassPtr scriptClass) = 0;

protected:
    ~GUIInterface() = default;
};

// The natives of the `RectOffset`, `GUIStyleState` and `GUIStyle` Init and Cleanup bindings
// (Runtime/Mono/GUIBindingFunctions.h), installed by the GUI module when it registers.
void InstallIMGUIBindingFunctions();
// The natives of "ZanthEngine.GUIStyle::Init" and "::Cleanup": a default native style whose address
// goes into the object's first field, and its release.
void GUIStyleInitBinding(ScriptingObjectPtr self);
void GUIStyleCleanupBinding(ScriptingObjectPtr self);
