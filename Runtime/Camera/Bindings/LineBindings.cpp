// The natives of the managed LineRenderer and TrailRenderer. The 20 line-settings members exist once
// per class over that renderer's LineParameters: every write unshares the record first, so a render
// node holding it keeps the values it started with. Argument checks (null curves, gradients and
// position arrays) and the colour conversion come before the renderer is looked at, and every
// exception is raised before anything is unshared or written.
//
// Main thread, like every script.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Curves/Gradient.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>
#include <cstring>

namespace
{
// The texts these bindings raise.
const char* const kNullWidthCurveMessage = "Setting a NULL widthCurve is not valid";
const char* const kNullColorGradientMessage = "Setting a NULL colorGradient is not valid";
const char* const kNullPositionsMessage = "positions is null";

constexpr float kByteScale = 255.0f;
constexpr uint16_t kGradientEndTime = 65535;
constexpr float kEndWidthKeyTime = 1.0f;

struct ColorBytes
{
    uint8_t r, g, b, a;
};

ColorBytes BytesOf(const ColorRGBA& color)
{
    return {LineColorComponentToByte(color.r), LineColorComponentToByte(color.g), LineColorComponentToByte(color.b),
            LineColorComponentToByte(color.a)};
}

ColorRGBA FloatsOf(ColorRGBA32 bytes)
{
    return ColorRGBA(bytes.r / kByteScale, bytes.g / kByteScale, bytes.b / kByteScale, bytes.a / kByteScale);
}

// The native object a managed curve or gradient owns, in its first field; null for none.
template<class T>
T* OwnedNative(ScriptingObject* managed)
{
    if (managed == nullptr)
        return nullptr;
    T* native = nullptr;
    memcpy(&native, reinterpret_cast<const char*>(managed) + GetScriptingObjectLayout().headerSize, sizeof(native));
    return native;
}

// A new managed object of the class, made without its constructor, owning the native copy.
template<class T>
ScriptingObject* NewOwningObject(ScriptingClassPtr klass, const T& source)
{
    ScriptingObject* managed = ScriptingObjectNew(klass);
    if (managed == nullptr)
        return nullptr;
    T* copy = ZANTH_NEW(T, kMemScriptingNativeRuntime)(source);
    memcpy(reinterpret_cast<char*>(managed) + GetScriptingObjectLayout().headerSize, &copy, sizeof(copy));
    return managed;
}

// The settings of either renderer, and the operations both share.
template<class R>
struct LineSettings
{
    static const LineParameters& Read(const R& self) { return self.GetParameters(); }
    static LineParameters& Write(R& self)
    {
        LineParameters*& parameters = self.GetParametersHolder();
        LineParameters::Unshare(parameters);
        return *parameters;
    }

    // No key: 0.
    static float StartWidth(R& self)
    {
        const LineParameters& p = Read(self);
        return p.widthCurve.GetKeyCount() > 0 ? p.widthCurve.GetKey(0).value * p.widthMultiplier : 0.0f;
    }
    static float EndWidth(R& self)
    {
        const LineParameters& p = Read(self);
        const int count = p.widthCurve.GetKeyCount();
        return count > 0 ? p.widthCurve.GetKey(count - 1).value * p.widthMultiplier : 0.0f;
    }
    // No key: nothing to write.
    static void SetStartWidth(R& self, float width)
    {
        LineParameters& p = Write(self);
        if (p.widthCurve.GetKeyCount() == 0)
            return;
        p.widthCurve.GetKey(0).value = width / p.widthMultiplier;
        p.widthCurve.InvalidateCache();
    }
    // With fewer than two keys a key at time 1 is added; the curve refuses a second key at 1.
    static void SetEndWidth(R& self, float width)
    {
        LineParameters& p = Write(self);
        const float value = width / p.widthMultiplier;
        const int count = p.widthCurve.GetKeyCount();
        if (count > 1)
        {
            p.widthCurve.GetKey(count - 1).value = value;
            p.widthCurve.InvalidateCache();
            return;
        }
        p.widthCurve.AddKey(Keyframe::Construct(kEndWidthKeyTime, value));
    }
    static void SetWidthCurve(ScriptingObject* self, ScriptingObject* value)
    {
        const AnimationCurve* curve = OwnedNative<AnimationCurve>(value);
        if (curve == nullptr)
            RaiseNullReferenceException("%s", kNullWidthCurveMessage);
        Write(NativeObjectOrRaise<R>(self)).widthCurve = *curve;
    }
    static void StartColor(R& self, ColorRGBA* value)
    {
        if (value != nullptr)
            *value = FloatsOf(Read(self).colorGradient.m_Keys[0]);
    }
    static void SetStartColor(ScriptingObject* self, const ColorRGBA* value)
    {
        const ColorBytes bytes = BytesOf(*value);
        Write(NativeObjectOrRaise<R>(self)).colorGradient.m_Keys[0] = ColorRGBA32(bytes.r, bytes.g, bytes.b, bytes.a);
    }
    static void EndColor(R& self, ColorRGBA* value)
    {
        if (value != nullptr)
            *value = FloatsOf(Read(self).colorGradient.Evaluate(1.0f));
    }
    static void SetEndColor(ScriptingObject* self, const ColorRGBA* value)
    {
        const ColorBytes bytes = BytesOf(*value);
        Gradient& gradient = Write(NativeObjectOrRaise<R>(self)).colorGradient;
        if (gradient.m_NumColorKeys < 2)
        {
            gradient.m_NumColorKeys = 2;
            gradient.m_ColorTimes[1] = kGradientEndTime;
        }
        if (gradient.m_NumAlphaKeys < 2)
        {
            gradient.m_NumAlphaKeys = 2;
            gradient.m_AlphaTimes[1] = kGradientEndTime;
        }
        ColorRGBA32& colorSlot = gradient.m_Keys[gradient.m_NumColorKeys - 1];
        colorSlot.r = bytes.r;
        colorSlot.g = bytes.g;
        colorSlot.b = bytes.b;
        gradient.m_Keys[gradient.m_NumAlphaKeys - 1].a = bytes.a;
    }
    static ScriptingObject* WidthCurve(R& self)
    {
        return NewOwningObject(GetCoreManagedClasses().animationCurve, Read(self).widthCurve);
    }
    static ScriptingObject* ColorGradient(R& self)
    {
        return NewOwningObject(GetCoreManagedClasses().gradient, Read(self).colorGradient);
    }
    static void SetColorGradient(ScriptingObject* self, ScriptingObject* value)
    {
        const Gradient* gradient = OwnedNative<Gradient>(value);
        if (gradient == nullptr)
            RaiseNullReferenceException("%s", kNullColorGradientMessage);
        Write(NativeObjectOrRaise<R>(self)).colorGradient = *gradient;
    }
};

// The array's length and first element; raises for a null array before the renderer is looked at.
Vector3f* PositionsOf(ScriptingObject* positions, int32_t& count)
{
    if (positions == nullptr)
        RaiseArgumentException("%s", kNullPositionsMessage);
    count = static_cast<int32_t>(GetScriptingArraySize(positions));
    return static_cast<Vector3f*>(GetScriptingArrayElementPtr(positions, 0, sizeof(Vector3f)));
}
} // namespace

// Both classes' line-settings natives, one set per renderer class.
#define ZANTH_LINE_SETTINGS_NATIVES(R)                                                                         \
    float R##_Get_Custom_PropStartWidth(R& self) { return LineSettings<R>::StartWidth(self); }                 \
    void R##_Set_Custom_PropStartWidth(R& self, float value) { LineSettings<R>::SetStartWidth(self, value); }    \
    float R##_Get_Custom_PropEndWidth(R& self) { return LineSettings<R>::EndWidth(self); }                     \
    void R##_Set_Custom_PropEndWidth(R& self, float value) { LineSettings<R>::SetEndWidth(self, value); }        \
    float R##_Get_Custom_PropWidthMultiplier(R& self) { return LineSettings<R>::Read(self).widthMultiplier; }  \
    void R##_Set_Custom_PropWidthMultiplier(R& self, float value) { LineSettings<R>::Write(self).widthMultiplier = value; } \
    ScriptingObject* R##_Get_Custom_PropWidthCurve(R& self) { return LineSettings<R>::WidthCurve(self); }      \
    void R##_Set_Custom_PropWidthCurve(ScriptingObject* self, ScriptingObject* value)                          \
    {                                                                                                          \
        LineSettings<R>::SetWidthCurve(self, value);                                                           \
    }                                                                                                          \
    void R##_CUSTOM_INTERNAL_get_startColor(R& self, ColorRGBA* value) { LineSettings<R>::StartColor(self, value); } \
    void R##_CUSTOM_INTERNAL_set_startColor(ScriptingObject* self, const ColorRGBA* value)                     \
    {                                                                                                          \
        LineSettings<R>::SetStartColor(self, value);                                                           \
    }                                                                                                          \
    void R##_CUSTOM_INTERNAL_get_endColor(R& self, ColorRGBA* value) { LineSettings<R>::EndColor(self, value); } \
    void R##_CUSTOM_INTERNAL_set_endColor(ScriptingObject* self, const ColorRGBA* value)                       \
    {                                                                                                          \
        LineSettings<R>::SetEndColor(self, value);                                                             \
    }                                                                                                          \
    ScriptingObject* R##_Get_Custom_PropColorGradient(R& self) { return LineSettings<R>::ColorGradient(self); } \
    void R##_Set_Custom_PropColorGradient(ScriptingObject* self, ScriptingObject* value)                       \
    {                                                                                                          \
        LineSettings<R>::SetColorGradient(self, value);                                                        \
    }                                                                                                          \
    int32_t R##_Get_Custom_PropNumCornerVertices(R& self) { return LineSettings<R>::Read(self).numCornerVertices; } \
    void R##_Set_Custom_PropNumCornerVertices(R& self, int32_t value) { LineSettings<R>::Write(self).numCornerVertices = value; } \
    int32_t R##_Get_Custom_PropNumCapVertices(R& self) { return LineSettings<R>::Read(self).numCapVertices; }  \
    void R##_Set_Custom_PropNumCapVertices(R& self, int32_t value) { LineSettings<R>::Write(self).numCapVertices = value; } \
    int32_t R##_Get_Custom_PropTextureMode(R& self) { return LineSettings<R>::Read(self).textureMode; }        \
    void R##_Set_Custom_PropTextureMode(R& self, int32_t value) { LineSettings<R>::Write(self).textureMode = value; }

ZANTH_LINE_SETTINGS_NATIVES(LineRenderer)
ZANTH_LINE_SETTINGS_NATIVES(TrailRenderer)
#undef ZANTH_LINE_SETTINGS_NATIVES

float TrailRenderer_Get_Custom_PropTime(TrailRenderer& self)
{
    return self.m_Time;
}

void TrailRenderer_Set_Custom_PropTime(TrailRenderer& self, float value)
{
    self.m_Time = value;
}

float TrailRenderer_Get_Custom_PropMinVertexDistance(TrailRenderer& self)
{
    return self.m_MinVertexDistance;
}

void TrailRenderer_Set_Custom_PropMinVertexDistance(TrailRenderer& self, float value)
{
    self.m_MinVertexDistance = value;
}

bool TrailRenderer_Get_Custom_PropAutodestruct(TrailRenderer& self)
{
    return self.m_Autodestruct;
}

void TrailRenderer_Set_Custom_PropAutodestruct(TrailRenderer& self, uint8_t value)
{
    self.m_Autodestruct = value != 0;
}

void TrailRenderer_CUSTOM_Clear(TrailRenderer& self)
{
    self.Clear();
}

int32_t LineRenderer_Get_Custom_PropNumPositions(LineRenderer& self)
{
    return self.GetVertexCount();
}

void LineRenderer_Set_Custom_PropNumPositions(LineRenderer& self, int32_t value)
{
    self.SetVertexCount(value);
}

void LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition(LineRenderer& self, int32_t index, const Vector3f* position)
{
    self.SetPosition(index, *position);
}

void LineRenderer_CUSTOM_INTERNAL_CALL_GetPosition(LineRenderer& self, int32_t index, Vector3f* value)
{
    const Vector3f position = self.GetPosition(index);
    if (value != nullptr)
        *value = position;
}

int32_t LineRenderer_CUSTOM_GetPositions(ScriptingObject* self, ScriptingObject* positions)
{
    int32_t count = 0;
    Vector3f* first = PositionsOf(positions, count);
    return NativeObjectOrRaise<LineRenderer>(self).GetPositions(first, count);
}

void LineRenderer_CUSTOM_SetPositions(ScriptingObject* self, ScriptingObject* positions)
{
    int32_t count = 0;
    const Vector3f* first = PositionsOf(positions, count);
    NativeObjectOrRaise<LineRenderer>(self).SetPositions(first, count);
}

bool LineRenderer_Get_Custom_PropUseWorldSpace(LineRenderer& self)
{
    return self.GetUseWorldSpace();
}

void LineRenderer_Set_Custom_PropUseWorldSpace(LineRenderer& self, uint8_t value)
{
    self.SetUseWorldSpace(value != 0);
}
