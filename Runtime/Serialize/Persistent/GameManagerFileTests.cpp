#include "Runtime/BaseClasses/RuntimeInitializeOnLoadManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace ObjectTestFixtures;

// The managers as the build writes them into "globalgamemanagers": files made by the project's
// serialized-file writer, read back object by object through the serialized-file reader.
namespace
{
class ManagerFileTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_OwnsFileSystem = GetFileSystem() == nullptr;
        if (s_OwnsFileSystem)
            CreateFileSystem();
        s_OwnsReadManager = GetAsyncReadManager() == nullptr;
        if (s_OwnsReadManager)
            CreateAsyncReadManager();
    }
    static void TearDownTestSuite()
    {
        if (s_OwnsReadManager)
            DestroyAsyncReadManager();
        if (s_OwnsFileSystem)
            DestroyFileSystem();
    }

    void SetUp() override
    {
        char folder[] = "/tmp/zanth-managers-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        m_Path = m_Folder + "/globalgamemanagers";
    }
    void TearDown() override
    {
        unlink(m_Path.c_str());
        rmdir(m_Folder.c_str());
    }

    // Writes the file and opens it; null when it cannot be opened.
    SerializedFile* WriteAndOpen(SerializedFileWriter& writer)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        EXPECT_TRUE(writer.WriteToBuffer(bytes));
        FILE* file = fopen(m_Path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        if (file == nullptr)
            return nullptr;
        EXPECT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
        fclose(file);
        SerializedFile* opened = ZANTH_NEW(SerializedFile, kMemSerialization)();
        if (opened->Open(m_Path.c_str(), ResourceImageGroup(), 7168, 0) != kSerializedFileOpenSuccess)
        {
            ADD_FAILURE() << "the written file does not open";
            opened->Release();
            return nullptr;
        }
        return opened;
    }

    template<class T>
    static T* NewManager(const ClassRecord& record)
    {
        return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
    }

    static bool s_OwnsFileSystem;
    static bool s_OwnsReadManager;
    std::string m_Folder;
    std::string m_Path;
};

bool ManagerFileTest::s_OwnsFileSystem = false;
bool ManagerFileTest::s_OwnsReadManager = false;

TEST_F(ManagerFileTest, ManagersWrittenByTheWriterReadBackInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        TimeManager* time = NewManager<TimeManager>(g_TimeManagerClassRecord);
        TagManager* tags = NewManager<TagManager>(g_TagManagerClassRecord);
        RuntimeInitializeOnLoadManager* runOnLoad =
            NewManager<RuntimeInitializeOnLoadManager>(g_RuntimeInitializeOnLoadManagerClassRecord);
        ASSERT_TRUE(time != nullptr && tags != nullptr && runOnLoad != nullptr);
        time->Reset();
        time->SetFixedTimestep(0.0125f);
        time->SetMaximumTimestep(0.25f);
        time->SetTimeScale(0.5f);
        tags->RegisterDefaultTag(20000, InlineString("Enemy"));
        tags->RegisterDefaultLayer(9, InlineString("Water2"));
        runOnLoad->m_AssemblyNames.push_back(InlineString("Game.dll", kMemString));
        runOnLoad->m_NamespaceNames.push_back(InlineString("", kMemString));
        RuntimeInitializeClassInfo classInfo;
        classInfo.m_ClassName = "Startup";
        runOnLoad->m_ClassInfos.push_back(classInfo);
        RuntimeInitializeClassMethodInfo methodInfo;
        methodInfo.m_MethodName = "Boot";
        runOnLoad->m_ClassMethodInfos.push_back(methodInfo);
        runOnLoad->m_BeforeMethodExecutionOrders.push_back(0);

        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddObject(kTagManagerSlot + 1, 78, *tags);
        writer.AddObject(kTimeManagerSlot + 1, 5, *time);
        writer.AddObject(kRuntimeInitializeOnLoadManagerSlot + 1, 300, *runOnLoad);
        DestroyObjectNow(time);
        DestroyObjectNow(tags);
        DestroyObjectNow(runOnLoad);

        SerializedFile* file = WriteAndOpen(writer);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(&g_TimeManagerClassRecord, file->GetClassOfObject(kTimeManagerSlot + 1));

        TimeManager* readTime = NewManager<TimeManager>(g_TimeManagerClassRecord);
        TagManager* readTags = NewManager<TagManager>(g_TagManagerClassRecord);
        RuntimeInitializeOnLoadManager* readRunOnLoad =
            NewManager<RuntimeInitializeOnLoadManager>(g_RuntimeInitializeOnLoadManagerClassRecord);
        LogCapture log;
        file->ReadObject(kTimeManagerSlot + 1, kSerializedFileReadOnCallingThread, true, nullptr, nullptr, *readTime);
        file->ReadObject(kTagManagerSlot + 1, kSerializedFileReadOnCallingThread, true, nullptr, nullptr, *readTags);
        file->ReadObject(kRuntimeInitializeOnLoadManagerSlot + 1, kSerializedFileReadOnCallingThread, true, nullptr,
                         nullptr, *readRunOnLoad);
        file->Release();
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;

        readTime->CheckConsistency();
        readTime->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_EQ(0.0125f, readTime->GetFixedDeltaTime());
        EXPECT_EQ(0.25f, readTime->GetMaximumDeltaTime());
        EXPECT_EQ(0.5f, readTime->GetTimeScale());
        EXPECT_EQ(0.03f, readTime->GetMaximumParticleDeltaTime());
        EXPECT_EQ(1.0f / 0.0125f, readTime->GetFixedTimeHolder().inverseDeltaTime);

        EXPECT_EQ(20000, readTags->StringToTag(InlineString("Enemy")));
        EXPECT_EQ(9, readTags->StringToLayer(InlineString("Water2")));
        EXPECT_EQ(6, readTags->StringToTag(InlineString("Player")));

        ASSERT_EQ(1u, readRunOnLoad->m_ClassMethodInfos.size());
        EXPECT_EQ("Boot", readRunOnLoad->m_ClassMethodInfos[0].m_MethodName);
        EXPECT_EQ("Startup", readRunOnLoad->m_ClassInfos[0].m_ClassName);
        EXPECT_EQ("Game.dll", readRunOnLoad->m_AssemblyNames[0]);
        ASSERT_EQ(1u, readRunOnLoad->m_BeforeMethodExecutionOrders.size());

        DestroyObjectNow(readTime);
        DestroyObjectNow(readTags);
        DestroyObjectNow(readRunOnLoad);
    }
}
}
