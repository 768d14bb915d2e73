#pragma once
// Test support for the runtime manager's tests: a fixture over a scene fixture (Base) that installs
// the kit's allocator and makes one runtime manager with real-time GI on, whose update managers are
// recording ones; the allocator must read 0 once the manager is gone.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/Testing/RecordingUpdateManager.h"
#include "Runtime/Allocator/MemoryLabels.h"

#include <gtest/gtest.h>

#include <vector>

template<class Base>
class RecordingRuntimeManagerTest : public Base
{
protected:
    RecordingRuntimeManagerTest() : m_Allocator(static_cast<int>(kMemGI)) {}
    void SetUp() override
    {
        Base::SetUp();
        GIKit::SetAllocator(&m_Allocator);
        m_Settings.hasLightmapSettings = true;
        m_Settings.enableRealtimeLightmaps = true;
        m_Manager = new EnlightenRuntimeManager(8, &MakeRecording, &m_Made);
        m_Manager->RecreateUpdateManager(m_Settings);
        ASSERT_EQ(1u, m_Made.size());
    }
    void TearDown() override
    {
        delete m_Manager;
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        GIKit::SetAllocator(nullptr);
        Base::TearDown();
    }
    // The newest update manager the runtime manager made.
    GIKit::RecordingUpdateManager& Kit() { return *m_Made.back(); }

    GIKit::AnsiAllocator m_Allocator;
    GIRuntimeSettings m_Settings;
    std::vector<GIKit::RecordingUpdateManager*> m_Made;
    EnlightenRuntimeManager* m_Manager = nullptr;

private:
    static GIKit::BaseUpdateManager* MakeRecording(int32_t, void* made)
    {
        GIKit::UpdateManagerProperties properties;
        auto* manager = new GIKit::RecordingUpdateManager(properties);
        static_cast<std::vector<GIKit::RecordingUpdateManager*>*>(made)->push_back(manager);
        return manager;
    }
};
