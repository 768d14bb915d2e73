// The legacy particle binding area under the real scripting runtime: scripts (Bindings/Testing)
// reach the emitter, animator and renderer through every one of the 75 bound members, their
// clamps, records and arrays (a null array raises the null-argument exception), and members of a
// component whose native object is gone raise an empty NullReferenceException (the array setters
// look at their array first).

#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <string>

void InstallLegacyParticleScriptingBindings();

namespace
{
// After the script class environment: the scripts' assembly, a class registry that maps the
// particle classes to their managed classes, and the binding area (the domain is up, so installing
// registers at once). All stay until the program ends.
class LegacyParticleScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/LegacyParticles/LegacyParticleScripts.dll";
        ASSERT_NE(nullptr, runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str()));
        ScriptClassRegistry* registry = ScriptClassTestSupport::NewTestScriptClassRegistry();
        ASSERT_NE(nullptr, registry);
        SetupCommonScriptingClasses(registry->m_CommonClasses);
        RebuildScriptClassTables(*registry);
        InstallLegacyParticleScriptingBindings();
    }
};

ZANTH_TEST_ENVIRONMENT(LegacyParticleScriptEnvironment);

class LegacyParticleScriptTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        m_Object = NewQuietEmitter("Scripted", {12, 26});
    }

    // A static method of ZanthTests.LegacyParticleCalls given the objects' wrappers (or the
    // wrappers themselves); its text.
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> wrappers)
    {
        ScriptingClassPtr klass = ScriptingFindClass("LegacyParticleScripts.dll", "ZanthTests", "LegacyParticleCalls");
        EXPECT_NE(nullptr, klass);
        if (klass == nullptr)
            return std::string();
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(klass, method, int(wrappers.size())));
        for (ScriptingObjectPtr wrapper : wrappers)
            call.arguments.AddObject(wrapper);
        EXPECT_TRUE(call.Check()) << method;
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result != nullptr ? ScriptingStringToUtf8(result) : std::string("<null>");
    }
    static std::string Call(const char* method, Object* object) { return Call(method, {GetManagedWrapper(object)}); }

    GameObject* m_Object = nullptr;
};

TEST_F(LegacyParticleScriptTest, EmitterSettingsClampWhereScriptsExpectAndStoreTheRestAsGiven)
{
    ParticleEmitter* emitter = EmitterOf(*m_Object);
    EXPECT_EQ("False True 0 2.5 0 4 0 6 -0.5 | (1 2 3) (-1 0 0.5) (0 7 0) | False True -90 0 False True",
              Call("EmitterSettings", emitter));
    EXPECT_EQ(0.0f, emitter->minSize);
    EXPECT_EQ(6.0f, emitter->maxEmission);
    EXPECT_EQ(Vector3f(1, 2, 3), emitter->worldVelocity);
    EXPECT_FALSE(emitter->useWorldSpace);
    EXPECT_TRUE(emitter->GetEnabled());
}

TEST_F(LegacyParticleScriptTest, ScriptsEmitReadAndReplaceParticlesAsRecordsAndANullArrayClears)
{
    ParticleEmitter* emitter = EmitterOf(*m_Object);
    TransformOf(*m_Object)->SetPosition(Vector3f(5, 0, 0));
    // The first particle: colour channels clamped into bytes and back, 90 degrees stored as radians
    // and read back as degrees; half a second of simulation ages and moves it; the replaced array
    // holds the changed second particle; a negative count emits nothing; a null array clears.
    EXPECT_EQ("2 2 (1 2 3) (0 1 0) 0.5 2 2 90 45 (1 0 0.5019608 1) | 1.5 (1 2.5 3) | "
              "1 (9 8 7) 180 | 1 3 0 0 0",
              Call("EmitterParticles", emitter));
    EXPECT_EQ(0u, emitter->GetParticles().size());
    EXPECT_EQ(Vector3f(5, 0, 0), emitter->GetEmitterPosition());
}

TEST_F(LegacyParticleScriptTest, AnimatorSettingsAndTheFiveColourKeysWithTheirArrayChecks)
{
    ParticleAnimator* animator = AnimatorOf(*m_Object);
    EXPECT_EQ("False (0 1 0) (1 0 0) -0.25 (1 1 1) (0 -9.5 0) 5 True | "
              "5 (1 0 0 1) (0 0.5019608 1 0) | "
              "ZanthException: Array needs to contain exactly 5 Colors for colorAnimation. | NullReferenceException:(null)",
              Call("AnimatorSettings", animator));
    EXPECT_EQ(5.0f, animator->damping);
    EXPECT_EQ(1, animator->GetAutodestructState());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), animator->colorAnimation[0]);
}

TEST_F(LegacyParticleScriptTest, RendererSettingsTilesAndRectanglesThroughScripts)
{
    ParticleRenderer* renderer = ParticleRendererOf(*m_Object);
    // Mode 7 is stored (it draws nothing); a y tile of 0 reads 1; 2 x 2 tiles give four frames from
    // the top row down; scripts' own rectangles replace them, and an empty array leaves none.
    EXPECT_EQ("Stretch 7 2 -1 0.5 0.75 | 2 1 2 3 4 [0 0.5 0.5 0.5] [0.5 0 0.5 0.5] | "
              "1 [0.25 0.25 0.5 0.5] 0 | NullReferenceException:(null)",
              Call("RendererSettings", renderer));
    EXPECT_EQ(7, renderer->m_StretchParticles);
    EXPECT_EQ(0, renderer->GetUVRectCount());
    EXPECT_EQ(3.0f, renderer->GetUVAnimationCycles());
}

TEST_F(LegacyParticleScriptTest, MembersOfDestroyedComponentsRaiseAnEmptyNullReferenceException)
{
    ScriptingObjectPtr emitter = GetManagedWrapper(EmitterOf(*m_Object));
    ScriptingObjectPtr animator = GetManagedWrapper(AnimatorOf(*m_Object));
    ScriptingObjectPtr renderer = GetManagedWrapper(ParticleRendererOf(*m_Object));
    ASSERT_NE(nullptr, emitter);
    ASSERT_NE(nullptr, animator);
    ASSERT_NE(nullptr, renderer);
    for (Component* component : {static_cast<Component*>(ParticleRendererOf(*m_Object)),
                                 static_cast<Component*>(AnimatorOf(*m_Object)), static_cast<Component*>(EmitterOf(*m_Object))})
        DestroyObjectWithRules(component, false);
    ASSERT_EQ(nullptr, EmitterOf(*m_Object));
    // A three-colour array fails its length check before the missing animator is noticed.
    EXPECT_EQ("NullReferenceException: | NullReferenceException: | NullReferenceException: | NullReferenceException: | "
              "ZanthException: Array needs to contain exactly 5 Colors for colorAnimation. | NullReferenceException: | "
              "NullReferenceException:",
              Call("OnDestroyed", {emitter, animator, renderer}));
}
} // namespace
