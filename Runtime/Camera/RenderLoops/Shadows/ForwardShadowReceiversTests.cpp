#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadowReceivers.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct OneLight
{
    ActiveLight active;
    explicit OneLight(int32_t type, const Vector3f& position, float range)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Type = type;
        data->m_Range = range;
        data->m_LightToWorld.MakeTranslation(position);
        data->m_WorldToLight.MakeTranslation(-position);
        Light::UpdateDerivedData(*data);
        memset(static_cast<void*>(&active), 0, sizeof(active));
        active.lightData = data;
        active.type = type;
    }
    ~OneLight() { active.lightData->Release(); }
};

TEST(ForwardShadowReceivers, ALocalLightWhollyBeyondTheShadowDistanceGetsNoRecord)
{
    // The camera at the origin looking down -z: view depth is -z.
    const Matrix4x4f worldToCamera = Matrix4x4f::kIdentity;
    struct Case
    {
        int32_t type;
        float z;
        bool recorded;
    };
    const Case cases[] = {
        {kLightPoint, -40.0f, false}, {kLightPoint, -34.0f, true}, {kLightPoint, 500.0f, true},
        {kLightSpot, -36.0f, false},  {kLightDirectional, -1e6f, true},
    };
    dynamic_array<ForwardShadowedLight> records(kMemTempAlloc);
    size_t expectedCount = 0;
    for (const Case& c : cases)
    {
        OneLight light(c.type, Vector3f(0, 0, c.z), 5.0f);
        ForwardShadowedLight* record =
            AddShadowedLightJob(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2), light.active, worldToCamera, 30.0f, records);
        EXPECT_EQ(c.recorded, record != nullptr) << c.type << " " << c.z;
        if (record == nullptr)
            continue;
        ++expectedCount;
        EXPECT_EQ(&light.active, record->light);
        EXPECT_EQ(0, record->texture.textureID);
        EXPECT_EQ(Vector3f(0.5f, 1, 1), record->receiverBounds.min);
        EXPECT_EQ(Vector3f(1.5f, 3, 5), record->receiverBounds.max);
        EXPECT_EQ(nullptr, record->cached);
        EXPECT_EQ(nullptr, record->job);
        EXPECT_FALSE(record->ownsTexture);
    }
    EXPECT_EQ(expectedCount, records.size());
}

TEST(ForwardShadowReceivers, ReceiverParamsWriteTheMatrixTextureFadeAndHalfTexelOffsets)
{
    NullGfxDevice device;
    ShaderPassContext state(false);
    const ForwardShadowFade fade = {100.0f, 40.0f, 40.0f};
    ShaderTextureBinding texture = {};
    texture.textureID = 77;
    texture.dimension = 2;
    texture.texelSize[0] = 1.0f / 1024.0f;
    texture.texelSize[1] = 1.0f / 512.0f;
    texture.texelSize[2] = 1024.0f;
    texture.texelSize[3] = 512.0f;
    Matrix4x4f worldToShadow;
    worldToShadow.MakeTranslation(Vector3f(4, 5, 6));

    for (const int32_t type : {kLightSpot, kLightDirectional, kLightPoint})
    {
        OneLight light(type, Vector3f(1, 2, 3), 8.0f);
        light.active.lightData->m_Shadows.m_Strength = 0.75f;
        device.GetBuiltinVector(kBuiltinVectorLightPositionRange) = Vector4f(9, 9, 9, 9);
        SetForwardShadowReceiverParams(device, fade, *light.active.lightData, texture, worldToShadow, state);
        EXPECT_EQ(worldToShadow.GetPosition(), device.GetBuiltinMatrix(kBuiltinMatrixWorldToShadowFirst).GetPosition());
        if (type == kLightPoint)
            EXPECT_EQ(Vector4f(1, 2, 3, 0.125f), device.GetBuiltinVector(kBuiltinVectorLightPositionRange));
        else
            EXPECT_EQ(Vector4f(9, 9, 9, 9), device.GetBuiltinVector(kBuiltinVectorLightPositionRange));
        const Vector4f expectedFade = ComputeShadowFadeData(100.0f, 0.75f, 40.0f, 40.0f);
        EXPECT_FLOAT_EQ(0.25f, expectedFade.x);
        EXPECT_EQ(expectedFade, device.GetBuiltinVector(kBuiltinVectorLightmapFade));
        EXPECT_EQ(expectedFade, device.GetBuiltinVector(kBuiltinVectorLightShadowData));
        EXPECT_EQ(Vector4f(-0.00048828125f, -0.0009765625f, 0, 0),
                  device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst));
        EXPECT_EQ(Vector4f(0.00048828125f, -0.0009765625f, 0, 0),
                  device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst + 1));
        EXPECT_EQ(Vector4f(-0.00048828125f, 0.0009765625f, 0, 0),
                  device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst + 2));
        EXPECT_EQ(Vector4f(0.00048828125f, 0.0009765625f, 0, 0),
                  device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst + 3));
    }
    FastPropertyName name;
    name.Init("_ShadowMapTexture");
    const int index = state.globalProperties.Find(kShaderPropertyTexture, name.index);
    ASSERT_GE(index, 0);
    const ShaderPropertyTextureValue* value =
        reinterpret_cast<const ShaderPropertyTextureValue*>(state.globalProperties.GetValueAddress(index));
    EXPECT_EQ(77u, value->textureID);
}
} // namespace
