#pragma once
// Test support for the Animator's script rows on the real managed runtime: an Animator on an active
// rig (Rig > Cube) bound to a controller of three layers (an arms layer, a layer synchronized to the
// body's state machine, the body layer) whose states play a clip rising along y, with a float, an
// int, a bool, a trigger and a float of a non-ASCII name; and the calls of the tests' scripts
// (AnimatorScripts.dll, class AnimatorPlayCalls).

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorScriptRig
{
using AnimatorTestSupport::Crc;

inline const char* NonAsciiName() { return "Gr\xc3\xb6\xc3\x9f" "e"; }

class AnimatorScriptRigTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        if (GetJobWorkerPool() == nullptr)
        {
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
            m_OwnsJobs = true;
        }
        Transform::InstallClassHooks();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        if (GetAnimationBindingRegistry() == nullptr)
        {
            CreateAnimationBindingRegistry(nullptr);
            m_OwnsRegistry = true;
        }
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Rig = AnimatorTestSupport::NewNode("Rig");
        m_Cube = AnimatorTestSupport::NewNode("Cube", m_Rig);
        std::string error;
        m_Animator = static_cast<Animator*>(AddComponent(*m_Rig->GetGameObject(), 95, nullptr, &error));
        ASSERT_NE(nullptr, m_Animator) << error;
        m_Clip = AnimatorRigSupport::NewRiseClip("Cube", 0.0f, -1.0f, 1.0f, 2.0f);
        m_Controller = NewController("Rig controller", true);
    }
    void TearDown() override
    {
        if (m_Rig != nullptr)
            DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        for (Playable* playable : m_Playables)
        {
            if (auto* controller = dynamic_cast<AnimatorControllerPlayable*>(playable))
                controller->SetAnimatorController(nullptr);
            DestroyPlayable(playable);
        }
        for (AnimatorController* controller : m_Controllers)
            DestroyObjectNow(controller);
        RunPlayableDeletionPass();
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
        if (m_OwnsRegistry)
            DestroyAnimationBindingRegistry(nullptr);
        if (m_OwnsJobs)
            DestroyMainJobWorkerPool();
        ClipTest::TearDown();
    }

    // Layers: 0 "Arms" (Wave, Point), 1 synchronized to the body's state machine, 2 "Base Layer"
    // (Idle, known by name, path and full path, then Run). Without withSpeed the float "Speed" is
    // left out.
    AnimatorController* NewController(const char* name, bool withSpeed)
    {
        std::vector<FixtureValue> parameters = {{kCount, kIntType}, {kFlag, kBoolType}, {kJump, kTriggerType}, {Crc(NonAsciiName()), kFloatType}};
        if (withSpeed)
            parameters.insert(parameters.begin(), FixtureValue{kSpeed, kFloatType});
        ValueArrayConstant* values = m_Build.Values(parameters);
        ValueArray* defaults = m_Build.Defaults(*values);
        if (withSpeed)
            defaults->m_FloatValues[0] = 2.5f;
        auto twoStates = [&](uint32_t first, uint32_t path, uint32_t fullPath, uint32_t second, uint32_t motionSets) {
            StateConstantDescription a, b;
            a.nameID = first;
            a.pathID = path;
            a.fullPathID = fullPath;
            b.nameID = b.pathID = b.fullPathID = second;
            a.loop = b.loop = true;
            std::vector<BlendTreeConstant*> trees(motionSets, m_Build.SingleClipTree(0));
            return m_Build.StateMachine({m_Build.State({}, trees, a), m_Build.State({}, trees, b)}, 0, {}, {}, motionSets);
        };
        StateMachineConstant* arms = twoStates(kWave, kWave, kWave, kPoint, 1);
        StateMachineConstant* body = twoStates(kIdle, kIdlePath, kIdleFullPath, kRun, 2);
        LayerConstant* armsLayer = m_Build.Layer(0, 0, 1.0f);
        armsLayer->m_Binding = Crc("Arms");
        LayerConstant* synchronized = m_Build.Layer(1, 1, 1.0f);
        synchronized->m_Binding = Crc("Synced");
        LayerConstant* base = m_Build.Layer(1, 0, 1.0f);
        base->m_Binding = Crc("Base Layer");
        for (LayerConstant* layer : {armsLayer, synchronized, base})
            InitFullHumanPoseMask(layer->m_BodyMask);
        ControllerConstant* constant = m_Build.Controller({armsLayer, synchronized, base}, {arms, body}, values, defaults);
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        controller->SetName(name);
        for (const char* text : {"Speed", "Count", "Flag", "Jump", "Arms", "Synced", "Base Layer", "Idle", "Run", "Wave", "Point"})
            HashAndStoreName(controller->GetTableOfStrings(), text);
        HashAndStoreName(controller->GetTableOfStrings(), NonAsciiName());
        controller->SetControllerConstant(constant, 4096);
        controller->GetAnimationClips().push_back(m_Clip->GetInstanceID());
        controller->BuildRuntimeData();
        m_Controllers.push_back(controller);
        return controller;
    }

    // The rig active and the controller set: bound, the owned controller playable driving it.
    void Start()
    {
        m_Rig->GetGameObject()->SetActive(true);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        ASSERT_NE(nullptr, m_Animator->GetOwnedControllerPlayable());
    }
    AnimatorControllerPlayable& Owned() const { return *m_Animator->GetOwnedControllerPlayable(); }
    ScriptingObjectPtr Wrapper() const { return GetManagedWrapper(m_Animator); }

    // The text of AnimatorPlayCalls.method, the Animator first.
    template<class AddRest>
    std::string Call(const char* method, int count, AddRest addRest)
    {
        return AnimatorScriptTestSupport::CallScript("AnimatorPlayCalls", method, count, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(Wrapper());
            addRest(arguments);
        });
    }
    // A parameter call by name (name not null) or by id; the getter's value or "-".
    std::string Parameter(const char* call, const char* name, uint32_t id, float value = 0.0f)
    {
        return Call("Parameter", 6, [&](ManagedArgumentList& arguments) {
            arguments.AddString(call);
            arguments.AddString(name != nullptr ? name : "");
            arguments.AddInt(int32_t(id));
            arguments.AddBoolean(name != nullptr);
            arguments.AddFloat(value);
        });
    }
    static std::vector<std::string> Messages(const LogCapture& log)
    {
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        return messages;
    }

    const uint32_t kSpeed = Crc("Speed"), kCount = Crc("Count"), kFlag = Crc("Flag"), kJump = Crc("Jump");
    const uint32_t kIdle = Crc("Idle"), kIdlePath = Crc("Body.Idle"), kIdleFullPath = Crc("Base Layer.Idle");
    const uint32_t kRun = Crc("Run"), kWave = Crc("Wave"), kPoint = Crc("Point");

    bool m_OwnsJobs = false;
    bool m_OwnsRegistry = false;
    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
    Transform* m_Rig = nullptr;
    Transform* m_Cube = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    std::vector<AnimatorController*> m_Controllers;
    std::vector<Playable*> m_Playables;
};
} // namespace AnimatorScriptRig
