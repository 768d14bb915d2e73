#pragma once
// The real-time GI's view of lights and engine objects: the lights it must know about, each
// light's hash over what shapes its GI contribution (the runtime compares hashes to find changed
// lights), lookups of objects of one exact class by instance id that never load, and the debug
// views' colours. Main thread.

#include "Runtime/Math/Color.h"

#include <cstdint>

class Light;
class LightProbeGroup;
class Mesh;
class MeshRenderer;
class Object;
struct Hash128;
template<class T>
class dynamic_array;

// The light's bake mode bits (1, 2 or 4); an area light always counts as baked (2).
int32_t GetGILightBakeType(const Light& light);
// Appends the enabled, non-persistent lights on active game objects of the light list, oldest
// first, whose bake type lies wholly in the mask (any bake type with `all`); answers the count.
int CollectGILights(dynamic_array<Light*>& out, int32_t bakeTypeMask, bool all);
int CollectGILightsByBakeType(dynamic_array<Light*>& out, int32_t bakeTypeMask);
int CollectAllActiveLights(dynamic_array<Light*>& out);
// Type, the quantised world-to-light matrix (without position for directional lights), range,
// spot angle, colour, intensity, bounce intensity and shadow type, chained from the zero hash.
Hash128 ComputeGILightHash(const Light& light);

// The registered object of the id, never loaded; null for none.
Object* InstanceIDToObjectInMemory(int32_t instanceID);
// The object only when its class is exactly the named one (a subclass answers null).
MeshRenderer* InstanceIDToMeshRenderer(int32_t instanceID);
Object* InstanceIDToTerrain(int32_t instanceID);
Light* InstanceIDToLight(int32_t instanceID);
LightProbeGroup* InstanceIDToLightProbeGroup(int32_t instanceID);
MeshRenderer* AsMeshRenderer(Object* object);
Mesh* GetMeshRendererCachedMesh(Object* object);

// The mean of the byte colour and the base, opaque.
ColorRGBA BlendByteColor(uint8_t r, uint8_t g, uint8_t b, const ColorRGBA& base);
// Three xorshift128 steps give blue, green and red in [0, 1); the state advances by them. With a
// base each channel is averaged with it.
ColorRGBA RandomDebugColor(uint32_t state[4], const ColorRGBA* base);
// The solver names without the default that -1 stands for elsewhere: unknown values are "nil".
const char* GetSolverTypeNameNoDefault(uint32_t index);
