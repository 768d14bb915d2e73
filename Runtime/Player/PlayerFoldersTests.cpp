#include "Runtime/Player/PlayerFolders.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/NativePlugins.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
class PlayerDataFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasFileSystem())
            CreateFileSystem();
        m_Data = MakeTemporaryFolderForTest();
        mkdir((m_Data + "/Mono").c_str(), 0755);
    }

    std::string m_Data;
};

TEST_F(PlayerDataFolder, TheMonoFolderIsItsX86FolderWhenThatExists)
{
    EXPECT_EQ(m_Data + "/Mono", GetMonoFolderOf(m_Data));
    mkdir((m_Data + "/Mono/x86").c_str(), 0755);
    EXPECT_EQ(m_Data + "/Mono/x86", GetMonoFolderOf(m_Data));
}

TEST_F(PlayerDataFolder, APluginResolvesToTheEmbeddedRuntimeFolderOrToItsName)
{
    EXPECT_EQ("libnative.so", ResolvePluginFile(m_Data, "libnative.so"));
    const std::string folder = m_Data + "/Mono/MonoEmbedRuntime/x86";
    mkdir((m_Data + "/Mono/MonoEmbedRuntime").c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    FILE* file = fopen((folder + "/libnative.so").c_str(), "w");
    ASSERT_NE(nullptr, file);
    fclose(file);
    EXPECT_EQ(folder + "/libnative.so", ResolvePluginFile(m_Data, "libnative.so"));
    EXPECT_EQ("libother.so", ResolvePluginFile(m_Data, "libother.so"));
}

TEST(NativePlugins, ANameWithoutAFileIsLeftToTheRuntime)
{
    if (!HasFileSystem())
        CreateFileSystem();
    void* library = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ("libnot-a-plugin.so", FindAndLoadPlugin("libnot-a-plugin.so", &library));
    EXPECT_EQ(nullptr, library);
    EXPECT_EQ("", FindAndLoadPlugin(nullptr, &library));
}
} // namespace
