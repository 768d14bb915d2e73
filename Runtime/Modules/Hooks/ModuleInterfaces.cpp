#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <xmmintrin.h>

#define ZANTH_MODULE_INTERFACE(Type, Name)                      \
    namespace                                                   \
    {                                                           \
    constinit Type* g_##Name = nullptr;                         \
    }                                                           \
    Type* Get##Name() { return g_##Name; }                      \
    void Set##Name(Type* module) { g_##Name = module; }

ZANTH_MODULE_INTERFACE(Physics2DInterface, Physics2DInterface)
ZANTH_MODULE_INTERFACE(ClothInterface, ClothInterface)
ZANTH_MODULE_INTERFACE(PhysicsInterface, PhysicsInterface)
ZANTH_MODULE_INTERFACE(TextRenderingInterface, TextRenderingInterface)
ZANTH_MODULE_INTERFACE(ReservedInterface, ReservedInterface)
ZANTH_MODULE_INTERFACE(GUIInterface, GUIInterface)
ZANTH_MODULE_INTERFACE(ZNetTransportInterface, ZNetTransportInterface)
ZANTH_MODULE_INTERFACE(OcclusionInterface, OcclusionInterface)
ZANTH_MODULE_INTERFACE(GIInterface, RealtimeGIInterface)
ZANTH_MODULE_INTERFACE(ParticleRenderInterface, ParticleRenderInterface)
ZANTH_MODULE_INTERFACE(AudioInterface, AudioInterface)
ZANTH_MODULE_INTERFACE(AnimationBindingInterface, AnimationBindingInterface)
ZANTH_MODULE_INTERFACE(PhysicsRuntimeInterface, PhysicsRuntimeInterface)
ZANTH_MODULE_INTERFACE(VRDeviceInterface, VRInterface)
ZANTH_MODULE_INTERFACE(PhysicsQueryInterface, PhysicsQueryInterface)
ZANTH_MODULE_INTERFACE(ClusterInterface, ClusterInterface)
ZANTH_MODULE_INTERFACE(TerrainInterface, TerrainInterface)
ZANTH_MODULE_INTERFACE(AnimationInterface, AnimationInterface)
ZANTH_MODULE_INTERFACE(TerrainPhysicsInterface, TerrainPhysicsInterface)

#undef ZANTH_MODULE_INTERFACE

bool BoxesOverlapAny(const BoxLanes4& lanes, const float* boxes, int boxCount)
{
    // Absolute values by clearing the sign bit, four lanes at a time.
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 centerX = _mm_loadu_ps(lanes.centerX);
    const __m128 centerY = _mm_loadu_ps(lanes.centerY);
    const __m128 centerZ = _mm_loadu_ps(lanes.centerZ);
    const __m128 extentX = _mm_loadu_ps(lanes.extentX);
    const __m128 extentY = _mm_loadu_ps(lanes.extentY);
    const __m128 extentZ = _mm_loadu_ps(lanes.extentZ);
    for (int i = 0; i < boxCount; ++i)
    {
        const float* box = boxes + i * 6;
        __m128 dx = _mm_andnot_ps(signBit, _mm_sub_ps(centerX, _mm_set1_ps(box[0])));
        __m128 dy = _mm_andnot_ps(signBit, _mm_sub_ps(centerY, _mm_set1_ps(box[1])));
        __m128 dz = _mm_andnot_ps(signBit, _mm_sub_ps(centerZ, _mm_set1_ps(box[2])));
        __m128 inX = _mm_cmple_ps(dx, _mm_add_ps(extentX, _mm_set1_ps(box[3])));
        __m128 inY = _mm_cmple_ps(dy, _mm_add_ps(extentY, _mm_set1_ps(box[4])));
        __m128 inZ = _mm_cmple_ps(dz, _mm_add_ps(extentZ, _mm_set1_ps(box[5])));
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(inX, inY), inZ)) != 0)
            return true;
    }
    return false;
}
