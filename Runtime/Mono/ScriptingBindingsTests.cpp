#include "Runtime/Mono/ScriptingBindings.h"

#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Startup/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <set>
#include <string>

using namespace ScriptingTestData;

namespace
{
constexpr uint32_t kMethodImplInternalCall = 0x1000;

std::string ManagedClassName(MonoClass* klass)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    std::string name = runtime.mono_class_get_name(klass);
    for (MonoClass* outer = runtime.mono_class_get_nesting_type(klass); outer != nullptr;
         outer = runtime.mono_class_get_nesting_type(outer))
    {
        name = std::string(runtime.mono_class_get_name(outer)) + "/" + name;
        klass = outer;
    }
    const std::string space = runtime.mono_class_get_namespace(klass);
    return space.empty() ? name : space + "." + name;
}

// Every method of the image that the runtime binds to a native function, by binding name.
std::set<std::string> InternalCallsOf(MonoImage* image)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    // Not among the engine's entries: looked up for this test only.
    typedef uint32_t (*MethodFlags)(MonoMethod*, uint32_t*);
    MethodFlags methodFlags = reinterpret_cast<MethodFlags>(dlsym(runtime.libraryHandle, "mono_method_get_flags"));
    std::set<std::string> names;
    if (methodFlags == nullptr)
        return names;
    const int32_t kTypeDefinitionTable = 2;
    const int32_t rows = runtime.mono_image_get_table_rows(image, kTypeDefinitionTable);
    for (int32_t row = 1; row <= rows; ++row)
    {
        MonoClass* klass = runtime.mono_class_get(image, 0x02000000u | static_cast<uint32_t>(row));
        void* iterator = nullptr;
        while (MonoMethod* method = runtime.mono_class_get_methods(klass, &iterator))
        {
            uint32_t implementationFlags = 0;
            methodFlags(method, &implementationFlags);
            if (implementationFlags & kMethodImplInternalCall)
                names.insert(ManagedClassName(klass) + "::" + runtime.mono_method_get_name(method));
        }
    }
    return names;
}

std::set<std::string> RegisteredNames(int count, const ScriptingBindingArea& (*area)(int))
{
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        for (const char* const* name = area(i).names; *name != nullptr; ++name)
            names.insert(*name);
    }
    return names;
}

TEST(ScriptingBindings, EveryManagedDeclarationIsRegisteredAndEveryRegistrationDeclared)
{
    const std::set<std::string> declared = InternalCallsOf(TestImage());
    const std::set<std::string> registered = RegisteredNames(GetTestScriptingBindingAreaCount(), &GetTestScriptingBindingArea);
    EXPECT_EQ((std::set<std::string>{"ZanthTests.Natives::Add", "ZanthTests.Natives::RaiseArgumentWithCopy",
                                     "ZanthTests.Natives::RaiseLongZanthException",
                                     "ZanthTests.Natives::RaiseEmptyNullReference", "ZanthTests.Natives::PassIfNotNull",
                                     "ZanthTests.Natives::TraceNativeStack",
                                     "ZanthTests.Natives::WaitWhileACollectionRuns",
                                     "ZanthTests.Natives::RequestAdvertisingIdentifier"}),
              declared);
    EXPECT_EQ(declared, registered);

    const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(InternalCallsOf(engine->image),
              RegisteredNames(GetEngineScriptingBindingAreaCount(), &GetEngineScriptingBindingArea));
}

// The managed members the engine must bind, kept beside the binding generator: a manifest row that
// goes missing, or a member that never got one, is named here.
TEST(ScriptingBindings, EveryRequiredMemberHasARegisteredRow)
{
    std::ifstream file(ZANTH_REQUIRED_BINDINGS_FILE);
    ASSERT_TRUE(file.good()) << ZANTH_REQUIRED_BINDINGS_FILE;
    std::set<std::string> required;
    for (std::string line; std::getline(file, line);)
    {
        if (!line.empty() && line[0] != '#')
            required.insert(line);
    }
    ASSERT_FALSE(required.empty());

    const std::set<std::string> registered =
        RegisteredNames(GetEngineScriptingBindingAreaCount(), &GetEngineScriptingBindingArea);
    std::string missing;
    for (const std::string& name : required)
    {
        if (registered.count(name) == 0)
            missing += name + "\n";
    }
    EXPECT_EQ("", missing) << "required members without a registered row";
}

TEST(ScriptingBindings, TheEngineAreasRunInTheirFixedOrder)
{
    // The bridge's own 65 areas come first, then the modules' areas from their own Bindings folders,
    // whose natives those libraries install.
    const int count = GetEngineScriptingBindingAreaCount();
    ASSERT_GE(count, 66);
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(i + 1, GetEngineScriptingBindingArea(i).number);
    bool physics = false;
    bool audio = false;
    bool webRequests = false;
    for (int i = 65; i < count; ++i)
    {
        const ScriptingBindingArea& area = GetEngineScriptingBindingArea(i);
        EXPECT_GT(area.number, 65);
        physics = physics || (area.number == 67 && std::string(area.name) == "Physics");
        webRequests = webRequests || (area.number == 78 && std::string(area.name) == "WebRequest");
        if (area.number == 72 && std::string(area.name) == "Audio")
        {
            audio = true;
            EXPECT_EQ(nullptr, area.functions);
            EXPECT_EQ(nullptr, area.registerArea);
        }
    }
    EXPECT_TRUE(physics);
    EXPECT_TRUE(audio);
    EXPECT_TRUE(webRequests);
    struct Named
    {
        int index;
        const char* name;
    };
    for (Named named : {Named{0, "SystemInfo"}, Named{18, "Empty"}, Named{22, "Object"}, Named{28, "Transform"},
                        Named{64, "Profiler"}})
        EXPECT_STREQ(named.name, GetEngineScriptingBindingArea(named.index).name);
    // Areas whose bindings are not built yet register nothing.
    EXPECT_EQ(nullptr, GetEngineScriptingBindingArea(18).names[0]);
}

TEST(ScriptingBindings, AScriptCallsARegisteredInternalCall)
{
    ScriptingMethod callAdd = TestMethod("Calls", "CallAdd");
    int32_t a = 40, b = 2;
    void* arguments[] = {&a, &b};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = GetMonoRuntimeFunctions().mono_runtime_invoke(callAdd.method, nullptr, arguments, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(42, *static_cast<int32_t*>(ScriptingObjectUnbox(result)));
}
} // namespace

// Defined with the other natives of the tests' bindings (ScriptingExceptionsTests.cpp).
int32_t ScriptingTests_Add(int32_t a, int32_t b);

namespace
{
int g_ModuleRegistrations = 0;

void RegisterModuleBindings()
{
    ++g_ModuleRegistrations;
    RegisterInternalCall("ZanthTests.Natives::Add", reinterpret_cast<const void*>(&ScriptingTests_Add));
}

TEST(ScriptingBindings, ModulesRegisterAfterTheEngineAreasOnceTheyAreInitialised)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // The domain start-up made the modules register themselves.
    EXPECT_EQ(1, callbacks.modulesInitialized);
    g_ModuleRegistrations = 0;
    callbacks.moduleRegisterBindings.Register(&RegisterModuleBindings);
    RegisterAllScriptingBindings();
    EXPECT_EQ(1, g_ModuleRegistrations);
    callbacks.moduleRegisterBindings.Unregister(&RegisterModuleBindings);
    RegisterAllScriptingBindings();
    EXPECT_EQ(1, g_ModuleRegistrations);
}
} // namespace
