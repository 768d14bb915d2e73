#include "Runtime/Screen/Bindings/Testing/ScreenBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/Screen/ScreenManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
// A screen whose cursor slots record what reaches them.
class CursorRecordingScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
    bool GetShowCursor() const override { return shown; }
    void SetShowCursor(bool show) override
    {
        calls.push_back(show ? "show" : "hide");
        shown = show;
    }
    int GetLockCursor() const override { return lockState; }
    void SetLockCursor(int mode) override
    {
        calls.push_back("lock " + std::to_string(mode));
        lockState = mode;
    }

    bool shown = true;
    int lockState = kCursorLockNone;
    std::vector<std::string> calls;
};

// The engine's texture side, as much as the binding needs: textures by instance id, none readable.
int32_t StandInInstanceID(Object& texture)
{
    return texture.GetInstanceID();
}
Object* FindStandIn(int32_t instanceID)
{
    return Object::FindByInstanceID(instanceID);
}
uint32_t StandInTextureID(Object& texture)
{
    return static_cast<uint32_t>(texture.GetInstanceID());
}
bool NoCursorPixels(Object&, CursorImage&)
{
    return false;
}
const CursorTextureHooks kStandInTextureHooks = {&StandInInstanceID, &FindStandIn, &StandInTextureID, &NoCursorPixels};

class CursorBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Previous = GetScreenManagerIfAny();
        SetScreenManager(&m_Screen);
        SetCursorTextureHooks(&kStandInTextureHooks);
    }
    void TearDown() override
    {
        CleanupCursors();
        SetCursorTextureHooks(nullptr);
        SetScreenManager(m_Previous);
        ObjectBindingTest::TearDown();
    }

    static bool Boolean(ScriptingObjectPtr result)
    {
        EXPECT_NE(nullptr, result);
        return result != nullptr && *static_cast<uint8_t*>(GetMonoRuntimeFunctions().mono_object_unbox(result)) != 0;
    }
    static int32_t Int(ScriptingObjectPtr result)
    {
        EXPECT_NE(nullptr, result);
        return result != nullptr ? *static_cast<int32_t*>(GetMonoRuntimeFunctions().mono_object_unbox(result)) : -1;
    }
    static void SetCursorFromScript(ScriptingObjectPtr texture, float x, float y, int mode)
    {
        ScriptingObjectPtr exception = nullptr;
        CallTestStatic("CursorBindingScripts", "SetCursor", 4,
                       [&](ManagedArgumentList& arguments) {
                           arguments.AddObject(texture);
                           arguments.AddFloat(x);
                           arguments.AddFloat(y);
                           arguments.AddInt(mode);
                       },
                       &exception);
        EXPECT_EQ(nullptr, exception);
    }
    // A managed Texture2D whose native object is `native` (none for null).
    static ScriptingObjectPtr TextureWrapper(Object* native)
    {
        ScriptingClassPtr klass = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Texture2D");
        EXPECT_NE(nullptr, klass);
        ScriptingObjectPtr wrapper = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
        if (wrapper != nullptr)
            SetScriptingObjectNativePointer(wrapper, native);
        return wrapper;
    }

    CursorRecordingScreen m_Screen;
    ScreenManager* m_Previous = nullptr;
};

TEST_F(CursorBindingsTest, VisibilityAndLockStateAreTheScreenManagers)
{
    EXPECT_TRUE(Boolean(CallTestStatic("CursorBindingScripts", "Visible", 0, [](ManagedArgumentList&) {})));
    CallTestStatic("CursorBindingScripts", "SetVisible", 1, [](ManagedArgumentList& a) { a.AddBoolean(false); });
    EXPECT_FALSE(m_Screen.shown);
    EXPECT_FALSE(Boolean(CallTestStatic("CursorBindingScripts", "Visible", 0, [](ManagedArgumentList&) {})));

    for (int state : {kCursorLockLocked, kCursorLockConfined, kCursorLockNone})
    {
        SCOPED_TRACE(state);
        CallTestStatic("CursorBindingScripts", "SetLockState", 1, [state](ManagedArgumentList& a) { a.AddInt(state); });
        EXPECT_EQ(state, m_Screen.lockState);
        EXPECT_EQ(state, Int(CallTestStatic("CursorBindingScripts", "LockState", 0, [](ManagedArgumentList&) {})));
    }
    EXPECT_EQ((std::vector<std::string>{"hide", "lock 1", "lock 2", "lock 0"}), m_Screen.calls);
}

TEST_F(CursorBindingsTest, WithoutAScreenManagerTheCursorReadsShownAndUnlocked)
{
    m_Screen.shown = false;
    m_Screen.lockState = kCursorLockLocked;
    SetScreenManager(nullptr);
    EXPECT_TRUE(Boolean(CallTestStatic("CursorBindingScripts", "Visible", 0, [](ManagedArgumentList&) {})));
    EXPECT_EQ(kCursorLockNone, Int(CallTestStatic("CursorBindingScripts", "LockState", 0, [](ManagedArgumentList&) {})));
    CallTestStatic("CursorBindingScripts", "SetVisible", 1, [](ManagedArgumentList& a) { a.AddBoolean(true); });
    CallTestStatic("CursorBindingScripts", "SetLockState", 1, [](ManagedArgumentList& a) { a.AddInt(2); });
    EXPECT_TRUE(m_Screen.calls.empty());
}

TEST_F(CursorBindingsTest, AScriptTextureBecomesTheCursorAndNullOrAGoneTextureRestoresTheDefault)
{
    GameObject* texture = MakeGameObject("Texture stand-in");
    SetCursorFromScript(TextureWrapper(texture), 16.5f, 8.0f, kCursorModeSoftware);
    EXPECT_EQ(texture, GetCursorTexture());
    EXPECT_EQ(16.5f, GetCursorHotspot().x);
    EXPECT_EQ(8.0f, GetCursorHotspot().y);

    // The default here is the system cursor: no texture, no hotspot.
    SetCursorFromScript(nullptr, 1.0f, 1.0f, kCursorModeSoftware);
    EXPECT_EQ(nullptr, GetCursorTexture());
    EXPECT_EQ(0.0f, GetCursorHotspot().x);

    SetCursorFromScript(TextureWrapper(texture), 4.0f, 4.0f, kCursorModeSoftware);
    EXPECT_EQ(4.0f, GetCursorHotspot().y);
    SetCursorFromScript(TextureWrapper(nullptr), 4.0f, 4.0f, kCursorModeSoftware);
    EXPECT_EQ(nullptr, GetCursorTexture());
    EXPECT_EQ(0.0f, GetCursorHotspot().y);
}
} // namespace
