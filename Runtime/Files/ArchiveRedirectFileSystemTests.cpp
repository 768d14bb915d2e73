#include "Runtime/Files/ArchiveRedirectFileSystem.h"

#include "Runtime/Files/ArchiveFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/Files/Testing/InMemoryArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <string>

class ArchiveRedirectTest : public filetest::FileSystemTest
{
protected:
    void SetUp() override
    {
        filetest::FileSystemTest::SetUp();
        previousOpener = GetArchiveStorageReaderOpener();
        InstallTestArchiveOpener();
        TestArchiveFiles().clear();
        redirect = GetArchiveRedirectFileSystem();
    }
    void TearDown() override
    {
        DestroyArchiveRedirectFileSystem();
        TestArchiveFiles().clear();
        SetArchiveStorageReaderOpener(previousOpener);
        filetest::FileSystemTest::TearDown();
    }

    FileSystemBackend* Local() { return GetFileSystem()->GetLocalFileSystem(); }

    std::string ReadThroughFileSystem(const char* path)
    {
        FileHandle handle;
        if (!handle.Open(path, kFileOpenRead, 0))
            return "<no open>";
        std::string bytes(64, '\0');
        uint64_t got = 0;
        handle.Read(bytes.size(), bytes.data(), &got);
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

    ArchiveRedirectFileSystem* redirect = nullptr;
    ArchiveStorageReaderOpener previousOpener = nullptr;
};

TEST(ArchiveRedirectKeyHash, MatchesTheMultiplyXorHashOfSignedBytes)
{
    struct Case
    {
        std::string key;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 5381u},
        {"a", 177604u},
        {"ab", 5860902u},
        // The byte 0xFF enters as -1, all 32 bits set.
        {"\xff", 4294789722u},
        {"<>", 5859463u},
        // Long enough to wrap the 32 bits many times.
        {"CAB-0123456789abcdef/sharedassets0.assets", 3727423990u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveRedirectKeyHash(c.key), c.expected) << c.key;
}

TEST_F(ArchiveRedirectTest, KeysAreThePathsWithoutThePrefixAndItsSlashes)
{
    struct Case
    {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"archive:/a", "a"},
        {"archive:///CAB-1/file", "CAB-1/file"},
        {"archive:/", ""},
        {"/data/archive:/a", "/data/archive:/a"},
        {"archive:", "archive:"},
        {"ARCHIVE:/a", "ARCHIVE:/a"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(redirect->StripPrefix(c.path), c.key) << c.path;
    EXPECT_STREQ(redirect->GetName(), "ArchiveRedirect");
    EXPECT_TRUE(redirect->CanHandlePath("archive:/x"));
    EXPECT_FALSE(redirect->CanHandlePath("/x/archive:/y"));
    EXPECT_EQ(redirect->ToAbsolutePath("x"), "archive:/x");
    EXPECT_EQ(redirect->ToAbsolutePath("archive:/x"), "archive:/x");
}

TEST_F(ArchiveRedirectTest, BeforeAnyArchiveIsMountedArchivePathsGoToTheLocalDiskUnchanged)
{
    EXPECT_EQ(GetFileSystem()->FindBackend("archive:/x"), GetFileSystem()->GetDefaultBackend());
    redirect->Register();
    EXPECT_TRUE(redirect->IsMounted());
    EXPECT_EQ(GetFileSystem()->FindBackend("archive:/x"), redirect);
    FileEntry entry("archive:/x");
    EXPECT_EQ(entry.GetBackend(), Local());
    EXPECT_STREQ(entry.GetPath(), "archive:/x");
    redirect->UnregisterIfUnused();
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_EQ(GetFileSystem()->FindBackend("archive:/x"), GetFileSystem()->GetDefaultBackend());
}

TEST_F(ArchiveRedirectTest, ARedirectRetargetsOnlyItsExactKey)
{
    redirect->AddRedirect("archive:/a", "/tmp/b");
    EXPECT_TRUE(redirect->IsMounted());
    FileEntry redirected("archive:/a");
    EXPECT_STREQ(redirected.GetPath(), "/tmp/b");
    EXPECT_EQ(redirected.GetBackend(), GetFileSystem()->GetDefaultBackend());

    FileEntry otherCase("archive:/A");
    EXPECT_STREQ(otherCase.GetPath(), "archive:/A");
    EXPECT_EQ(otherCase.GetBackend(), Local());

    // A later redirect of the same key replaces the target.
    redirect->AddRedirect("archive:/a", "/tmp/c");
    EXPECT_EQ(redirect->GetRedirectCount(), 1u);
    EXPECT_STREQ(FileEntry("archive:/a").GetPath(), "/tmp/c");

    redirect->RemoveRedirect("archive:/a");
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_STREQ(FileEntry("archive:/a").GetPath(), "archive:/a");
}

TEST_F(ArchiveRedirectTest, ARedirectTargetIsDispatchedLikeAnyPath)
{
    MemoryFileSystem* memory = GetFileSystem()->AcquireMemoryFileSystem();
    {
        FileHandle handle;
        ASSERT_TRUE(handle.Open("mem:/target.bin", kFileOpenWrite, 0));
        uint64_t written = 0;
        handle.Write(6, "in mem", &written);
    }
    redirect->AddRedirect("archive:/CAB-1/target.bin", "mem:/target.bin");
    FileEntry entry("archive:/CAB-1/target.bin");
    EXPECT_EQ(entry.GetBackend(), memory);
    EXPECT_EQ(ReadThroughFileSystem("archive:/CAB-1/target.bin"), "in mem");
    GetFileSystem()->ReleaseMemoryFileSystem();
}

TEST_F(ArchiveRedirectTest, ACycleOfRedirectsEndsAtTheFallback)
{
    redirect->AddRedirect("archive:/a", "archive:/b");
    redirect->AddRedirect("archive:/b", "archive:/a");
    redirect->AddRedirect("archive:/self", "archive:/self");
    FileEntry cycle("archive:/a");
    EXPECT_EQ(cycle.GetBackend(), Local());
    FileEntry self("archive:/self");
    EXPECT_EQ(self.GetBackend(), Local());
    EXPECT_STREQ(self.GetPath(), "archive:/self");
}

TEST_F(ArchiveRedirectTest, MountedArchivesServeArchivePathsUntilTheLastOneIsUnmounted)
{
    InMemoryArchiveReader* bundle = NewInMemoryArchiveReader({{"CAB-1/file.txt", "bundled", 0}});
    ASSERT_TRUE(redirect->MountArchive(bundle));
    EXPECT_TRUE(redirect->IsMounted());
    ASSERT_NE(redirect->GetArchiveFileSystem(), nullptr);

    FileEntry entry("archive:/CAB-1/file.txt");
    EXPECT_EQ(entry.GetBackend(), redirect->GetArchiveFileSystem());
    EXPECT_EQ(ReadThroughFileSystem("archive:/CAB-1/file.txt"), "bundled");

    // A redirect keeps the backend mounted after the archive goes, and the archive backend stays.
    redirect->AddRedirect("archive:/r", "/tmp/r");
    redirect->UnmountArchive(bundle);
    EXPECT_TRUE(redirect->IsMounted());
    EXPECT_NE(redirect->GetArchiveFileSystem(), nullptr);
    FileEntry stillArchive("archive:/CAB-1/file.txt");
    EXPECT_EQ(stillArchive.GetBackend(), redirect->GetArchiveFileSystem());
    EXPECT_FALSE(stillArchive.Exists());

    redirect->RemoveRedirect("archive:/r");
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_EQ(GetFileSystem()->FindBackend("archive:/CAB-1/file.txt"), GetFileSystem()->GetDefaultBackend());
    bundle->Release();
}

TEST_F(ArchiveRedirectTest, AFailedArchiveFileMountLeavesNothingMounted)
{
    EXPECT_FALSE(redirect->MountArchiveFile("/no/such.bundle"));
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_FALSE(redirect->UnmountArchiveFile("/no/such.bundle"));

    TestArchiveFiles()["/bundles/a.bundle"] = {{"CAB-2/x", "xx", 0}};
    ASSERT_TRUE(redirect->MountArchiveFile("/bundles/a.bundle"));
    EXPECT_EQ(ReadThroughFileSystem("archive:/CAB-2/x"), "xx");
    EXPECT_TRUE(redirect->UnmountArchiveFile("/bundles/a.bundle"));
    EXPECT_FALSE(redirect->IsMounted());
}

TEST_F(ArchiveRedirectTest, DestroyingTheInstanceTakesItOutOfTheFileSystem)
{
    redirect->Register();
    ASSERT_EQ(GetFileSystem()->FindBackend("archive:/x"), redirect);
    DestroyArchiveRedirectFileSystem();
    EXPECT_EQ(GetFileSystem()->FindBackend("archive:/x"), GetFileSystem()->GetDefaultBackend());
    // The next use makes a fresh, unmounted instance.
    redirect = GetArchiveRedirectFileSystem();
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_EQ(redirect->GetRedirectCount(), 0u);
}
