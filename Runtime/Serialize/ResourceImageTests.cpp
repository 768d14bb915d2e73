// A resource image reads its side file whole: a file read in full loads without a word, and one
// that cannot be read is refused with the log's line.
#include "Runtime/Serialize/ResourceImage.h"

#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char kNotLoaded[] = "Resource image couldn't be loaded completely";

TEST(ResourceImage, AFileReadWholeLoadsAndAMissingOneIsRefused)
{
    const std::string folder = MakeTemporaryFolderForTest();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/level0.resS";
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    fclose(file);

    LogCapture log;
    ResourceImage image;
    ASSERT_TRUE(image.Load(path.c_str()));
    EXPECT_EQ(1000u, image.GetSize());
    EXPECT_EQ(bytes, std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetSize()));
    EXPECT_TRUE(log.Entries().empty());

    ResourceImage missing;
    EXPECT_FALSE(missing.Load((folder + "/absent.resS").c_str()));
    EXPECT_EQ(1, log.Count(kNotLoaded));
    remove(path.c_str());
    remove(folder.c_str());
}

// A source whose read scribbles over the whole buffer before it reports how many bytes it gave, as
// a read that fails part way may.
class ScribblingSource : public filetest::FaultInjectingFileSystem
{
public:
    ScribblingSource() : FaultInjectingFileSystem("faulty:/") {}
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override
    {
        memset(buffer, 0xEE, length);
        return FaultInjectingFileSystem::ReadAt(file, position, length, buffer, bytesRead);
    }
};

// A source that gives fewer bytes than its size, or cannot be opened, leaves the image refused with
// every byte it did not deliver zero; a source read whole keeps its bytes and says nothing.
TEST(ResourceImage, BytesASourceDidNotDeliverReadAsZero)
{
    const bool ownsFileSystem = GetFileSystem() == nullptr;
    if (ownsFileSystem)
        CreateFileSystem();
    ScribblingSource source;
    ASSERT_TRUE(GetFileSystem()->MountBackend(&source));
    const struct
    {
        const char* contents;
        uint64_t extraReportedSize;
        bool failOpen;
        bool loads;
        const char* expected;
    } cases[] = {
        {"abc", 5, false, false, "abc\0\0\0\0\0"},
        {"abcdefgh", 0, true, false, "\0\0\0\0\0\0\0\0"},
        {"abcdefgh", 0, false, true, "abcdefgh"},
    };
    for (const auto& c : cases)
    {
        source.files["faulty:/level0.resS"] = c.contents;
        source.extraReportedSize = c.extraReportedSize;
        source.failOpen.clear();
        if (c.failOpen)
            source.failOpen.insert("faulty:/level0.resS");
        LogCapture log;
        ResourceImage image;
        EXPECT_EQ(c.loads, image.Load("faulty:/level0.resS")) << c.contents;
        EXPECT_EQ(c.loads ? 0 : 1, log.Count(kNotLoaded)) << c.contents;
        ASSERT_EQ(8u, image.GetSize()) << c.contents;
        EXPECT_EQ(std::string(c.expected, 8), std::string(reinterpret_cast<const char*>(image.GetData()), 8))
            << c.contents;
    }
    GetFileSystem()->UnmountBackend(&source);
    if (ownsFileSystem)
        DestroyFileSystem();
}
} // namespace
