#include "Runtime/Mono/GUIBindingFunctions.h"

#include <cstring>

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

void GUIElement_CUSTOM_INTERNAL_CALL_GetScreenRect(ScriptingObject* self, ScriptingObject* camera, float* result)
{
    if (g_GUIBindingFunctions.elementGetScreenRect != nullptr)
        g_GUIBindingFunctions.elementGetScreenRect(self, camera, result);
    else
        memset(result, 0, 4 * sizeof(float));
}

bool GUIElement_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObject* self, const float* screenPosition, ScriptingObject* camera)
{
    return g_GUIBindingFunctions.elementHitTest != nullptr && g_GUIBindingFunctions.elementHitTest(self, screenPosition, camera);
}

ScriptingObject* GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObject* self, const float* screenPosition)
{
    return g_GUIBindingFunctions.layerHitTest != nullptr ? g_GUIBindingFunctions.layerHitTest(self, screenPosition) : nullptr;
}

void GUITexture_CUSTOM_INTERNAL_get_color(ScriptingObject* self, float* value)
{
    if (g_GUIBindingFunctions.textureGetColor != nullptr)
        g_GUIBindingFunctions.textureGetColor(self, value);
    else
        memset(value, 0, 4 * sizeof(float));
}

void GUITexture_CUSTOM_INTERNAL_set_color(ScriptingObject* self, const float* value)
{
    if (g_GUIBindingFunctions.textureSetColor != nullptr)
        g_GUIBindingFunctions.textureSetColor(self, value);
}

ScriptingObject* GUITexture_Get_Custom_PropTexture(ScriptingObject* self)
{
    return g_GUIBindingFunctions.textureGetTexture != nullptr ? g_GUIBindingFunctions.textureGetTexture(self) : nullptr;
}

void GUITexture_Set_Custom_PropTexture(ScriptingObject* self, ScriptingObject* value)
{
    if (g_GUIBindingFunctions.textureSetTexture != nullptr)
        g_GUIBindingFunctions.textureSetTexture(self, value);
}

void GUITexture_CUSTOM_INTERNAL_get_pixelInset(ScriptingObject* self, float* value)
{
    if (g_GUIBindingFunctions.textureGetPixelInset != nullptr)
        g_GUIBindingFunctions.textureGetPixelInset(self, value);
    else
        memset(value, 0, 4 * sizeof(float));
}

void GUITexture_CUSTOM_INTERNAL_set_pixelInset(ScriptingObject* self, const float* value)
{
    if (g_GUIBindingFunctions.textureSetPixelInset != nullptr)
        g_GUIBindingFunctions.textureSetPixelInset(self, value);
}

ScriptingObject* GUITexture_Get_Custom_PropBorder(ScriptingObject* self)
{
    return g_GUIBindingFunctions.textureGetBorder != nullptr ? g_GUIBindingFunctions.textureGetBorder(self) : nullptr;
}

void GUITexture_Set_Custom_PropBorder(ScriptingObject* self, ScriptingObject* value)
{
    if (g_GUIBindingFunctions.textureSetBorder != nullptr)
        g_GUIBindingFunctions.textureSetBorder(self, value);
}
