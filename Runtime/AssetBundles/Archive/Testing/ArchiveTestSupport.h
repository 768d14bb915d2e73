#pragma once
// Test support for the archive layer: fixtures written by the archive writer tool into a temporary
// folder, and a fixture with the global file system, whose local backend the reader opens files
// through.

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace archivetest
{
inline std::string AsText(const std::vector<uint8_t>& bytes)
{
    // One copy of the whole: the iterator form goes byte by byte in an unoptimised test build.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return filetest::WriteFileForTest(path, AsText(bytes));
}

// Everything the reader serves from the start of its stream, read in pieces of `piece` bytes.
inline std::string ReadStream(ArchiveStorageReader& reader, uint64_t piece = 100000)
{
    std::string bytes;
    uint64_t total = reader.GetUncompressedSize();
    std::string buffer(static_cast<size_t>(piece), '\0');
    while (bytes.size() < total)
    {
        uint64_t got = 0;
        if (!reader.Read(bytes.size(), piece, buffer.data(), &got) || got == 0)
            break;
        bytes.append(buffer.data(), static_cast<size_t>(got));
    }
    return bytes;
}

// A node's bytes through the reader.
inline std::string ReadNode(ArchiveStorageReader& reader, const StorageNode& node)
{
    std::string bytes(static_cast<size_t>(node.size), '\0');
    uint64_t got = 0;
    if (node.size != 0 && !reader.Read(node.offset, node.size, bytes.data(), &got))
        return "<read failed>";
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

// A whole file through the file layer, or "<no open>" / "<read failed>".
inline std::string ReadThroughFileSystem(const FileEntry& entry)
{
    FileHandle handle;
    if (!handle.Open(entry, kFileOpenRead, 0))
        return "<no open>";
    std::string bytes(static_cast<size_t>(handle.Size()), '\0');
    uint64_t got = 0;
    if (!bytes.empty() && !handle.Read(bytes.size(), bytes.data(), &got))
        return "<read failed>";
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

// The global file system and a temporary folder for the length of one test.
class ArchiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        ASSERT_FALSE(m_Folder.Path().empty());
    }
    void TearDown() override { DestroyFileSystem(); }

    // The writer's output in a file of the folder; the file's path.
    std::string WriteArchive(ArchiveWriter& writer, const std::string& name)
    {
        std::string path = m_Folder / name;
        EXPECT_TRUE(writer.WriteToPath(path)) << name;
        return path;
    }

    filetest::TemporaryFolder m_Folder;
};
} // namespace archivetest
