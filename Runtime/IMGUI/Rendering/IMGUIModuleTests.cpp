#include "Runtime/IMGUI/Rendering/IMGUIModule.h"

#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/Mono/GUIBindingFunctions.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

// The module registers once per process: the checks run in a child.
TEST(IMGUIModule, RegistrationAddsOneEntryToEachListAndInitialisationBringsTheModuleUpUntilShutdown)
{
    RunChecksInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const unsigned before[3] = {callbacks.moduleRegisterBindings.GetCount(), callbacks.moduleInitialize.GetCount(),
                                    callbacks.moduleCleanup.GetCount()};
        RegisterIMGUIModule();
        RegisterIMGUIModule();
        EXPECT_EQ(before[0] + 1, callbacks.moduleRegisterBindings.GetCount());
        EXPECT_EQ(before[1] + 1, callbacks.moduleInitialize.GetCount());
        EXPECT_EQ(before[2] + 1, callbacks.moduleCleanup.GetCount());
        EXPECT_EQ(nullptr, GetGUIInterface());

        RegisterIMGUIBindings();
        EXPECT_NE(nullptr, GetGUIBindingFunctions().styleInit);
        InitializeIMGUIModule();
        EXPECT_EQ(&GetIMGUIModuleInterface(), GetGUIInterface());
        ASSERT_NE(nullptr, GetIMGUIDispatcher());
        EXPECT_NE(nullptr, GetGUIDisplayState(7));
        EXPECT_EQ(&ProcessGUIInputEvents, GetPlayerLoopHook(47));
        EXPECT_EQ(&RepaintGUIForDisplay, g_PlayerLoopHooks.subHook7);

        // A class that is not there draws on the first display only, and no OnGUI runs for an object
        // that does not exist.
        GUIInterface& gui = GetIMGUIModuleInterface();
        EXPECT_EQ(1, gui.GetGUITargetDisplayMask(nullptr));
        EXPECT_FALSE(gui.GetDeveloperConsoleVisible());
        EXPECT_FALSE(gui.InvokeOnGUI(0, nullptr, 1, 0, nullptr, 12345));

        ShutdownIMGUIModule();
        EXPECT_EQ(nullptr, GetGUIInterface());
        EXPECT_EQ(nullptr, GetIMGUIDispatcher());
        EXPECT_EQ(nullptr, GetGUIDisplayState(0));
        EXPECT_EQ(nullptr, GetPlayerLoopHook(47));
        EXPECT_EQ(nullptr, g_PlayerLoopHooks.subHook7);
        EXPECT_EQ(nullptr, GetGUIBindingFunctions().styleInit);
        // The hooks do nothing without the module.
        ProcessGUIInputEvents();
        RepaintGUIForDisplay(0);
    });
}
