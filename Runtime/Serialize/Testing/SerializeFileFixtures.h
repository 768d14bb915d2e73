#pragma once
// Test support for the tests that read files through the serialization core: files written
// without the code under test, a scratch folder, a quiet console, and a global environment that
// starts the file system and the read manager the way the player does, which a program asks for
// ("FileLayer" in Tools/Testing/TestEnvironments.cmake).

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace SerializeFileFixtures
{
class FileLayerEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ChildStartsEngineForTest())
            return;
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        if (ChildStartsEngineForTest())
            return;
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }
};

inline void AddFileLayerEnvironment()
{
    testing::AddGlobalTestEnvironment(new FileLayerEnvironment());
}

// Keeps expected error lines off the console.
class QuietConsole
{
public:
    QuietConsole() : m_Previous(GetConsolePrintfOverride())
    {
        SetConsolePrintfOverride([](int, const char*, va_list) { return false; });
    }
    ~QuietConsole() { SetConsolePrintfOverride(m_Previous); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    ConsolePrintfOverride m_Previous;
};

// Writes bytes to a file on disk without the code under test.
inline bool WriteBytes(const std::string& path, const void* bytes, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = size == 0 || fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}
inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    return WriteBytes(path, bytes.data(), bytes.size());
}

// A fresh folder below /tmp, removed with its files.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/zanth-sfile-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
    ~ScratchFolder()
    {
        for (const std::string& file : m_Files)
            unlink(file.c_str());
        if (!m_Path.empty())
            rmdir(m_Path.c_str());
    }
    // The path of a file in the folder, removed with it.
    std::string File(const std::string& name)
    {
        m_Files.push_back(m_Path + "/" + name);
        return m_Files.back();
    }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
};
}
