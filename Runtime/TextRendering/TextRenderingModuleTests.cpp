// The text module: its registration with full callback lists (the binding registration among its
// entries), the interface published between its
// initialise and clean-up with operations that reach the layout cache, the frame hook and the flush
// after scene loads.
#include "Runtime/TextRendering/Testing/StaticTestFont.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/TextRendering/Bindings/TextRenderingBindings.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Tools/Testing/LogCapture.h"

#include <cstdio>
#include <string>

using namespace FontTestSupport;

namespace text_rendering_module_tests
{
void DoNothing() {}

TEST(TextRenderingModule, RegistersItsClassesAndReportsEachFailedAppend)
{
    ChildProcessResult child = RunInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        // A full initialise list: its append fails, the clean-up's still goes in.
        while (callbacks.moduleInitialize.GetCount() < 64)
            callbacks.moduleInitialize.Register(&DoNothing);
        LogCapture log;
        RegisterTextRenderingModule();
        RegisterTextRenderingModule();
        printf("result %d %d %d %d %d %d\n", log.Count("Callback registration failed. Increase kMaxCallback."),
               callbacks.moduleRegisterBindings.IsRegistered(&RegisterTextBindings) ? 1 : 0,
               callbacks.moduleInitialize.IsRegistered(&InitializeTextRendering) ? 1 : 0,
               callbacks.moduleCleanup.IsRegistered(&CleanupTextRendering) ? 1 : 0,
               FindClassByID(kFontClassID) != nullptr ? 1 : 0, FindClassByID(kTextMeshClassID) != nullptr ? 1 : 0);
    });
    // The log prints the failure too; the result is the last line.
    const std::string& out = child.standardOutput;
    const size_t result = out.rfind("result ");
    ASSERT_NE(std::string::npos, result) << out;
    EXPECT_EQ("result 1 1 0 1 1 1\n", out.substr(result));
}

class TextRenderingModuleTest : public StaticTestFontTest
{
protected:
    void TearDown() override
    {
        CleanupTextRendering();
        g_PlayerLoopHooks.subHook10 = nullptr;
        GetFirstDeviceEventList().Unregister(&RebuildAllDynamicFontTextures);
        GetSecondDeviceEventList().Unregister(&TextMeshCache::ReleaseAll);
        StaticTestFontTest::TearDown();
    }
};

TEST_F(TextRenderingModuleTest, TheInterfaceLivesFromInitialiseToCleanupAndReachesTheCache)
{
    ASSERT_EQ(nullptr, GetTextRenderingInterface());
    InitializeTextRendering();
    TextRenderingInterface* text = GetTextRenderingInterface();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(&TextMeshCache::ReleaseUnused, g_PlayerLoopHooks.subHook10);
    EXPECT_TRUE(GetEngineCallbackLists().objectsUnloaded.IsRegistered(&TextMeshCache::ReleaseAll));
    // What a lost device would ask: the font textures rebuilt from the first list, the cached
    // meshes released from the second.
    EXPECT_TRUE(GetFirstDeviceEventList().IsRegistered(&RebuildAllDynamicFontTextures));
    EXPECT_FALSE(GetFirstDeviceEventList().IsRegistered(&TextMeshCache::ReleaseAll));
    EXPECT_TRUE(GetSecondDeviceEventList().IsRegistered(&TextMeshCache::ReleaseAll));
    EXPECT_FALSE(GetSecondDeviceEventList().IsRegistered(&RebuildAllDynamicFontTextures));

    UTF16Buffer ab;
    ab.SetText("ab");
    const ColorRGBA32 white(255, 255, 255, 255);
    CachedTextMesh* record = text->GetCachedTextMesh(ab.GetData(), 2, Impl(), 0, 0, 0.0f, 4.0f, 1.0f, false, false,
                                                     white, 1.0f, 0, 0);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, TextMeshCache::Get(ab.GetData(), 2, &Impl(), 0, 0, 0.0f, 4.0f, 1.0f, false, false, white, 1.0f,
                                         0, 0));
    EXPECT_EQ(Vector2f(5, 0), text->GetCursorPosition(*record, Rectf(0, 0, 0, 0), 1));
    EXPECT_EQ(2, text->GetCursorIndex(*record, Rectf(0, 0, 100, 100), Vector2f(50, 5)));
    // "a" and "b" fit 11 units, not 10.
    EXPECT_EQ(2, text->CountCharactersFittingWidth(Impl(), ab.GetData(), 2, 11.0f, 0, 0));
    EXPECT_EQ(1, text->CountCharactersFittingWidth(Impl(), ab.GetData(), 2, 10.0f, 0, 0));

    text->ReleaseCachedTextMeshes();
    EXPECT_EQ(0u, TextMeshCache::GetRecordCount());

    // The clean-up empties the cache too, with or without an interface.
    ASSERT_NE(nullptr, TextMeshCache::Get(ab.GetData(), 2, &Impl(), 0, 0, 0.0f, 4.0f, 1.0f, false, false, white, 1.0f,
                                          0, 0));
    CleanupTextRendering();
    EXPECT_EQ(nullptr, GetTextRenderingInterface());
    EXPECT_EQ(0u, TextMeshCache::GetRecordCount());
    ASSERT_NE(nullptr, TextMeshCache::Get(ab.GetData(), 2, &Impl(), 0, 0, 0.0f, 4.0f, 1.0f, false, false, white, 1.0f,
                                          0, 0));
    CleanupTextRendering();
    EXPECT_EQ(0u, TextMeshCache::GetRecordCount());
}
} // namespace text_rendering_module_tests
