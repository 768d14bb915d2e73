#pragma once
// The GUI module's interface object, stored in the module interface registry (`SetGUIInterface`,
// Runtime/Player/Hooks/ModuleInterfaces.h) when the module registers and cleared when it goes. Its
// operations hand out the module's managed classes, looked up in the current engine assembly;
// users ask `GetGUIInterface` each time and treat null as no GUI module.

#include "Runtime/Mono/ScriptingAPI.h"

class GUIInterface
{
public:
    virtual ScriptingClassPtr GetRectOffsetClass() = 0;
    virtual ScriptingClassPtr GetGUIStyleStateClass() = 0;
    // The managed `GUIStyle`, whose fields script serialization turns into native styles.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;

protected:
    // Never deleted through the interface: the module's object lives as long as the process.
    ~GUIInterface() = default;
};

// Registers the GUI module: the operations of its script bindings are installed and its interface
// is stored in the registry (both cleared again by the module cleanup list). Once per process;
// later calls change nothing.
void RegisterIMGUIModule();
// The operations of the `RectOffset`, `GUIStyleState` and `GUIStyle` bindings (Init, Cleanup), as
// the module registration installs them (Runtime/Mono/GUIBindingFunctions.h).
void InstallIMGUIBindingFunctions();
// The natives of "ZanthEngine.GUIStyle::Init" and "::Cleanup": a default native style whose address
// goes into the object's first field, and its release.
void GUIStyleInitBinding(ScriptingObjectPtr self);
void GUIStyleCleanupBinding(ScriptingObjectPtr self);
// The module's own interface object (the one the registration stores).
GUIInterface& GetIMGUIModuleInterface();
