// The GI's lights and lookups: bake-type selection from the light list, the light hash's chain and
// what moves it, exact-class lookups that never load, and the debug colours against an
// independent xorshift.
#include "Runtime/GI/GILights.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GI/GIHashes.h"
#include "Runtime/GI/Testing/GILightTestFixture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const bool g_GILightsMeshRendererClass = AddCoreClassHookInstallerForTests(&MeshRenderer::InstallClassHooks);
const bool g_GILightsSkinnedClass = AddCoreClassHookInstallerForTests(&SkinnedMeshRenderer::InstallClassHooks);

class GILightsTest : public GILightTest
{
protected:
    Light* NewLight(int32_t type, int32_t lightmapping, const Vector3f& position = Vector3f(1, 2, 3),
                    const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        return GILightTest::NewLight(type, position, rotation, lightmapping);
    }
};

TEST_F(GILightsTest, LightsAreTakenWhenTheirWholeBakeTypeLiesInTheMask)
{
    Light* point = NewLight(2, 2);
    Light* area = NewLight(3, 4);
    Light* directional = NewLight(1, 4);
    Light* disabled = NewLight(2, 2);
    disabled->SetEnabled(false);
    Light* persistent = NewLight(2, 2);
    persistent->SetIsPersistent(true);
    EXPECT_EQ(2, GetGILightBakeType(*area));

    const struct
    {
        int32_t mask;
        bool all;
        std::vector<Light*> expected;
    } cases[] = {
        {2, false, {point, area}},
        {4, false, {directional}},
        {7, false, {point, area, directional}},
        {1, false, {}},
        {0, true, {point, area, directional}},
    };
    for (const auto& c : cases)
    {
        dynamic_array<Light*> lights;
        const int count = CollectGILights(lights, c.mask, c.all);
        EXPECT_EQ(int(c.expected.size()), count) << c.mask;
        EXPECT_EQ(c.expected, std::vector<Light*>(lights.begin(), lights.end())) << c.mask;
    }
    dynamic_array<Light*> all;
    EXPECT_EQ(3, CollectAllActiveLights(all));
    dynamic_array<Light*> baked;
    EXPECT_EQ(1, CollectGILightsByBakeType(baked, 4));
    persistent->SetIsPersistent(false);
}

// The chain written out from SpookyHash128 alone, in the documented order.
Hash128 HandLightHash(const Light& light)
{
    const SharedLightData& d = light.GetLightData();
    uint64_t a = 0, b = 0;
    const auto add = [&](const void* p, size_t n) { SpookyHash128(p, n, a, b); };
    add(&d.m_Type, 4);
    Matrix4x4f m = d.m_WorldToLight;
    if (d.m_Type == 1)
    {
        m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0f;
        m.m_Data[15] = 1.0f;
    }
    const Hash128 mh = QuantizedMatrixHash(m);
    add(mh.hashData.bytes, 16);
    const float range = d.m_Type == 3 ? d.m_AreaLightRange : d.m_Range;
    add(&range, 4);
    add(&d.m_SpotAngle, 4);
    add(&d.m_Color, 16);
    add(&d.m_Intensity, 4);
    const float bounce = light.GetBounceIntensity();
    add(&bounce, 4);
    add(&d.m_Shadows.m_Type, 4);
    const uint8_t zeros[16] = {};
    add(zeros, 4);
    add(zeros, 4);
    add(zeros, 8);
    return Hash128(a, b);
}

TEST_F(GILightsTest, TheLightHashFollowsWhatShapesTheLightsContribution)
{
    Light* point = NewLight(2, 4);
    point->SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    point->SetBounceIntensity(0.75f);
    EXPECT_EQ(HandLightHash(*point), ComputeGILightHash(*point));
    Light* spot = NewLight(0, 4);
    EXPECT_EQ(HandLightHash(*spot), ComputeGILightHash(*spot));

    const Quaternionf turned(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    const Hash128 sun = ComputeGILightHash(*NewLight(1, 4, Vector3f(0, 0, 0)));
    EXPECT_EQ(sun, ComputeGILightHash(*NewLight(1, 4, Vector3f(50, -3, 7))));
    EXPECT_NE(sun, ComputeGILightHash(*NewLight(1, 4, Vector3f(0, 0, 0), turned)));
    const Hash128 lamp = ComputeGILightHash(*NewLight(2, 4, Vector3f(1, 2, 3)));
    EXPECT_NE(lamp, ComputeGILightHash(*NewLight(2, 4, Vector3f(1, 2.5f, 3))));
    // Below the quantisation step of the matrix hash.
    EXPECT_EQ(lamp, ComputeGILightHash(*NewLight(2, 4, Vector3f(1, 2.0001f, 3))));
    Light* brighter = NewLight(2, 4, Vector3f(1, 2, 3));
    brighter->SetIntensity(2.0f);
    EXPECT_NE(lamp, ComputeGILightHash(*brighter));
}

TEST_F(GILightsTest, LookupsTakeOnlyObjectsOfExactlyTheClassInMemory)
{
    Light* light = NewLight(2, 4);
    GameObject* host = NewGameObject();
    Object* meshRenderer = AddComponentTo(*host, g_MeshRendererClassRecord);
    GameObject* skinnedHost = NewGameObject();
    Object* skinned = AddComponentTo(*skinnedHost, g_SkinnedMeshRendererClassRecord);

    EXPECT_EQ(meshRenderer, InstanceIDToMeshRenderer(meshRenderer->GetInstanceID()));
    EXPECT_EQ(nullptr, InstanceIDToMeshRenderer(skinned->GetInstanceID()));
    EXPECT_EQ(nullptr, InstanceIDToMeshRenderer(light->GetInstanceID()));
    EXPECT_EQ(light, InstanceIDToLight(light->GetInstanceID()));
    EXPECT_EQ(nullptr, InstanceIDToLight(meshRenderer->GetInstanceID()));
    EXPECT_EQ(nullptr, InstanceIDToLightProbeGroup(light->GetInstanceID()));
    // No terrain class below the terrain module, and ids of nothing find nothing.
    EXPECT_EQ(nullptr, InstanceIDToTerrain(meshRenderer->GetInstanceID()));
    EXPECT_EQ(nullptr, InstanceIDToObjectInMemory(0x7FFFFF00));
    EXPECT_EQ(nullptr, InstanceIDToObjectInMemory(0));
    EXPECT_EQ(nullptr, AsMeshRenderer(nullptr));
    EXPECT_EQ(nullptr, AsMeshRenderer(skinned));
    EXPECT_EQ(nullptr, GetMeshRendererCachedMesh(meshRenderer));
    EXPECT_EQ(nullptr, GetMeshRendererCachedMesh(light));
}

// The textbook xorshift128 generator, stepped on its own.
struct Xorshift128
{
    uint32_t x, y, z, w;
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ (t ^ (t >> 8));
        return w;
    }
};

TEST_F(GILightsTest, DebugColoursFollowTheXorshiftAndBlendWithTheBase)
{
    uint32_t state[4] = {123456789u, 362436069u, 521288629u, 88675123u};
    Xorshift128 reference{state[0], state[1], state[2], state[3]};
    for (int round = 0; round < 4; ++round)
    {
        const float blue = float(reference.Next() & 0x7FFFFF) / 8388608.0f;
        const float green = float(reference.Next() & 0x7FFFFF) / 8388608.0f;
        const float red = float(reference.Next() & 0x7FFFFF) / 8388608.0f;
        const ColorRGBA base(0.2f, 0.4f, 0.6f, 0.0f);
        const ColorRGBA c = round % 2 == 0 ? RandomDebugColor(state, nullptr) : RandomDebugColor(state, &base);
        EXPECT_FLOAT_EQ(round % 2 == 0 ? red : (red + 0.2f) * 0.5f, c.r) << round;
        EXPECT_FLOAT_EQ(round % 2 == 0 ? green : (green + 0.4f) * 0.5f, c.g) << round;
        EXPECT_FLOAT_EQ(round % 2 == 0 ? blue : (blue + 0.6f) * 0.5f, c.b) << round;
        EXPECT_EQ(1.0f, c.a);
        EXPECT_EQ(reference.x, state[0]);
        EXPECT_EQ(reference.w, state[3]);
    }
    const ColorRGBA blended = BlendByteColor(255, 0, 51, ColorRGBA(0.0f, 1.0f, 0.2f, 0.0f));
    EXPECT_FLOAT_EQ(0.5f, blended.r);
    EXPECT_FLOAT_EQ(0.5f, blended.g);
    EXPECT_FLOAT_EQ(0.2f, blended.b);
    EXPECT_EQ(1.0f, blended.a);

    const struct
    {
        uint32_t index;
        const char* name;
    } names[] = {{0, "ref"}, {1, "sse"}, {2, "nil"}, {4, "nil"}, {5, "neo"}, {6, "nil"}, {uint32_t(-1), "nil"}};
    for (const auto& n : names)
        EXPECT_STREQ(n.name, GetSolverTypeNameNoDefault(n.index)) << n.index;
}
} // namespace
