// The screen overlays' natives. A camera argument that is null or whose camera is gone stands for
// the whole screen. A border handed to scripts is a copy: its record belongs to the script's
// RectOffset, which frees it as every RectOffset shell frees its value.

#include "Runtime/IMGUI/Rendering/Bindings/GUIElementBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUILayer.h"
#include "Runtime/IMGUI/Rendering/GUITexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/GUIBindingFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Screen/ScreenManager.h"

#include <cstring>
#include <new>

namespace gui_element_bindings
{
template<class T>
T* NativeAs(ScriptingObjectPtr wrapper, const ClassRecord& record)
{
    Object* object = wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

Rectf CameraOrScreenRect(ScriptingObjectPtr cameraWrapper)
{
    if (Camera* camera = NativeAs<Camera>(cameraWrapper, g_CameraClassRecord))
        return camera->GetPixelViewport();
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()))
                             : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void WriteRect(const Rectf& rect, float* out)
{
    const float values[4] = {rect.x, rect.y, rect.width, rect.height};
    memcpy(out, values, sizeof(values));
}

Rectf ReadRect(const float* in)
{
    return Rectf(in[0], in[1], in[2], in[3]);
}

void ElementGetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera, float* result)
{
    GUIElement& element = NativeObjectOrRaise<GUIElement>(self);
    WriteRect(element.GetScreenRect(CameraOrScreenRect(camera)), result);
}

bool ElementHitTest(ScriptingObjectPtr self, const float* screenPosition, ScriptingObjectPtr camera)
{
    GUIElement& element = NativeObjectOrRaise<GUIElement>(self);
    return element.HitTest(Vector2f(screenPosition[0], screenPosition[1]), CameraOrScreenRect(camera));
}

ScriptingObjectPtr LayerHitTest(ScriptingObjectPtr self, const float* screenPosition)
{
    GUILayer& layer = NativeObjectOrRaise<GUILayer>(self);
    GUIElement* element = layer.HitTest(Vector2f(screenPosition[0], screenPosition[1]));
    return element != nullptr ? GetManagedWrapper(element) : nullptr;
}

void TextureGetColor(ScriptingObjectPtr self, float* value)
{
    const ColorRGBA& color = NativeObjectOrRaise<GUITexture>(self).GetColor();
    const float values[4] = {color.r, color.g, color.b, color.a};
    memcpy(value, values, sizeof(values));
}

void TextureSetColor(ScriptingObjectPtr self, const float* value)
{
    NativeObjectOrRaise<GUITexture>(self).SetColor(ColorRGBA(value[0], value[1], value[2], value[3]));
}

ScriptingObjectPtr TextureGetTexture(ScriptingObjectPtr self)
{
    Texture* texture = NativeObjectOrRaise<GUITexture>(self).GetTexture();
    return texture != nullptr ? GetManagedWrapper(texture) : nullptr;
}

void TextureSetTexture(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    GUITexture& element = NativeObjectOrRaise<GUITexture>(self);
    element.SetTexture(NativeAs<Texture>(value, g_TextureClassRecord));
}

void TextureGetPixelInset(ScriptingObjectPtr self, float* value)
{
    WriteRect(NativeObjectOrRaise<GUITexture>(self).GetPixelInset(), value);
}

void TextureSetPixelInset(ScriptingObjectPtr self, const float* value)
{
    NativeObjectOrRaise<GUITexture>(self).SetPixelInset(ReadRect(value));
}

ScriptingObjectPtr TextureGetBorder(ScriptingObjectPtr self)
{
    GUITexture& element = NativeObjectOrRaise<GUITexture>(self);
    ScriptingClassPtr klass = GetCoreManagedClasses().rectOffset;
    ScriptingObjectPtr border = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (border == nullptr)
        return nullptr;
    // Allocated as the shell's own Init allocates, so that its Cleanup frees it.
    void* storage = NewWithLabel(sizeof(RectOffset), kMemDefault, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return border;
    RectOffset* record = new (storage) RectOffset();
    record->left = element.GetLeftBorder();
    record->right = element.GetRightBorder();
    record->top = element.GetTopBorder();
    record->bottom = element.GetBottomBorder();
    SetScriptingRecordPointer(border, record);
    return border;
}

void TextureSetBorder(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    GUITexture& element = NativeObjectOrRaise<GUITexture>(self);
    const RectOffset* record = static_cast<const RectOffset*>(GetScriptingRecordPointer(value));
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    element.SetBorders(record->left, record->right, record->top, record->bottom);
}
} // namespace gui_element_bindings

using namespace gui_element_bindings;

void InstallGUIElementBindingFunctions()
{
    GUIBindingFunctions& functions = GetGUIBindingFunctions();
    functions.elementGetScreenRect = &ElementGetScreenRect;
    functions.elementHitTest = &ElementHitTest;
    functions.layerHitTest = &LayerHitTest;
    functions.textureGetColor = &TextureGetColor;
    functions.textureSetColor = &TextureSetColor;
    functions.textureGetTexture = &TextureGetTexture;
    functions.textureSetTexture = &TextureSetTexture;
    functions.textureGetPixelInset = &TextureGetPixelInset;
    functions.textureSetPixelInset = &TextureSetPixelInset;
    functions.textureGetBorder = &TextureGetBorder;
    functions.textureSetBorder = &TextureSetBorder;
}
