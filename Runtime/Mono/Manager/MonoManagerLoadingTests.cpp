#include "Runtime/Mono/Manager/MonoManager.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Serialize/Persistent/GameManagerLoading.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// The managers file of a game whose MonoManager (slot 5, local id 6) the writer stored with the
// manager's own transfer; the stage-2 loader reads it and its after-load step runs the reload.
TEST(MonoManagerLoading, TheSecondStartUpStageReadsSlotFiveAndReloadsTheAssemblies)
{
    const bool ownsReadManager = GetAsyncReadManager() == nullptr;
    if (ownsReadManager)
        CreateAsyncReadManager();
    char folder[] = "/tmp/zanth-mono-managers-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string managersPath = std::string(folder) + "/globalgamemanagers";
    const std::string assetsPath = std::string(folder) + "/globalgamemanagers.assets";

    {
        MonoManager* stored = static_cast<MonoManager*>(ObjectFactory<MonoManager>(kMemBaseObject, kCreateUnregistered));
        dynamic_array<InlineString> names(kMemTest);
        for (const char* name : {"ZanthEngine.dll", "", "Scripts.dll", "Missing.dll"})
            names.push_back(InlineString(name, kMemTest));
        stored->SetAssemblyNames(names);
        SerializedFileWriter writer;
        writer.AddObject(kMonoManagerSlot + 1, g_MonoManagerClassRecord.classID, *stored);
        ASSERT_TRUE(writer.WriteToPath(managersPath.c_str()));
        SetGlobalManager(kMonoManagerSlot, nullptr);
        DeleteUnregisteredObject(stored);
    }
    SerializedFileWriter assets;
    const uint8_t data[16] = {};
    assets.AddRawObject(1000, assets.AddType(424242, nullptr), data, sizeof(data));
    ASSERT_TRUE(assets.WriteToPath(assetsPath.c_str()));

    const std::string previous = GetFileSystem()->GetCurrentDirectory();
    GetFileSystem()->SetCurrentDirectory((ScriptingTestData::DataFolder() + "/Game").c_str());
    BindManagerSlotClasses();
    ConsoleCapture console;
    LogCapture log;
    LoadRemainingGlobalGameManagers(managersPath.c_str(), assetsPath.c_str(), 1u << kMonoManagerSlot);
    const std::string output = console.Output();

    MonoManager* manager = GetMonoManagerIfExists();
    ASSERT_NE(nullptr, manager);
    EXPECT_GT(manager->GetInstanceID(), 0);
    ASSERT_EQ(4u, manager->GetAssemblyNames().size());
    EXPECT_STREQ("Scripts.dll", manager->GetAssemblyNames()[2].c_str());
    EXPECT_NE(std::string::npos, output.find("Begin MonoManager ReloadAssembly\n")) << output;
    EXPECT_NE(std::string::npos, output.find("Scripts.dll into Zanth Child Domain\n")) << output;
    EXPECT_NE(nullptr, manager->GetAssemblyImage(0));
    EXPECT_NE(nullptr, manager->GetAssemblyImage(2));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(3));

    GetFileSystem()->SetCurrentDirectory(previous.c_str());
    if (PersistentObjectManager* persistent = GetPersistentObjectManager())
        persistent->CloseAllFiles();
    DestroyObjectNow(manager);
    if (PersistentObjectManager* persistent = GetPersistentObjectManager())
    {
        persistent->RemoveInstanceIDsOfPath(managersPath.c_str());
        persistent->RemoveInstanceIDsOfPath(assetsPath.c_str());
    }
    unlink(managersPath.c_str());
    unlink(assetsPath.c_str());
    rmdir(folder);
    if (ownsReadManager)
        DestroyAsyncReadManager();
}
} // namespace
