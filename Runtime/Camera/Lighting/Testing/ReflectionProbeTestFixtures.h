#pragma once
// Test support for reflection probes: probes on game objects at chosen positions, registered the way
// a fresh component is, with the registry of the render settings, a time manager whose frames the
// tests step, the quality level's realtime-probe switch, and a face renderer that records the steps
// of realtime renders instead of drawing them.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/Lighting/ReflectionProbeFaceRenderer.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <string>
#include <vector>

namespace ReflectionProbeTestFixtures
{
inline void AddReflectionProbeClassForTests()
{
    AddCoreClassHookInstallerForTests(&ReflectionProbe::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&InstallProjectSettingsClassHooks);
}

// Every call of a step, and the cube textures the context held while faces rendered.
class RecordingFaceRenderer : public ReflectionProbeFaceRenderer
{
public:
    void RenderCubeFaces(ReflectionProbe& probe, RenderTexture*, int faceMask, bool) override
    {
        calls.push_back("faces " + std::to_string(faceMask) + " " + probe.GetName());
        const ReflectionProbeContext& context = GetReflectionProbeRegistry()->GetContext();
        for (const ReflectionProbeCubeRecord& record : context.m_CubeRecords)
            texturesWhileRendering.push_back(record.texture);
    }
    void RenderFlat(ReflectionProbe& probe, RenderTexture*, bool) override { calls.push_back("flat " + std::string(probe.GetName())); }
    void Convolve(RenderTexture*, RenderTexture*, int firstLevel, uint32_t, bool gather) override
    {
        calls.push_back("convolve " + std::to_string(firstLevel) + (gather ? " gather" : ""));
    }
    void Copy(RenderTexture*, Texture*) override { calls.push_back("copy"); }

    std::vector<std::string> calls;
    std::vector<uint32_t> texturesWhileRendering;
};

// The probes' fixture over a base fixture: the lighting one, or the camera's for tests that draw.
template<class Base>
class ReflectionProbeTestOver : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        CreateReflectionProbeRegistry();
        m_Time = static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        m_Quality = static_cast<QualitySettings*>(
            Object::CreateByFactory(&g_QualitySettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Quality->ResetToDefaults();
        SetGlobalManager(kQualitySettingsSlot, m_Quality);
        SetRealtimeProbesAllowed(true);
        GetReflectionProbeRegistry()->SetFaceRenderer(&recorder);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : this->m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        this->m_GameObjects.clear();
        // The registry's hidden camera is an object of the scene's like any other (the player's
        // clean-up destroys it with the rest): it goes with the test that had a probe drawn.
        Object* camera = Object::FindByInstanceID(GetReflectionProbeRegistry()->m_Camera);
        if (camera != nullptr && camera->IsDerivedFrom(g_ComponentClassRecord))
        {
            if (GameObject* owner = static_cast<Component*>(camera)->GetGameObject())
                DestroyObjectWithRules(owner, false);
        }
        GetReflectionProbeRegistry()->m_Camera = 0;
        // The pooled jobs' textures go with the free jobs.
        GetReflectionProbeRegistry()->OnActiveSceneChanged();
        DestroyReflectionProbeRegistry();
        SetGlobalManager(kQualitySettingsSlot, nullptr);
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DestroyObjectNow(m_Quality);
        DestroyObjectNow(m_Time);
        SetReflectionProbeGIReadyQuery(nullptr);
        Base::TearDown();
    }
    void SetRealtimeProbesAllowed(bool allowed)
    {
        const_cast<QualitySetting&>(m_Quality->GetCurrent()).realtimeReflectionProbes = allowed;
    }
    // A reset probe on a new game object at the position, added as a fresh component is.
    ReflectionProbe* NewProbe(const char* name, const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, true);
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            Object::CreateByFactory(&g_ReflectionProbeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        probe->ResetToDefaults();
        gameObject->AppendComponentPair(*probe);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        transform->SetLocalScale(scale);
        probe->AfterLoad(0);
        this->m_GameObjects.push_back(gameObject);
        return probe;
    }
    ReflectionProbe* NewRealtimeProbe(const char* name, int refreshMode, int timeSlicing)
    {
        ReflectionProbe* probe = NewProbe(name, Vector3f(0, 0, 0));
        probe->m_Mode = kReflectionProbeModeRealtime;
        probe->m_RefreshMode = refreshMode;
        probe->m_TimeSlicingMode = timeSlicing;
        return probe;
    }
    // One player frame: the frame count advances, then the registry's frame work runs.
    void Frame()
    {
        m_Time->Update();
        GetReflectionProbeRegistry()->Update();
    }

    RecordingFaceRenderer recorder;
    TimeManager* m_Time = nullptr;
    QualitySettings* m_Quality = nullptr;
};

using ReflectionProbeTest = ReflectionProbeTestOver<LightingTestFixtures::LightingTest>;
} // namespace ReflectionProbeTestFixtures
