// The particle classes as scripts call them, under the real scripting runtime: the area's
// registration, module structs without a system, the plain fields and multipliers of the modules,
// the rules every module setter and getter keeps (waiting for the jobs, marking the system as
// changed by a script) and a setter called while the update jobs run.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/ParticleSystem/Bindings/ParticleCurveBindings.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleBindings.h"
#include "Runtime/ParticleSystem/Bindings/Testing/ParticleBindingTestSupport.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// Natives that the tests call as the runtime does, with arguments a script cannot pass.
void ParticleSystem_ShapeModule_CUSTOM_SetEnabled(ScriptingObject* system, uint8_t value);
bool ParticleSystem_ShapeModule_CUSTOM_GetEnabled(ScriptingObject* system);
int32_t ParticleSystem_TextureSheetAnimationModule_CUSTOM_GetCycleCount(ScriptingObject* system);
void ParticleSystem_TrailModule_CUSTOM_SetTextureMode(ScriptingObject* system, float value);
int32_t ParticleSystemRenderer_CUSTOM_GetMeshes(ScriptingObject* self, ScriptingObject* meshes);
int32_t ParticleSystem_EmissionModule_CUSTOM_GetBursts(ScriptingObject* system, ScriptingObject* bursts);
void ParticleSystem_ColorOverLifetimeModule_CUSTOM_GetColor(ScriptingObject* system, ScriptMinMaxGradient* gradient);

namespace particle_binding_tests
{
// The renderers a shape can emit from, as objects a script can pass.
const bool g_MeshRenderersForShapeSources = AddCoreClassHookInstallerForTests(&InstallMeshRendererClassHooks) &&
                                            AddCoreClassHookInstallerForTests(&InstallSkinnedMeshRendererClassHooks);

const char* const kOwnInstance =
    "NullReferenceException:Do not create your own module instances, get them from a ParticleSystem instance";

int g_SyncCalls = 0;
int g_SyncsWithGeometry = 0;
void CountSync(bool waitForGeometry)
{
    ++g_SyncCalls;
    g_SyncsWithGeometry += waitForGeometry ? 1 : 0;
}

class ParticleScriptTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareParticleBindingScripts());
        ParticleSystemTest::SetUp();
    }
    void TearDown() override
    {
        SetParticleJobSyncObserver(nullptr);
        ParticleSystemTest::TearDown();
    }
    ParticleSystem* NewScriptSystem(ScriptingObjectPtr& wrapper, const Vector3f& position = Vector3f(0, 0, 0))
    {
        ParticleSystem* system = NewSystem(false, position);
        wrapper = GetManagedWrapper(system);
        EXPECT_NE(nullptr, wrapper);
        return system;
    }
};

// "ZanthEngine.ParticleSystem/ShapeModule::SetRadius" as (struct, method).
struct BindingName
{
    std::string structName;
    std::string method;
};

BindingName SplitModuleBinding(const std::string& name)
{
    const size_t slash = name.find('/');
    const size_t separator = name.find("::");
    return {name.substr(slash + 1, separator - slash - 1), name.substr(separator + 2)};
}

bool IsModuleListBinding(const BindingName& binding)
{
    static const char* const kListAccessors[] = {
        "SetCustomSimulationSpace", "GetCustomSimulationSpace", "GetBurstCount", "SetBursts", "GetBursts", "SetMesh",
        "GetMesh", "SetMeshRenderer", "GetMeshRenderer", "SetSkinnedMeshRenderer", "GetSkinnedMeshRenderer",
        "GetMaxPlaneCount", "SetPlane", "GetPlane", "GetMaxColliderCount", "SetCollider", "GetCollider",
        "SetLightPrefab", "GetLightPrefab"};
    if (binding.structName == "Particle")
        return true;
    if (binding.structName == "SubEmittersModule")
        return binding.method != "SetEnabled" && binding.method != "GetEnabled";
    return std::find(std::begin(kListAccessors), std::end(kListAccessors), binding.method) != std::end(kListAccessors);
}

// Gives back a script gradient's native copy, as the managed gradient's finalizer would: the test's
// gradients are unreachable once it ends, and no collection runs before the program's leak check.
void ReleaseScriptGradient(ScriptingObjectPtr script)
{
    if (script == nullptr)
        return;
    Gradient* gradient = static_cast<Gradient*>(GetScriptingRecordPointer(script));
    SetScriptingRecordPointer(script, nullptr);
    ZANTH_DELETE(gradient, kMemScriptingNativeRuntime);
}

void ReleaseScriptGradients(ScriptMinMaxGradient& value)
{
    ReleaseScriptGradient(value.gradientMin);
    ReleaseScriptGradient(value.gradientMax);
    value = ScriptMinMaxGradient{};
}

// A script gradient's native copy: its colour keys (r g b at time), then its alpha keys (a at time),
// times in 1/65535; "none" without one.
std::string ScriptGradientKeys(ScriptingObjectPtr script)
{
    const Gradient* gradient = script != nullptr ? static_cast<const Gradient*>(GetScriptingRecordPointer(script)) : nullptr;
    if (gradient == nullptr)
        return "none";
    std::string text;
    char key[48];
    for (int i = 0; i < gradient->m_NumColorKeys; ++i)
    {
        const ColorRGBA32& c = gradient->m_Keys[i];
        snprintf(key, sizeof(key), "%s%d %d %d@%d", i == 0 ? "" : ", ", c.r, c.g, c.b, gradient->m_ColorTimes[i]);
        text += key;
    }
    text += " |";
    for (int i = 0; i < gradient->m_NumAlphaKeys; ++i)
    {
        snprintf(key, sizeof(key), "%s %d@%d", i == 0 ? "" : ",", gradient->m_Keys[i].a, gradient->m_AlphaTimes[i]);
        text += key;
    }
    return text;
}

// The curve and colour getters, which check the struct's system as the setters do.
bool IsValueGetter(const std::string& name)
{
    static const std::vector<std::string> installed = [] {
        std::vector<std::string> names;
        const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(66);
        for (int i = 0; area != nullptr && area->names[i] != nullptr; ++i)
            names.push_back(area->names[i]);
        return names;
    }();
    const size_t separator = name.find("::");
    if (name.compare(separator + 2, 3, "Get") != 0 || (name.size() > 10 && name.compare(name.size() - 10, 10, "Multiplier") == 0))
        return false;
    for (const char* colour : {"::GetStartColor", "::GetColor", "::GetColorOverLifetime", "::GetColorOverTrail"})
        if (name.compare(separator, std::string::npos, colour) == 0)
            return true;
    return std::find(installed.begin(), installed.end(), name + "Multiplier") != installed.end();
}

std::vector<std::string> InstalledNames()
{
    std::vector<std::string> names;
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(66);
    if (area != nullptr)
        for (int i = 0; area->names[i] != nullptr; ++i)
            names.push_back(area->names[i]);
    return names;
}

// ---- Registration ---------------------------------------------------------------------------------

TEST_F(ParticleScriptTest, TheAreaIsInstalledInTableOrderAndEveryNameResolves)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(66);
    ASSERT_NE(nullptr, area);
    EXPECT_STREQ("ParticleSystem", area->name);
    const std::vector<std::string> names = InstalledNames();
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_NE(nullptr, area->functions[i]) << names[i];
        const size_t separator = names[i].find("::");
        const std::string classPath = names[i].substr(std::string("ZanthEngine.").size(), separator - std::string("ZanthEngine.").size());
        ScriptingClassPtr klass = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", classPath.c_str());
        ASSERT_NE(nullptr, klass) << names[i];
        EXPECT_FALSE(ScriptingFindMethod(klass, names[i].substr(separator + 2).c_str(), -1).IsNull()) << names[i];
    }
    // The twenty-one module structs, MainModule first: plain fields and multipliers (271),
    // references, bursts and sub-emitter lists (34), curves (51 times three) and colours (10); then
    // the particle record's 3, ZanthEngine.ParticleSystem's own 53, the renderer's 31, the
    // collision event's 2 and the extensions' 6.
    ASSERT_EQ(271u + 34u + 153u + 10u + 3u + 53u + 31u + 2u + 6u, names.size());
    ASSERT_EQ(563u, names.size());
    EXPECT_EQ("ZanthEngine.ParticleSystem/Particle::GetCurrentSize", names[468]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/MainModule::SetEnabled", names[0]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/MainModule::GetEnabled", names[1]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/MainModule::SetStartDelay", names[8]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/MainModule::GetStartDelay", names[9]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/MainModule::SetStartDelayMultiplier", names[10]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/MainModule::GetStartDelayMultiplier", names[11]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/EmissionModule::SetEnabled", names[68]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/ShapeModule::SetEnabled", names[81]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/ShapeModule::INTERNAL_CALL_SetBox", names[97]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/TrailModule::SetEnabled", names[438]);
    EXPECT_EQ("ZanthEngine.ParticleSystem/TrailModule::GetWidthOverTrailMultiplier", names[463]);
    EXPECT_EQ("ZanthEngine.ParticleSystem::get_startDelay", names[471]);
    EXPECT_EQ("ZanthEngine.ParticleSystem::Internal_Simulate", names[511]);
    EXPECT_EQ("ZanthEngine.ParticleSystem::GetCustomParticleDataInternal", names[523]);
    EXPECT_EQ("ZanthEngine.ParticleSystemRenderer::get_renderMode", names[524]);
    EXPECT_EQ("ZanthEngine.ParticleCollisionEvent::InstanceIDToColliderComponent", names[555]);
    EXPECT_EQ("ZanthEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize", names[557]);
    EXPECT_EQ("ZanthEngine.ParticleSystemExtensionsImpl::SetTriggerParticles", names.back());
}

// ---- Structs without a system -----------------------------------------------------------------------

TEST_F(ParticleScriptTest, AStructWithoutALiveSystemRaisesOnSetAndReadsZeros)
{
    // Made by the script itself.
    EXPECT_EQ(std::string(kOwnInstance) + "|False 0 0 0 0 0 0", CallParticleScript("Shape", {nullptr}));

    // Handed out by a system that is gone since.
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    system->shapeModule.radius = 3.0f;
    // The speed range keeps its default (0, 1).
    ASSERT_EQ("stored|True 3 1 1 1 0 1", CallParticleScript("Shape", {wrapper}));
    GameObject* gameObject = system->GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
    DestroyObjectWithRules(gameObject, false);
    ASSERT_EQ(nullptr, GetScriptingObjectNativePointer(wrapper));
    EXPECT_EQ(std::string(kOwnInstance) + "|False 0 0 0 0 0 0", CallParticleScript("Shape", {wrapper}));
}

// ---- Fields -------------------------------------------------------------------------------------

TEST_F(ParticleScriptTest, PlainFieldsAreStoredUncheckedAndReadBack)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    EXPECT_EQ("-1 4 5 6 5", CallParticleScript("WriteShape", {wrapper}, {-1.0f, 4.0f}));
    EXPECT_EQ(-1.0f, system->shapeModule.radius);
    EXPECT_EQ(4.0f, system->shapeModule.boxX);
    EXPECT_EQ(5.0f, system->shapeModule.boxY);
    EXPECT_EQ(6.0f, system->shapeModule.boxZ);
    EXPECT_EQ(5, system->shapeModule.type);

    EXPECT_EQ("-5 0.25 False False", CallParticleScript("WriteMain", {wrapper}, {-5.0f, 0.25f}));
    EXPECT_EQ(-5, system->initialModule->maxNumParticles);
    // Stored as given: the consistency checks of loading are not the setters'.
    EXPECT_EQ(0.25f, system->GetMainState().lengthInSec);
    EXPECT_FALSE(system->GetMainState().looping);
    EXPECT_FALSE(system->GetMainState().playOnAwake);
}

// A number for a curve is that constant, a colour for a module's colour that colour, the size
// without an axis the X axis's "startSize", and the spaces, modes and shape go in as their numbers.
TEST_F(ParticleScriptTest, PlainValuesAndNamedModesStoreTheirNumbers)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    InitialModule& initial = *system->initialModule;
    initial.startSizeY.SetScalar(7.0f);
    EXPECT_EQ("Constant 5 Color 1 0 1 2.5 World Shape 40 ConeVolume", CallParticleScript("WritePlainly", {wrapper}));
    EXPECT_EQ(0, initial.startSpeed.minMaxState);
    EXPECT_EQ(5.0f, initial.startSpeed.scalar);
    EXPECT_EQ(0, initial.startColor.minMaxState);
    const ColorRGBA32 red = initial.startColor.maxColor;
    EXPECT_EQ(255, red.r);
    EXPECT_EQ(0, red.g);
    EXPECT_EQ(0, red.b);
    EXPECT_EQ(255, red.a);
    EXPECT_EQ(2.5f, initial.startSize.scalar);
    EXPECT_EQ(7.0f, initial.startSizeY.scalar) << "the Y size keeps its own";
    EXPECT_EQ(1, system->GetMainState().moveWithTransform);
    EXPECT_EQ(2, system->GetMainState().scalingMode);
    EXPECT_EQ(40.0f, system->emissionModule.data.rateOverTime.scalar);
    EXPECT_EQ(8, system->shapeModule.type);

    // Read by name from what the system holds; a number no name stands for reads as itself.
    struct Case
    {
        int32_t space, scaling, shape;
        const char* read;
    };
    for (Case c : {Case{2, 0, 13, "Custom Hierarchy MeshRenderer 3"}, Case{0, 1, 16, "Local Local BoxEdges 3"},
                   Case{5, 7, 17, "5 7 17 3"}})
    {
        system->GetMainState().moveWithTransform = c.space;
        system->GetMainState().scalingMode = c.scaling;
        system->shapeModule.type = c.shape;
        initial.startSize.SetScalar(3.0f);
        EXPECT_EQ(c.read, CallParticleScript("ReadNamed", {wrapper}));
    }
}

// The other modules' modes go in as their numbers by their enums and read back by name; a number no
// name stands for reads as itself. sendCollisionMessages is usesCollisionMessages.
TEST_F(ParticleScriptTest, TheModulesModesStoreTheirNumbersAndReadBackByName)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    EXPECT_EQ("World Collision2D Low True Callback Kill Callback Kill SingleRow Tile Current Medium",
              CallParticleScript("WriteModes", {wrapper}));
    CollisionModule& collision = *system->collisionModule;
    TriggerModule& trigger = *system->triggerModule;
    EXPECT_EQ(1, collision.type);
    EXPECT_EQ(1, collision.collisionMode);
    EXPECT_EQ(2, collision.quality);
    EXPECT_TRUE(collision.collisionMessages);
    EXPECT_EQ(2, trigger.inside);
    EXPECT_EQ(1, trigger.outside);
    EXPECT_EQ(2, trigger.enter);
    EXPECT_EQ(1, trigger.exit);
    EXPECT_EQ(1, system->uvModule->animationType);
    EXPECT_EQ(1, system->trailModule->textureMode);
    EXPECT_EQ(1, system->inheritVelocityModule->m_Mode);
    EXPECT_EQ(1, system->noiseModule->quality);

    for (int32_t* mode : {&collision.type, &collision.collisionMode, &collision.quality, &trigger.inside, &trigger.outside,
                          &trigger.enter, &trigger.exit, &system->uvModule->animationType, &system->trailModule->textureMode,
                          &system->inheritVelocityModule->m_Mode, &system->noiseModule->quality})
        *mode = 7;
    EXPECT_EQ("7 7 7 True 7 7 7 7 7 7 7 7", CallParticleScript("ReadModes", {wrapper}));
    EXPECT_EQ("False False", CallParticleScript("SendNoCollisionMessages", {wrapper}));
    EXPECT_FALSE(collision.collisionMessages);
}

// A sub-emitter's type and properties go in as their numbers, collision (1) with colour and
// rotation (1 + 4), then death (2) with everything (7), and read back by name; numbers no name
// stands for read as themselves.
TEST_F(ParticleScriptTest, ASubEmittersKindAndInheritanceStoreTheirNumbersAndReadBackByName)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    system->subModule->subEmitters.clear();
    ScriptingObjectPtr other = nullptr;
    NewScriptSystem(other);
    EXPECT_EQ("Collision InheritColor, InheritRotation|Death InheritEverything",
              CallParticleScript("TypedSubEmitter", {wrapper, other}));
    ASSERT_EQ(1u, system->subModule->subEmitters.size());
    SubEmitterData& entry = system->subModule->subEmitters[0];
    EXPECT_EQ(2, entry.type);
    EXPECT_EQ(7, entry.properties);
    entry.type = 9;
    entry.properties = 8;
    EXPECT_EQ("9 8", CallParticleScript("ReadSubEmitter", {wrapper}));
    entry.type = 0;
    entry.properties = 2;
    EXPECT_EQ("Birth InheritSize", CallParticleScript("ReadSubEmitter", {wrapper}));
}

// One size on every axis: 0.75 for the particle emitted with it, the system's start size (2) for
// the one emitted without; read, the size is the 3D size's X.
TEST_F(ParticleScriptTest, AnEmittedStartSizeIsTheSameOnEveryAxis)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    system->initialModule->startSize.SetScalar(2.0f);
    EXPECT_EQ("0.75 0.75 0.75 2 2 2 3 0.75", CallParticleScript("EmitSized", {wrapper}, {0.75f}));
}

TEST_F(ParticleScriptTest, ABoolIsStoredAsZeroOrOne)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    ParticleSystem_ShapeModule_CUSTOM_SetEnabled(wrapper, 2);
    EXPECT_EQ(1, *reinterpret_cast<const uint8_t*>(&system->shapeModule.enabled));
    EXPECT_TRUE(ParticleSystem_ShapeModule_CUSTOM_GetEnabled(wrapper));
    ParticleSystem_ShapeModule_CUSTOM_SetEnabled(wrapper, 0);
    EXPECT_FALSE(system->shapeModule.enabled);
}

TEST_F(ParticleScriptTest, CyclesAndTextureModeConvertBetweenFloatAndInt)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    EXPECT_EQ("3 1", CallParticleScript("Sheet", {wrapper}, {3.0f, 1.0f}));
    EXPECT_EQ(3.0f, system->uvModule->cycles);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float stored;
        int32_t read;
    };
    // Loaded values toward zero, saturated, NaN as 0.
    // 2^31 itself is past the int and saturates; the float below it and -2^31 convert exactly.
    for (Case c : {Case{2.7f, 2}, Case{-2.7f, -2}, Case{3.0e9f, 2147483647}, Case{-3.0e9f, -2147483647 - 1}, Case{nan, 0},
                   Case{2147483648.0f, 2147483647}, Case{2147483520.0f, 2147483520}, Case{-2147483648.0f, -2147483647 - 1}})
    {
        system->uvModule->cycles = c.stored;
        EXPECT_EQ(c.read, ParticleSystem_TextureSheetAnimationModule_CUSTOM_GetCycleCount(wrapper)) << c.stored;
    }
    // The trail's mode arrives as a float.
    for (Case c : {Case{1.9f, 1}, Case{-1.9f, -1}, Case{1.0e10f, 2147483647}, Case{nan, 0}})
    {
        ParticleSystem_TrailModule_CUSTOM_SetTextureMode(wrapper, c.stored);
        EXPECT_EQ(c.read, system->trailModule->textureMode) << c.stored;
    }
}

TEST_F(ParticleScriptTest, MultipliersReadTheScalarOfTheirCurve)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    // The X size reads "startSize", the Z rotation "startRotation"; the size modules' X and the
    // rotation modules' Z read "curve".
    system->initialModule->startSize.scalar = 2.0f;
    system->initialModule->startSizeY.scalar = 99.0f;
    system->initialModule->startRotation.scalar = 3.0f;
    system->initialModule->startRotationX.scalar = 99.0f;
    system->sizeModule->curve.scalar = 4.0f;
    system->sizeBySpeedModule->curve.scalar = 5.0f;
    system->rotationModule->curve.scalar = 6.0f;
    system->rotationBySpeedModule->curve.scalar = 7.0f;
    system->emissionModule.data.rateOverTime.scalar = 8.0f;
    system->noiseModule->strength.scalar = 9.0f;
    EXPECT_EQ("2 3 4 5 6 7 8 9", CallParticleScript("Multipliers", {wrapper}));
}

// ---- Setter and getter rules --------------------------------------------------------------------

TEST_F(ParticleScriptTest, EverySetterWaitsAndMarksTheSystemAndNoGetterDoesEither)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    ScriptingObjectPtr unbound = nullptr;
    SetParticleJobSyncObserver(&CountSync);
    int setters = 0;
    int getters = 0;
    for (const std::string& name : InstalledNames())
    {
        if (name.find('/') == std::string::npos)
            continue;
        const BindingName binding = SplitModuleBinding(name);
        // References, bursts and sub-emitter lists keep rules of their own, tested below.
        if (IsModuleListBinding(binding))
            continue;
        const bool setter = binding.method.find("Set") != std::string::npos;
        ScriptingStringPtr structName = ScriptingStringNew(binding.structName.c_str());
        ScriptingStringPtr method = ScriptingStringNew(binding.method.c_str());
        system->GetState().scriptModified = false;
        g_SyncCalls = 0;
        g_SyncsWithGeometry = 0;
        const std::string answer = CallParticleScript("Invoke", {wrapper, structName, method});
        EXPECT_EQ(setter, system->GetState().scriptModified) << name << " " << answer;
        EXPECT_EQ(setter ? 1 : 0, g_SyncCalls) << name;
        EXPECT_EQ(setter ? 1 : 0, g_SyncsWithGeometry) << name;
        // Without a system: setters raise the entry message, getters answer zeros.
        const std::string missing = CallParticleScript("Invoke", {unbound, structName, method});
        if (setter || IsValueGetter(name))
            EXPECT_EQ(kOwnInstance, missing) << name;
        else
            EXPECT_TRUE(missing == "0" || missing == "False" || missing == "void") << name << " " << missing;
        (setter ? setters : getters) += 1;
    }
    // 110 plain setters, two for each of 51 curves and one for each of 5 colours; getters likewise.
    EXPECT_EQ(110 + 102 + 5, setters);
    EXPECT_EQ(161 + 51 + 5, getters);
}

// Every plain property of the module structs (a number, a bool or a mode) reads back what a script
// wrote through it, and what it wrote is what the system holds: the lights' limit of 20 becomes 3,
// the trails' ratio of 1 becomes -1.25 (stored as given).
TEST_F(ParticleScriptTest, EveryPlainModulePropertyReadsBackWhatAScriptWroteThroughIt)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    ASSERT_EQ(20, system->lightsModule->maxLights);
    ASSERT_EQ(1.0f, system->trailModule->ratio);
    const std::string answer =
        CallTestScriptForText("ParticleScripts.dll", "ParticleModuleProperties", "WriteAndReadEach", {wrapper}, {});
    const size_t bar = answer.find('|');
    ASSERT_NE(std::string::npos, bar) << answer;
    const std::string verdict = answer.substr(0, bar);
    const std::string names = answer.substr(bar + 1) + " ";
    EXPECT_EQ(0u, verdict.find("checked ")) << verdict;
    EXPECT_EQ(std::string::npos, verdict.find(" wrote ")) << verdict;
    for (const char* name : {" LightsModule.maxLights ", " TrailModule.ratio ", " MainModule.duration ", " LightsModule.ratio "})
        EXPECT_NE(std::string::npos, names.find(name)) << name;
    EXPECT_EQ(3, system->lightsModule->maxLights);
    EXPECT_EQ(-1.25f, system->trailModule->ratio);
}

TEST_F(ParticleScriptTest, ASetterDuringTheUpdateJobsReturnsAfterThem)
{
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    {
        ScopedFrameClock clock(1.0f);
        clock.Frame();
        ScriptingObjectPtr wrapper = nullptr;
        ParticleSystem* system = NewScriptSystem(wrapper);
        system->shapeModule.enabled = true;
        system->shapeModule.radius = 0.01f;
        system->initialModule->startSpeed.SetScalar(0.0f);
        // A frame of about 100000 births keeps the job busy while the script runs.
        system->initialModule->maxNumParticles = 200000;
        system->emissionModule.data.rateOverTime.SetScalar(6.0e6f);
        system->Play(false);

        UpdateAllParticleSystems();
        // The frame's jobs may still run: the setter waits for them before it stores.
        EXPECT_EQ("100 0 1 2 5", CallParticleScript("WriteShape", {wrapper}, {100.0f, 0.0f}));
        ParticleStreams& streams = system->GetStreams();
        const uint32_t count = streams.GetParticleCount();
        EXPECT_GT(count, 50u) << "the frame's particles were born before the setter returned";
        float farthest = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
        {
            const Vector3f p(streams.position.x[i], streams.position.y[i], streams.position.z[i]);
            farthest = std::max(farthest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
        }
        EXPECT_LE(farthest, 0.0101f) << "the frame's jobs saw the old radius";
        system->Stop(0);
        FinishAllParticleSystems();
    }
    DestroyMainJobWorkerPool();
}
// ---- The system's own members -------------------------------------------------------------------

TEST_F(ParticleScriptTest, SystemPropertiesStoreAsGivenAndOnlyTheStartValuesOfMotionMarkTheSystem)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    system->GetMainState().autoRandomSeed = true;
    // The colour rounds to bytes (clamped), the seed ends automatic seeding, the rest is stored.
    EXPECT_EQ("2 0.5 False -3 250 -7 4000000000 False 1 0 1 1 2 3 3", CallParticleScript("Properties", {wrapper}));
    EXPECT_EQ(128, system->initialModule->startColor.maxColor.b);
    EXPECT_EQ(-294967296, system->GetMainState().randomSeed);
    EXPECT_FALSE(system->GetState().scriptModified) << "start size, delay, colour and rotation leave it";
    EXPECT_EQ("1.5", CallParticleScript("SetStartSpeed", {wrapper}, {1.5f}));
    EXPECT_TRUE(system->GetState().scriptModified);
}

TEST_F(ParticleScriptTest, EmittedParticlesAreReadBackIntoAScriptArray)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper, Vector3f(0.0f, -1.0f, -2.0f));
    system->GetMainState().moveWithTransform = 1;
    system->initialModule->startSpeed.SetScalar(0.0f);
    // An array longer than the particles reads the particles, a shorter one its own length.
    EXPECT_EQ("4 4 0 -1 -2", CallParticleScript("EmitAndRead", {wrapper}, {4.0f, 10.0f}));
    EXPECT_EQ("6 3 0 -1 -2", CallParticleScript("EmitAndRead", {wrapper}, {2.0f, 3.0f}));
    EXPECT_EQ("6 0", CallParticleScript("EmitAndRead", {wrapper}, {0.0f, 0.0f}));
    EXPECT_EQ("7 1 0 -1 -2", CallParticleScript("EmitAndRead", {wrapper}, {1.0f, 1.0f})) << "an array of one is filled";
}

TEST_F(ParticleScriptTest, SetParticlesTakesTheWholeArrayForANegativeOrTooLargeSize)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewScriptSystem(wrapper);
    struct Case
    {
        float records, size;
        const char* count;
    };
    for (Case c : {Case{5, -1, "5"}, Case{5, 9, "5"}, Case{5, 2, "2"}, Case{5, 0, "0"}})
        EXPECT_EQ(c.count, CallParticleScript("ReplaceParticles", {wrapper}, {c.records, c.size})) << c.size;
}

TEST_F(ParticleScriptTest, StopBehaviourOneKeepsTheLivingParticlesAndZeroClearsThem)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    system->Play(false);
    CallParticleScript("ReplaceParticles", {wrapper}, {3.0f, -1.0f});
    EXPECT_EQ("3 True False", CallParticleScript("Stop", {wrapper}, {1.0f}));
    EXPECT_EQ("0 False False", CallParticleScript("Stop", {wrapper}, {0.0f}));
}

// Without children each form is its binding's: playing, paused, stopped with the particles living
// on (the default), cleared (no longer alive), then stopped clearing them.
TEST_F(ParticleScriptTest, PlaybackWithoutChildrenIsTheSystemsOwn)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    EXPECT_EQ("0 True False True True|0 False True False True|3 True False False True|0 False False False False|"
              "0 False False False False",
              CallParticleScript("PlaybackWithoutChildren", {wrapper}));
    EXPECT_EQ(0u, system->GetStreams().GetParticleCount());
}

TEST_F(ParticleScriptTest, CustomDataChecksItsListAndStreamAndFillsTheListToTheParticleCount)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewScriptSystem(wrapper);
    CallParticleScript("ReplaceParticles", {wrapper}, {3.0f, -1.0f});
    // A list of capacity 1 grows to exactly the particle count; one of 8 keeps its array.
    EXPECT_EQ("3 3 3 4", CallParticleScript("CustomData", {wrapper}, {0.0f, 1.0f}));
    EXPECT_EQ("3 3 8 4", CallParticleScript("CustomData", {wrapper}, {1.0f, 8.0f}));
    EXPECT_EQ("IndexOutOfRangeException:streamIndex (2) is out of range (0-1)",
              CallParticleScript("CustomData", {wrapper}, {2.0f, 8.0f}));
    EXPECT_EQ("IndexOutOfRangeException:streamIndex (-1) is out of range (0-1)",
              CallParticleScript("CustomData", {wrapper}, {-1.0f, 8.0f}));
    EXPECT_EQ("NullReferenceException:customData is null", CallParticleScript("CustomData", {wrapper}, {0.0f, -1.0f}));
}

TEST_F(ParticleScriptTest, AMissingSystemRaisesAnEmptyNullReference)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    GameObject* gameObject = system->GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
    DestroyObjectWithRules(gameObject, false);
    EXPECT_EQ("NullReferenceException:empty NullReferenceException:empty", CallParticleScript("Missing", {wrapper}));
}
// ---- Module lists and references ------------------------------------------------------------------

TEST_F(ParticleScriptTest, BurstsStoreAtMostFourAndTheirCountsAsSixteenBits)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    struct Case
    {
        float records, size;
        const char* read;
    };
    for (Case c : {Case{6, 6, "4 4 0/10/65535 1/11/21 2/12/22 3/13/23"}, Case{3, -1, "3 3 0/10/65535 1/11/21 2/12/22"},
                   Case{1, 0, "0 0"}})
    {
        system->GetState().scriptModified = false;
        EXPECT_EQ(c.read, CallParticleScript("Bursts", {wrapper}, {c.records, c.size})) << c.records << " " << c.size;
        EXPECT_TRUE(system->GetState().scriptModified);
    }
    EXPECT_EQ(65535, system->emissionModule.data.cntmax[0]) << "widened without sign";
    // A loaded count past 16 bits reads its low bits; a loaded burst count past four reads four.
    system->emissionModule.data.m_BurstCount = 9;
    system->emissionModule.data.cnt[0] = 70000;
    ScriptingObjectPtr bursts = CreateScriptingArray(
        ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "ParticleSystem/Burst"), 8, 6);
    EXPECT_EQ(4, ParticleSystem_EmissionModule_CUSTOM_GetBursts(wrapper, bursts));
    const uint16_t* first = static_cast<const uint16_t*>(GetScriptingArrayFirstElementPtr(bursts));
    EXPECT_EQ(4464, first[2]);
}

// A burst of one count stores that count at both ends, 65535 too.
TEST_F(ParticleScriptTest, ABurstOfOneCountStoresItAsBothCounts)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    EXPECT_EQ("2 0.25/30/30 1/65535/65535", CallParticleScript("BurstsOfOneCount", {wrapper}));
    const EmissionData& data = system->emissionModule.data;
    EXPECT_EQ(2, data.m_BurstCount);
    EXPECT_EQ(0.25f, data.time[0]);
    EXPECT_EQ(30, data.cnt[0]);
    EXPECT_EQ(30, data.cntmax[0]);
    EXPECT_EQ(65535, data.cnt[1]);
    EXPECT_EQ(65535, data.cntmax[1]);
}

TEST_F(ParticleScriptTest, SubEmitterIndicesAreCheckedAndTheKindSettersAppendOrReplace)
{
    EXPECT_EQ("NullReferenceException:empty|NullReferenceException:subEmitter is null",
              CallParticleScript("SubEmitters", {nullptr, nullptr}));
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    system->subModule->subEmitters.clear();
    ScriptingObjectPtr other = nullptr;
    NewScriptSystem(other);
    EXPECT_EQ("IndexOutOfRangeException:index (0) is out of bounds (0--1)|NullReferenceException:subEmitter is null|"
              "1 1 3 True True True 2 True|IndexOutOfRangeException:index (2) is out of bounds (0-1)|1 2",
              CallParticleScript("SubEmitters", {wrapper, other}));
    EXPECT_FALSE(system->GetState().scriptModified) << "the list bindings leave the mark";
}

TEST_F(ParticleScriptTest, PlaneAndColliderSlotsClampTheirIndex)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    ScriptingObjectPtr transform = GetManagedWrapper(system->GetGameObject()->GetTransformComponent());
    // A struct without a system reads null references, but the indexed getters raise.
    EXPECT_EQ("6 True True True True NullReferenceException:empty", CallParticleScript("Planes", {wrapper, transform}));
    EXPECT_EQ(system->GetGameObject()->GetTransformComponent()->GetInstanceID(), system->collisionModule->plane5.instanceID);
    EXPECT_TRUE(system->GetState().scriptModified);
    // A transform is a component but no collider.
    const float id = float(system->GetGameObject()->GetTransformComponent()->GetInstanceID());
    EXPECT_EQ("True True", CallParticleScript("Colliders", {transform}, {id}));
}

TEST_F(ParticleScriptTest, AChangedShapeSourceLeavesTheOldMeshsUsersAndTheSameOneChangesNothing)
{
    struct Case
    {
        const char* reference;
        float kind;
        const ClassRecord* sourceClass;
    };
    const Case cases[] = {
        {"mesh", 0.0f, &g_MeshClassRecord},
        {"mesh renderer", 1.0f, &g_MeshRendererClassRecord},
        {"skinned mesh renderer", 2.0f, &g_SkinnedMeshRendererClassRecord},
    };
    // One triangle, so that the shape can sample the mesh and keeps it.
    auto makeTriangle = [](Mesh& mesh) {
        const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh.SetVertices(corners, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        return mesh.SetTriangles16(triangle, 3, 0, kTopologyTriangles, false);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reference);
        ScriptingObjectPtr wrapper = nullptr;
        ParticleSystem* system = NewScriptSystem(wrapper);
        ShapeModule& shape = system->shapeModule;
        NewMesh emitted;
        ASSERT_TRUE(makeTriangle(*emitted));
        shape.type = ShapeModule::kMeshShape;
        shape.m_Mesh.instanceID = emitted->GetInstanceID();
        shape.Attach(*system, system->GetMainState());
        ASSERT_EQ(&*emitted, shape.cachedMesh);
        ASSERT_TRUE(shape.meshUser.IsLinked()) << "the system hears of the mesh it emits from";

        Object* source = Object::CreateByFactory(c.sourceClass, 0, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, source);
        if (c.kind == 0.0f)
        {
            ASSERT_TRUE(makeTriangle(*static_cast<Mesh*>(source)));
        }
        ScriptingObjectPtr sourceWrapper = GetManagedWrapper(source);
        EXPECT_EQ("stored", CallParticleScript("SetShapeSource", {wrapper, sourceWrapper}, {c.kind}));
        const int32_t stored = c.kind == 0.0f   ? shape.m_Mesh.instanceID
                               : c.kind == 1.0f ? shape.m_MeshRenderer.instanceID
                                                : shape.m_SkinnedMeshRenderer.instanceID;
        EXPECT_EQ(source->GetInstanceID(), stored);
        EXPECT_EQ(nullptr, shape.cachedMesh) << "the next preparation resolves the new source";
        EXPECT_FALSE(shape.meshUser.IsLinked()) << "no longer among the old mesh's users";

        // Resolved again (for the mesh reference, to the new mesh), the same reference once more
        // keeps the mesh and the membership.
        shape.ResolveMeshSource();
        Mesh* const resolved = shape.cachedMesh;
        EXPECT_EQ(c.kind == 0.0f ? static_cast<Mesh*>(source) : &*emitted, resolved);
        ASSERT_TRUE(shape.meshUser.IsLinked());
        EXPECT_EQ("stored", CallParticleScript("SetShapeSource", {wrapper, sourceWrapper}, {c.kind}));
        EXPECT_EQ(resolved, shape.cachedMesh);
        EXPECT_TRUE(shape.meshUser.IsLinked());
        DestroyObjectNow(source);
    }
}

TEST_F(ParticleScriptTest, CollisionEventsGrowTheListToTheSystemsEventCount)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    GameObject* gameObject = system->GetGameObject();
    dynamic_array<ParticleCollisionEvent>& events = system->GetStreams().collisionEvents;
    for (int i = 0; i < 5; ++i)
    {
        ParticleCollisionEvent e = {};
        e.intersection[0] = float(i);
        e.groupInstanceID = system->GetInstanceID();
        events.push_back(e);
    }
    ScriptingObjectPtr go = GetManagedWrapper(gameObject);
    // Five events into a list of capacity 3: a new array of exactly five.
    EXPECT_EQ("5 5 5 3 5", CallParticleScript("CollisionEvents", {wrapper, go}, {3.0f}));
    EXPECT_EQ("NullReferenceException:empty", CallParticleScript("CollisionEvents", {wrapper, go}, {-1.0f}));
    EXPECT_EQ("NullReferenceException:empty", CallParticleScript("CollisionEvents", {wrapper, nullptr}, {8.0f}));
    EXPECT_EQ("NullReferenceException:empty", CallParticleScript("TriggerParticles", {wrapper}, {0.0f}));
}

TEST_F(ParticleScriptTest, TriggerParticlesFromAListWriteTheCountAskedAndNoMoreThanTheList)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    CallParticleScript("ReplaceParticles", {wrapper}, {3.0f, -1.0f});
    ParticleStreams& streams = system->GetStreams();
    ASSERT_EQ(3u, streams.GetParticleCount());
    system->triggerModule->inside = kTriggerActionIgnore;
    system->triggerModule->enter = kTriggerActionCallback;
    streams.triggerLists[2].resize(3);
    for (uint32_t i = 0; i < 3; ++i)
        streams.triggerLists[2][i] = i;
    struct Case
    {
        float listSize, count;
        float y[3];
    };
    // A count below the list's writes that many; one past it writes the whole list only.
    for (const Case c : {Case{3, 1, {50, 0, 0}}, Case{2, 9, {50, 50, 0}}})
    {
        for (uint32_t i = 0; i < 3; ++i)
            streams.position.y[i] = 0.0f;
        EXPECT_EQ("set", CallParticleScript("SetTriggerFromList", {wrapper}, {c.listSize, c.count}));
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(c.y[i], streams.position.y[i]) << "list " << c.listSize << ", count " << c.count << ", particle " << i;
    }
}

TEST_F(ParticleScriptTest, TheClassRecordFollowsADomainReload)
{
    const ParticleSystemScriptingClasses* before = &GetParticleSystemScriptingClasses();
    EXPECT_NE(nullptr, before->particleCollisionEvent);
    EXPECT_NE(nullptr, before->particleSystemParticle);
    CommonScriptingClasses& common = GetScriptClassRegistry()->m_CommonClasses;
    ClearCommonScriptingClasses(common);
    SetupCommonScriptingClasses(common);
    const ParticleSystemScriptingClasses& after = GetParticleSystemScriptingClasses();
    EXPECT_NE(nullptr, after.particleCollisionEvent);
    EXPECT_EQ(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "ParticleSystem/Particle"), after.particleSystemParticle);
}

// ---- A particle's current size and colour ----------------------------------------------------------

TEST_F(ParticleScriptTest, AParticlesCurrentSizeAndColourComeFromTheEnabledModules)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    // Both modules off: the record's own values; a single-size system answers three equal sizes.
    EXPECT_EQ("1.5 1.5 1.5 1.5 10 20 30 40", CallParticleScript("CurrentValues", {wrapper}));
    system->sizeModule->enabled = true;
    system->sizeModule->curve.SetScalar(2.0f);
    EXPECT_EQ("3 3 3 3 10 20 30 40", CallParticleScript("CurrentValues", {wrapper}));
}

// ---- Curves and colours ----------------------------------------------------------------------------

TEST_F(ParticleScriptTest, CurvesKeepTwoConstantsNormalisedUnderTheLargerOne)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    const MinMaxCurve& remap = system->noiseModule->remap;
    struct Case
    {
        float min, max;
        float scalar, minKey, maxKey;
        const char* read;
    };
    for (Case c : {Case{2, 6, 6, 2.0f / 6.0f, 1, "3 2 6"}, Case{-4, -1, 0.001f, -4000, -1000, "3 -4 -1"}})
    {
        system->GetState().scriptModified = false;
        const std::string read = CallParticleScript("TwoConstants", {wrapper}, {c.min, c.max});
        EXPECT_TRUE(system->GetState().scriptModified);
        EXPECT_EQ(3, remap.minMaxState);
        EXPECT_FLOAT_EQ(c.scalar, remap.scalar);
        ASSERT_EQ(1, remap.minCurve.GetKeyCount());
        ASSERT_EQ(1, remap.maxCurve.GetKeyCount());
        EXPECT_FLOAT_EQ(c.minKey, remap.minCurve.GetKey(0).value);
        EXPECT_FLOAT_EQ(c.maxKey, remap.maxCurve.GetKey(0).value);
        // Read back within float precision.
        float mode = 0, min = 0, max = 0;
        ASSERT_EQ(3, sscanf(read.c_str(), "%f %f %f", &mode, &min, &max)) << read;
        EXPECT_NEAR(c.min, min, 1e-5f);
        EXPECT_NEAR(c.max, max, 1e-5f);
    }
    // The multiplier scales both constants read back.
    EXPECT_EQ("3 -8 -2", CallParticleScript("ScaleTwoConstants", {wrapper}, {0.002f}));
    // A mode-3 curve that lost its keys (only other writers leave one) reads zeros.
    system->noiseModule->remap.minCurve.m_Curve.clear();
    system->noiseModule->remap.maxCurve.m_Curve.clear();
    EXPECT_EQ("3 0 0", CallParticleScript("ReadRemap", {wrapper}));
}

TEST_F(ParticleScriptTest, CurveModesCopyTheirCurvesAndAMissingCurveBecomesOneKeyOfOne)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    // Mode 1 without a curve, then with a two-key curve read back as a new script curve.
    EXPECT_EQ("1 2.5 1 1", CallParticleScript("CurveModes", {wrapper}, {0.0f}));
    const MinMaxCurve& x = system->velocityModule->x;
    EXPECT_EQ(2.5f, x.scalar);
    ASSERT_EQ(1, x.maxCurve.GetKeyCount());
    EXPECT_EQ(1.0f, x.maxCurve.GetKey(0).value);
    EXPECT_EQ("1 2.5 2 False", CallParticleScript("CurveModes", {wrapper}, {1.0f}));
    EXPECT_EQ(2, x.maxCurve.GetKeyCount());
    EXPECT_EQ("0 0 3", CallParticleScript("CurveModes", {wrapper}, {2.0f})) << "a constant reads (0, c)";

    // Read into a value that held two constants before: the constant's lower end is 0 again.
    MinMaxCurve constant;
    constant.SetScalar(3.0f);
    ScriptMinMaxCurve value{3, 1.0f, nullptr, nullptr, 7.0f, 9.0f};
    MinMaxCurveToManaged(constant, value);
    EXPECT_EQ(0, value.mode);
    EXPECT_EQ(0.0f, value.constantMin);
    EXPECT_EQ(3.0f, value.constantMax);
}

TEST_F(ParticleScriptTest, ColoursRoundToBytesAndGradientModesFillTheirFields)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    CallParticleScript("SetTrailColour", {wrapper});
    const ColorRGBA32 c = system->trailModule->colorOverTrail.maxColor;
    EXPECT_EQ(255, c.r);
    EXPECT_EQ(0, c.g);
    EXPECT_EQ(128, c.b);
    EXPECT_EQ(255, c.a);
    // Mode 4 fills only the upper gradient; mode 2 both colours; mode 0 the upper colour.
    system->colorModule->gradient.minMaxState = 4;
    EXPECT_EQ("4 False True", CallParticleScript("ReadColourGradients", {wrapper}));
    system->colorModule->gradient.minMaxState = 3;
    EXPECT_EQ("3 True True", CallParticleScript("ReadColourGradients", {wrapper}));
    EXPECT_EQ("NullReferenceException:Do not create your own module instances, get them from a ParticleSystem instance|0",
              CallParticleScript("ScriptMadeNoise", {}));
}

// A gradient read by a script is a new script gradient holding a copy of the module's gradient, as
// the getter hands it to the script's out value: the lower one red to clear blue, the upper one green
// to red to green, half clear in the middle. Each read copies the keys the module holds at the time.
TEST_F(ParticleScriptTest, GradientsReadByAScriptCarryTheirOwnKeys)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystem* system = NewScriptSystem(wrapper);
    MinMaxGradient& gradient = system->colorModule->gradient;
    gradient.minMaxState = 3;
    const GradientColorKey lowColours[2] = {{ColorRGBA(1, 0, 0, 1), 0.0f}, {ColorRGBA(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey lowAlphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    gradient.minGradient.SetKeys(lowColours, 2, lowAlphas, 2);
    const GradientColorKey highColours[3] = {
        {ColorRGBA(0, 1, 0, 1), 0.0f}, {ColorRGBA(1, 0, 0, 1), 0.5f}, {ColorRGBA(0, 1, 0, 1), 1.0f}};
    const GradientAlphaKey highAlphas[3] = {{1.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    gradient.maxGradient.SetKeys(highColours, 3, highAlphas, 3);
    EXPECT_EQ("3 True True", CallParticleScript("ReadColourGradients", {wrapper}));
    // Alpha 0.5 rounds to the byte 128, time 0.5 to 32768.
    const char* const low = "255 0 0@0, 0 0 255@65535 | 255@0, 0@65535";
    const char* const high = "0 255 0@0, 255 0 0@32768, 0 255 0@65535 | 255@0, 128@32768, 255@65535";
    ScriptMinMaxGradient value{};
    ParticleSystem_ColorOverLifetimeModule_CUSTOM_GetColor(wrapper, &value);
    EXPECT_EQ(3, value.mode);
    EXPECT_EQ(low, ScriptGradientKeys(value.gradientMin));
    EXPECT_EQ(high, ScriptGradientKeys(value.gradientMax));
    ReleaseScriptGradients(value);

    gradient.maxGradient.SetKeys(lowColours, 2, lowAlphas, 2);
    ParticleSystem_ColorOverLifetimeModule_CUSTOM_GetColor(wrapper, &value);
    EXPECT_EQ(low, ScriptGradientKeys(value.gradientMax));
    ReleaseScriptGradients(value);
    // Mode 4 fills the upper gradient alone.
    gradient.minMaxState = 4;
    ParticleSystem_ColorOverLifetimeModule_CUSTOM_GetColor(wrapper, &value);
    EXPECT_EQ("none", ScriptGradientKeys(value.gradientMin));
    EXPECT_EQ(low, ScriptGradientKeys(value.gradientMax));
    ReleaseScriptGradients(value);
}

// ---- The renderer ----------------------------------------------------------------------------------

class ParticleRendererScriptTest : public ParticleScriptTest
{
protected:
    ParticleSystemRenderer* NewScriptRenderer(ScriptingObjectPtr& wrapper)
    {
        ParticleSystem* system = NewSystem(true);
        ParticleSystemRenderer* renderer = system->GetRenderer();
        wrapper = GetManagedWrapper(renderer);
        EXPECT_NE(nullptr, wrapper);
        return renderer;
    }
    ScriptingObjectPtr NewScriptObject(const ClassRecord& record)
    {
        Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
        m_Objects.push_back(object);
        return GetManagedWrapper(object);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        ParticleScriptTest::TearDown();
    }
    std::vector<Object*> m_Objects;
};

TEST_F(ParticleRendererScriptTest, FieldsAreStoredAsGivenAndTheVertexStreamsKeepThePositionBit)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystemRenderer* renderer = NewScriptRenderer(wrapper);
    renderer->m_UseCustomVertexStreams = false;
    renderer->m_VertexStreamMask = 0x7;
    // The mode keeps its low 16 bits; bits 1 and 2 go, the position bit stays.
    EXPECT_EQ("3 -1 1 2 3 1", CallParticleScript("RendererFields", {wrapper}, {65539.0f, 6.0f}));
    EXPECT_EQ(3, renderer->m_RenderMode);
    EXPECT_TRUE(renderer->m_UseCustomVertexStreams);
    renderer->m_UseCustomVertexStreams = false;
    EXPECT_EQ("3 -1 1 2 3 1", CallParticleScript("RendererFields", {wrapper}, {65539.0f, 1.0f}));
    EXPECT_TRUE(renderer->m_UseCustomVertexStreams) << "streams 1 change no bit but switch custom streams on";
}

// The render and sort modes go in as their numbers (mesh 4, oldest in front 2) and read back by name;
// numbers no name stands for read as themselves.
TEST_F(ParticleRendererScriptTest, TheRenderAndSortModesStoreTheirNumbersAndReadBackByName)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystemRenderer* renderer = NewScriptRenderer(wrapper);
    EXPECT_EQ("Mesh OldestInFront", CallParticleScript("RendererModes", {wrapper}));
    EXPECT_EQ(4, renderer->m_RenderMode);
    EXPECT_EQ(2, renderer->m_SortMode);
    renderer->m_RenderMode = 9;
    renderer->m_SortMode = 3;
    EXPECT_EQ("9 YoungestInFront", CallParticleScript("ReadRendererModes", {wrapper}));
}

TEST_F(ParticleRendererScriptTest, SetMeshesStoresAtMostFourAndClearsTheRest)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystemRenderer* renderer = NewScriptRenderer(wrapper);
    ScriptingObjectPtr a = NewScriptObject(g_MeshClassRecord);
    ScriptingObjectPtr b = NewScriptObject(g_MeshClassRecord);
    EXPECT_EQ("4 4 a b a b True", CallParticleScript("SetMeshes", {wrapper, a, b}, {-1.0f}));
    EXPECT_EQ("2 2 a b True", CallParticleScript("SetMeshes", {wrapper, a, b}, {2.0f}));
    EXPECT_EQ(0, renderer->m_Mesh[2].instanceID);
    EXPECT_EQ(0, renderer->m_Mesh[3].instanceID);
    // A slot that no longer resolves among the first count: its element is null, the walk goes on.
    EXPECT_EQ("4 4 a b a b True", CallParticleScript("SetMeshes", {wrapper, a, b}, {-1.0f}));
    renderer->m_Mesh[1].instanceID = 0;
    ScriptingObjectPtr back = CreateScriptingArray(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Mesh"), sizeof(void*), 4);
    EXPECT_EQ(3, ParticleSystemRenderer_CUSTOM_GetMeshes(wrapper, back));
    EXPECT_EQ(nullptr, GetScriptingArrayElementRef(back, 1));
    EXPECT_EQ(a, GetScriptingArrayElementRef(back, 2)) << "slot 2 still read although slot 1 counted nothing";
}

TEST_F(ParticleRendererScriptTest, TheTrailMaterialGrowsTheMaterialListToTwoSlots)
{
    ScriptingObjectPtr wrapper = nullptr;
    ParticleSystemRenderer* renderer = NewScriptRenderer(wrapper);
    renderer->SetMaterialCount(1);
    ScriptingObjectPtr material = NewScriptObject(g_MaterialClassRecord);
    EXPECT_EQ("null True", CallParticleScript("TrailMaterial", {wrapper, material}));
    EXPECT_EQ(2, renderer->GetMaterialCount());
}
} // namespace particle_binding_tests
