// The bindings of the scripts' ParticleSystemRenderer: its stored settings as they are (no checks;
// the renderer takes them when it next prepares a frame, so nothing waits for the particle jobs),
// the vertex stream bits, the four mesh references and the trail material in material slot 1.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <algorithm>

int32_t ParticleSystemRenderer_Get_Custom_PropRenderMode(ParticleSystemRenderer& self)
{
    return self.m_RenderMode;
}

void ParticleSystemRenderer_Set_Custom_PropRenderMode(ParticleSystemRenderer& self, int32_t value)
{
    self.m_RenderMode = static_cast<uint16_t>(value);
}

int32_t ParticleSystemRenderer_Get_Custom_PropSortMode(ParticleSystemRenderer& self)
{
    return self.m_SortMode;
}

void ParticleSystemRenderer_Set_Custom_PropSortMode(ParticleSystemRenderer& self, int32_t value)
{
    self.m_SortMode = static_cast<uint16_t>(value);
}

#define PARTICLE_RENDERER_FLOAT(PROPERTY, FIELD)                                                  \
    float ParticleSystemRenderer_Get_Custom_Prop##PROPERTY(ParticleSystemRenderer& self)          \
    {                                                                                             \
        return self.FIELD;                                                                        \
    }                                                                                             \
    void ParticleSystemRenderer_Set_Custom_Prop##PROPERTY(ParticleSystemRenderer& self, float value) \
    {                                                                                             \
        self.FIELD = value;                                                                       \
    }

PARTICLE_RENDERER_FLOAT(LengthScale, m_LengthScale)
PARTICLE_RENDERER_FLOAT(VelocityScale, m_VelocityScale)
PARTICLE_RENDERER_FLOAT(CameraVelocityScale, m_CameraVelocityScale)
PARTICLE_RENDERER_FLOAT(NormalDirection, m_NormalDirection)
PARTICLE_RENDERER_FLOAT(MinParticleSize, m_MinParticleSize)
PARTICLE_RENDERER_FLOAT(MaxParticleSize, m_MaxParticleSize)

int32_t ParticleSystemRenderer_Get_Custom_PropAlignment(ParticleSystemRenderer& self)
{
    return self.m_RenderAlignment;
}

void ParticleSystemRenderer_Set_Custom_PropAlignment(ParticleSystemRenderer& self, int32_t value)
{
    self.m_RenderAlignment = value;
}

void ParticleSystemRenderer_CUSTOM_INTERNAL_get_pivot(ParticleSystemRenderer& self, Vector3f* value)
{
    *value = self.m_Pivot;
}

void ParticleSystemRenderer_CUSTOM_INTERNAL_set_pivot(ParticleSystemRenderer& self, const Vector3f* value)
{
    self.m_Pivot = Vector3f(value->x, value->y, value->z);
}

float ParticleSystemRenderer_Get_Custom_PropSortingFudge(ParticleSystemRenderer& self)
{
    return self.GetSortingFudge();
}

void ParticleSystemRenderer_Set_Custom_PropSortingFudge(ParticleSystemRenderer& self, float value)
{
    self.m_SortingFudge = value;
}

// Bit 0, the position stream, is never switched by scripts.
void ParticleSystemRenderer_CUSTOM_Internal_SetVertexStreams(ParticleSystemRenderer& self, int32_t streams, uint8_t enabled)
{
    self.m_UseCustomVertexStreams = true;
    const int32_t bits = streams & ~1;
    if (enabled != 0)
        self.m_VertexStreamMask |= bits;
    else
        self.m_VertexStreamMask &= ~bits;
}

int32_t ParticleSystemRenderer_CUSTOM_Internal_GetEnabledVertexStreams(ParticleSystemRenderer& self, int32_t streams)
{
    return streams & self.m_VertexStreamMask;
}

ScriptingObject* ParticleSystemRenderer_Get_Custom_PropMesh(ParticleSystemRenderer& self)
{
    return GetManagedWrapperFromInstanceID(self.m_Mesh[0].instanceID);
}

void ParticleSystemRenderer_Set_Custom_PropMesh(ScriptingObject* self, ScriptingObject* value)
{
    const int32_t mesh = GetInstanceIDOfManagedObject(value);
    ParticleSystemRenderer& renderer = NativeObjectOrRaise<ParticleSystemRenderer>(self);
    renderer.m_Mesh[0].instanceID = mesh;
    renderer.UpdateCachedMeshes();
}

int32_t ParticleSystemRenderer_CUSTOM_Internal_GetMeshCount(ParticleSystemRenderer& self)
{
    return self.GetMeshCount();
}

// Slots that do not resolve among the first count give null elements.
int32_t ParticleSystemRenderer_CUSTOM_GetMeshes(ScriptingObject* self, ScriptingObject* meshes)
{
    const uintptr_t length = meshes != nullptr ? GetScriptingArraySize(meshes) : 0;
    ParticleSystemRenderer& renderer = NativeObjectOrRaise<ParticleSystemRenderer>(self);
    const int32_t count = static_cast<int32_t>(std::min<uintptr_t>(length, uintptr_t(renderer.GetMeshCount())));
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementRef(meshes, uintptr_t(i), GetManagedWrapperFromInstanceID(renderer.m_Mesh[i].instanceID));
    return count;
}

// The renderer keeps drawing the meshes it cached until its cache is next rebuilt.
void ParticleSystemRenderer_CUSTOM_SetMeshes(ScriptingObject* self, ScriptingObject* meshes, int32_t size)
{
    const uintptr_t length = meshes != nullptr ? GetScriptingArraySize(meshes) : 0;
    uintptr_t count = size < 0 || uintptr_t(size) > length ? length : uintptr_t(size);
    count = std::min<uintptr_t>(count, ParticleSystemRenderer::kMaxMeshes);
    ParticleSystemRenderer& renderer = NativeObjectOrRaise<ParticleSystemRenderer>(self);
    for (uintptr_t i = 0; i < ParticleSystemRenderer::kMaxMeshes; ++i)
        renderer.m_Mesh[i].instanceID = i < count ? GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(meshes, i)) : 0;
}

ScriptingObject* ParticleSystemRenderer_Get_Custom_PropTrailMaterial(ParticleSystemRenderer& self)
{
    if (self.GetMaterialCount() < 2)
        return nullptr;
    return GetManagedWrapperFromInstanceID(self.GetMaterial(1));
}

void ParticleSystemRenderer_Set_Custom_PropTrailMaterial(ParticleSystemRenderer& self, ScriptingObject* value)
{
    if (self.GetMaterialCount() < 2)
        self.SetMaterialCount(2);
    self.SetMaterialAt(GetInstanceIDOfManagedObject(value), 1);
}
