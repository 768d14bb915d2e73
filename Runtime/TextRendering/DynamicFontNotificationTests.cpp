// Scripts hear of a dynamic font's rebuilt texture through the managed Font's static
// InvokeTextureRebuilt_Internal: here a counting stand-in in the tests' own assembly, which the
// class lookup answers for "ZanthEngine.Font", on the scripting tests' runtime.
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include "Runtime/TextRendering/Testing/FontTestSupport.h"
#include "Runtime/TextRendering/Testing/TextScriptsRuntime.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/TextRendering/TextScriptingClasses.h"

#include <functional>

using namespace FontTestSupport;

namespace dynamic_font_notification_tests
{
MonoImage* TextRenderingScriptsImage()
{
    return TextTestScriptsImage("TextRenderingScripts.dll");
}

ScriptingClassPtr g_FontStandIn = nullptr;
ScriptingClassPtr FindClassWithFontStandIn(const std::string& assembly, const std::string& classNamespace,
                                           const std::string& name)
{
    if (assembly == "ZanthEngine.dll" && classNamespace == "ZanthEngine" && name == "Font")
        return g_FontStandIn;
    return FindClassInLoadedAssembly(assembly, classNamespace, name);
}

// Stands for the MonoManager in slot 5, whose class tables give engine objects their wrappers.
class NotificationClassRegistry : public ScriptClassRegistry
{
public:
    NotificationClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

int g_MeshRebuilds = 0;
std::function<void()>* g_OnMeshRebuild = nullptr;
void RebuildMeshes()
{
    ++g_MeshRebuilds;
    if (g_OnMeshRebuild != nullptr)
        (*g_OnMeshRebuild)();
}

class DynamicFontNotificationTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        MonoImage* image = TextRenderingScriptsImage();
        ASSERT_NE(nullptr, image);
        g_FontStandIn = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTextRenderingTests", "FontStandIn");
        ASSERT_NE(nullptr, g_FontStandIn);
        SetScriptingClassFinder(&FindClassWithFontStandIn);
        m_Registry = ObjectFactory<NotificationClassRegistry>(kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, m_Registry);
        Object::AssignInstanceID(m_Registry);
        ScriptClassRegistry& registry = *static_cast<ScriptClassRegistry*>(m_Registry);
        SetupCommonScriptingClasses(registry.m_CommonClasses);
        RebuildScriptClassTables(registry);
        g_MeshRebuilds = 0;
        g_OnMeshRebuild = nullptr;
        SetTextMeshRebuildFunction(&RebuildMeshes);
        TakeCallCount();
    }
    void TearDown() override
    {
        FontTest::TearDown();
        g_OnMeshRebuild = nullptr;
        ReleaseTextScriptingClasses();
        if (m_Registry != nullptr)
        {
            ClearCommonScriptingClasses(static_cast<ScriptClassRegistry*>(m_Registry)->m_CommonClasses);
            DestroyObjectNow(m_Registry);
        }
        SetScriptingClassFinder(nullptr);
    }

    // The stand-in's calls since the last time asked.
    int TakeCallCount()
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(g_FontStandIn, "TakeCallCount", 0));
        ScriptingObjectPtr exception = nullptr;
        return call.InvokeInt(exception);
    }
    bool LastFontWas(Font& font)
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(g_FontStandIn, "LastFontWas", 1));
        call.arguments.AddObject(GetManagedWrapper(&font));
        ScriptingObjectPtr exception = nullptr;
        return call.InvokeBoolean(exception);
    }
    bool Request(Font& font, const char* text, int32_t size)
    {
        const std::vector<uint16_t> units = Utf16(text);
        return font.GetImpl()->RequestCharacters(units.data(), static_cast<int32_t>(units.size()), size, 1.0f, 0, nullptr);
    }

    Object* m_Registry = nullptr;
};

// A font read from a file tells scripts only; one made by code tells scripts, then text meshes.
TEST_F(DynamicFontNotificationTest, AfterLoadTellsScriptsByMode)
{
    int callsSeenByMeshes = -1;
    std::function<void()> look = [&] { callsSeenByMeshes = TakeCallCount(); };
    g_OnMeshRebuild = &look;
    Font* loaded = MakeDynamicFont(kDejaVuSans, 16, 3);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(1, TakeCallCount());
    EXPECT_EQ(0, g_MeshRebuilds);
    EXPECT_TRUE(LastFontWas(*loaded));

    Font* made = MakeDynamicFont(kDejaVuSans, 16, 0);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(1, g_MeshRebuilds);
    // The script had been told before the text meshes were rebuilt.
    EXPECT_EQ(1, callsSeenByMeshes);
    EXPECT_TRUE(LastFontWas(*made));
}

// Text meshes request characters again while they rebuild, and one of those requests rebuilds the
// texture once more: scripts hear once, from the outermost request.
TEST_F(DynamicFontNotificationTest, ScriptsHearOncePerOutermostRequest)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16, 1);
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(1, TakeCallCount());
    StartFrames();
    NextFrame();
    int nested = 0;
    std::function<void()> reRequest = [&] {
        if (nested++ == 0)
        {
            EXPECT_TRUE(Request(*font, "0123456789", 200));
        }
    };
    g_OnMeshRebuild = &reRequest;
    EXPECT_TRUE(Request(*font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 90));
    EXPECT_EQ(2, nested);
    EXPECT_EQ(2, g_MeshRebuilds);
    EXPECT_EQ(1, TakeCallCount());
    EXPECT_TRUE(LastFontWas(*font));
    // A request that fits tells nobody.
    g_OnMeshRebuild = nullptr;
    EXPECT_TRUE(Request(*font, "AB", 90));
    EXPECT_EQ(0, TakeCallCount());
}

TEST_F(DynamicFontNotificationTest, TheClassCacheIsBuiltOnceAndAgainAfterItsRelease)
{
    ReleaseTextScriptingClasses();
    const int initCallbacks = GetScriptingInitCallbackCount();
    const TextScriptingClasses* first = GetTextScriptingClasses();
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(first->invokeTextureRebuilt.IsNull());
    // The value classes the text bindings make arrays of, from the engine assembly.
    EXPECT_NE(nullptr, first->characterInfo);
    EXPECT_NE(nullptr, first->textGenerator);
    EXPECT_NE(nullptr, first->uiCharInfo);
    EXPECT_NE(nullptr, first->uiLineInfo);
    EXPECT_NE(nullptr, first->uiVertex);
    EXPECT_EQ(first, GetTextScriptingClasses());
    const int afterFirst = GetScriptingInitCallbackCount();
    EXPECT_LE(afterFirst, initCallbacks + 1);
    ReleaseTextScriptingClasses();
    ASSERT_NE(nullptr, GetTextScriptingClasses());
    EXPECT_EQ(afterFirst, GetScriptingInitCallbackCount());
}
} // namespace dynamic_font_notification_tests
