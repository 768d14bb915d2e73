#pragma once
// The GUI module's interface object, stored in the module interface registry (`SetGUIInterface`,
// Runtime/Player/Hooks/ModuleInterfaces.h) when the module registers and cleared when it goes. Its
// operations hand out the module's managed classes, looked up in the current engine assembly;
// users ask `GetGUIInterface` each time and treat null as no GUI module.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

struct BehaviourListNode;
struct MonoBehaviourGUIState;

class GUIInterface
{
public:
    virtual ScriptingClassPtr GetRectOffsetClass() = 0;
    virtual ScriptingClassPtr GetGUIStyleStateClass() = 0;
    // The managed `GUIStyle`, whose fields script serialization turns into native styles.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;

    // The script behaviours' side of OnGUI. The listener list and the dispatcher that walks it and
    // calls each behaviour's GUI operation belong to the module's event processing, which this
    // player does not run yet: until it does, the module's object keeps no listeners, calls
    // nothing and gives every class the first display only.
    //
    // Invokes OnGUI (`method`, an instance method when `instanceMethod`) of the behaviour with that
    // instance id for the current event of `display`; true when the event was used.
    virtual int InvokeOnGUI(int display, MonoBehaviourGUIState* state, int layoutMode, int skinMode, ScriptingMethodPtr method,
                            bool instanceMethod, int32_t instanceID)
    {
        (void)display, (void)state, (void)layoutMode, (void)skinMode, (void)method, (void)instanceMethod, (void)instanceID;
        return 0;
    }
    // Links a behaviour's GUI node into the listener list (unlinked again as any behaviour node).
    virtual void AddGUIListener(BehaviourListNode& node) { (void)node; }
    // The displays a script class draws its GUI on, one bit each (1: the first display only).
    virtual int32_t GetGUITargetDisplayMask(ScriptingClassPtr scriptClass)
    {
        (void)scriptClass;
        return 1;
    }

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
