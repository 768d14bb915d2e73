// A resource image reads its side file whole: a file read in full loads without a word, and one
// that cannot be read is refused with the log's line.
#include "Runtime/Serialize/ResourceImage.h"

#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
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
} // namespace
