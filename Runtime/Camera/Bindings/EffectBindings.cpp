// The natives of the managed Projector and LensFlare. The projector's six projection setters store
// the value, then run the projector's consistency repair, so the getters read the repaired values;
// its layer mask and material are stored as given. The lens flare's setters are the component's,
// which refresh its flare-manager entry when it has one.
//
// Main thread, like every script.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Effects/LensFlare.h"
#include "Runtime/Effects/Projector.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cstdint>

namespace
{
ScriptingObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}

// The managed signatures admit only objects of the class the setter stores.
template<class T>
const T* NativeOfWrapper(ScriptingObject* wrapper)
{
    return static_cast<const T*>(wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr);
}

template<class T>
void StoreProjection(Projector& projector, T& field, T value)
{
    field = value;
    projector.CheckConsistency();
}
} // namespace

ScriptingObject* LensFlare_Get_Custom_PropFlare(LensFlare& self)
{
    return WrapperOrNull(self.GetFlare());
}

void LensFlare_Set_Custom_PropFlare(LensFlare& self, ScriptingObject* value)
{
    self.SetFlare(NativeOfWrapper<Flare>(value));
}

float LensFlare_Get_Custom_PropBrightness(LensFlare& self)
{
    return self.GetBrightness();
}

void LensFlare_Set_Custom_PropBrightness(LensFlare& self, float value)
{
    self.SetBrightness(value);
}

float LensFlare_Get_Custom_PropFadeSpeed(LensFlare& self)
{
    return self.GetFadeSpeed();
}

void LensFlare_Set_Custom_PropFadeSpeed(LensFlare& self, float value)
{
    self.SetFadeSpeed(value);
}

void LensFlare_CUSTOM_INTERNAL_get_color(LensFlare& self, ColorRGBA* value)
{
    if (value != nullptr)
        *value = self.GetColor();
}

void LensFlare_CUSTOM_INTERNAL_set_color(LensFlare& self, const ColorRGBA* value)
{
    self.SetColor(*value);
}

float Projector_Get_Custom_PropNearClipPlane(Projector& self)
{
    return self.m_NearClipPlane;
}

void Projector_Set_Custom_PropNearClipPlane(Projector& self, float value)
{
    StoreProjection(self, self.m_NearClipPlane, value);
}

float Projector_Get_Custom_PropFarClipPlane(Projector& self)
{
    return self.m_FarClipPlane;
}

void Projector_Set_Custom_PropFarClipPlane(Projector& self, float value)
{
    StoreProjection(self, self.m_FarClipPlane, value);
}

float Projector_Get_Custom_PropFieldOfView(Projector& self)
{
    return self.m_FieldOfView;
}

void Projector_Set_Custom_PropFieldOfView(Projector& self, float value)
{
    StoreProjection(self, self.m_FieldOfView, value);
}

float Projector_Get_Custom_PropAspectRatio(Projector& self)
{
    return self.m_AspectRatio;
}

void Projector_Set_Custom_PropAspectRatio(Projector& self, float value)
{
    StoreProjection(self, self.m_AspectRatio, value);
}

bool Projector_Get_Custom_PropOrthographic(Projector& self)
{
    return self.m_Orthographic;
}

// Any nonzero byte is true.
void Projector_Set_Custom_PropOrthographic(Projector& self, uint8_t value)
{
    StoreProjection(self, self.m_Orthographic, value != 0);
}

float Projector_Get_Custom_PropOrthographicSize(Projector& self)
{
    return self.m_OrthographicSize;
}

void Projector_Set_Custom_PropOrthographicSize(Projector& self, float value)
{
    StoreProjection(self, self.m_OrthographicSize, value);
}

int32_t Projector_Get_Custom_PropIgnoreLayers(Projector& self)
{
    return static_cast<int32_t>(self.m_IgnoreLayers);
}

void Projector_Set_Custom_PropIgnoreLayers(Projector& self, int32_t value)
{
    self.m_IgnoreLayers = static_cast<uint32_t>(value);
}

ScriptingObject* Projector_Get_Custom_PropMaterial(Projector& self)
{
    return WrapperOrNull(self.GetMaterial());
}

void Projector_Set_Custom_PropMaterial(Projector& self, ScriptingObject* value)
{
    self.SetMaterial(NativeOfWrapper<Material>(value));
}
