#pragma once
// Binding tests over the lighting settings: a fresh LightmapSettings in its global slot and none in
// the render settings' slot for each test, the slots' earlier occupants put back afterwards.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"

#include <gtest/gtest.h>

namespace TransformBindingTestSupport
{
class LightmapSettingsSlotTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_PreviousLightmaps = GetGlobalManagerOrNull(kLightmapSettingsSlot);
        m_PreviousRender = GetGlobalManagerOrNull(kRenderSettingsSlot);
        m_Settings = static_cast<LightmapSettings*>(
            Object::CreateByFactory(&g_LightmapSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Settings);
        SetGlobalManager(kLightmapSettingsSlot, m_Settings);
        SetGlobalManager(kRenderSettingsSlot, nullptr);
    }
    void TearDown() override
    {
        SetGlobalManager(kLightmapSettingsSlot, m_PreviousLightmaps);
        SetGlobalManager(kRenderSettingsSlot, m_PreviousRender);
        if (m_Settings != nullptr)
            DestroyObjectNow(m_Settings);
        TransformBindingTest::TearDown();
    }

    Object* m_PreviousLightmaps = nullptr;
    Object* m_PreviousRender = nullptr;
    LightmapSettings* m_Settings = nullptr;
};
} // namespace TransformBindingTestSupport
