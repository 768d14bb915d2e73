#include "Runtime/Mono/GUIBindingFunctions.h"

namespace
{
constinit GUIBindingFunctions g_GUIBindingFunctions = {};

void Forward(void (*operation)(ScriptingObjectPtr), ScriptingObjectPtr self)
{
    if (operation != nullptr)
        operation(self);
}
} // namespace

GUIBindingFunctions& GetGUIBindingFunctions()
{
    return g_GUIBindingFunctions;
}

void RectOffset_CUSTOM_Init(ScriptingObject* self)
{
    Forward(g_GUIBindingFunctions.rectOffsetInit, self);
}

void RectOffset_CUSTOM_Cleanup(ScriptingObject* self)
{
    Forward(g_GUIBindingFunctions.rectOffsetCleanup, self);
}

void GUIStyleState_CUSTOM_Init(ScriptingObject* self)
{
    Forward(g_GUIBindingFunctions.styleStateInit, self);
}

void GUIStyleState_CUSTOM_Cleanup(ScriptingObject* self)
{
    Forward(g_GUIBindingFunctions.styleStateCleanup, self);
}

void GUIStyle_CUSTOM_Init(ScriptingObject* self)
{
    Forward(g_GUIBindingFunctions.styleInit, self);
}

void GUIStyle_CUSTOM_Cleanup(ScriptingObject* self)
{
    Forward(g_GUIBindingFunctions.styleCleanup, self);
}
