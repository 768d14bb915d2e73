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

namespace
{
enum RectOffsetField
{
    kRectOffsetLeft = 0,
    kRectOffsetRight = 1,
    kRectOffsetTop = 2,
    kRectOffsetBottom = 3,
};

int32_t GetRectOffsetField(ScriptingObject* self, int field)
{
    return g_GUIBindingFunctions.rectOffsetGet != nullptr ? g_GUIBindingFunctions.rectOffsetGet(self, field) : 0;
}

void SetRectOffsetField(ScriptingObject* self, int field, int32_t value)
{
    if (g_GUIBindingFunctions.rectOffsetSet != nullptr)
        g_GUIBindingFunctions.rectOffsetSet(self, field, value);
}

void ApplyRectOffset(ScriptingObject* self, const float* rect, float* result, bool add)
{
    if (g_GUIBindingFunctions.rectOffsetApply != nullptr)
        g_GUIBindingFunctions.rectOffsetApply(self, rect, result, add);
    else
        memcpy(result, rect, 4 * sizeof(float));
}
} // namespace

int32_t RectOffset_Get_Custom_PropLeft(ScriptingObject* self) { return GetRectOffsetField(self, kRectOffsetLeft); }
void RectOffset_Set_Custom_PropLeft(ScriptingObject* self, int32_t value) { SetRectOffsetField(self, kRectOffsetLeft, value); }
int32_t RectOffset_Get_Custom_PropRight(ScriptingObject* self) { return GetRectOffsetField(self, kRectOffsetRight); }
void RectOffset_Set_Custom_PropRight(ScriptingObject* self, int32_t value) { SetRectOffsetField(self, kRectOffsetRight, value); }
int32_t RectOffset_Get_Custom_PropTop(ScriptingObject* self) { return GetRectOffsetField(self, kRectOffsetTop); }
void RectOffset_Set_Custom_PropTop(ScriptingObject* self, int32_t value) { SetRectOffsetField(self, kRectOffsetTop, value); }
int32_t RectOffset_Get_Custom_PropBottom(ScriptingObject* self) { return GetRectOffsetField(self, kRectOffsetBottom); }
void RectOffset_Set_Custom_PropBottom(ScriptingObject* self, int32_t value) { SetRectOffsetField(self, kRectOffsetBottom, value); }

int32_t RectOffset_Get_Custom_PropHorizontal(ScriptingObject* self)
{
    return GetRectOffsetField(self, kRectOffsetLeft) + GetRectOffsetField(self, kRectOffsetRight);
}

int32_t RectOffset_Get_Custom_PropVertical(ScriptingObject* self)
{
    return GetRectOffsetField(self, kRectOffsetTop) + GetRectOffsetField(self, kRectOffsetBottom);
}

void RectOffset_CUSTOM_INTERNAL_CALL_Add(ScriptingObject* self, const float* rect, float* result)
{
    ApplyRectOffset(self, rect, result, true);
}

void RectOffset_CUSTOM_INTERNAL_CALL_Remove(ScriptingObject* self, const float* rect, float* result)
{
    ApplyRectOffset(self, rect, result, false);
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
