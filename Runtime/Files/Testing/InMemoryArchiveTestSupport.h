#pragma once
// Test support: an archive reader over nodes held in memory, so that the archive file system, the
// archive redirect and the data archive can be tested without the archive container format. The
// nodes' bytes are laid out back to back in one uncompressed data block, in the order given.
// `InstallTestArchiveOpener` makes archive files open as such readers by path.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct TestArchiveNode
{
    std::string path;
    std::string bytes;
    uint32_t flags;
};

class InMemoryArchiveReader : public ArchiveStorageReaderInterface
{
public:
    explicit InMemoryArchiveReader(const std::vector<TestArchiveNode>& nodes)
    {
        for (const TestArchiveNode& source : nodes)
        {
            StorageNode node;
            node.offset = m_Data.size();
            node.size = source.bytes.size();
            node.flags = source.flags;
            node.path = source.path.c_str();
            m_Data += source.bytes;
            m_Nodes.push_back(node);
        }
    }

    size_t GetNodeCount() override { return m_Nodes.size(); }
    const StorageNode& GetNode(size_t index) override { return m_Nodes[index]; }
    bool OpenFile() override
    {
        if (failOpen)
            return false;
        ++openCount;
        return true;
    }
    void CloseFile() override { --openCount; }
    bool Read(uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead) override
    {
        *bytesRead = 0;
        if (offset >= m_Data.size())
            return false;
        uint64_t count = size < m_Data.size() - offset ? size : m_Data.size() - offset;
        memcpy(destination, m_Data.data() + offset, count);
        *bytesRead = count;
        return true;
    }

    std::atomic<int> openCount{0};
    bool failOpen = false;

private:
    std::vector<StorageNode> m_Nodes;
    std::string m_Data;
};

// Readers are released with the label File, so they are made with it.
inline InMemoryArchiveReader* NewInMemoryArchiveReader(const std::vector<TestArchiveNode>& nodes)
{
    return ZANTH_NEW(InMemoryArchiveReader, kMemFile)(nodes);
}

// Archive file path -> nodes of the archive that opens from it.
inline std::map<std::string, std::vector<TestArchiveNode>>& TestArchiveFiles()
{
    static std::map<std::string, std::vector<TestArchiveNode>> files;
    return files;
}

inline ArchiveStorageReaderInterface* OpenTestArchiveFile(const FileEntry& file)
{
    std::map<std::string, std::vector<TestArchiveNode>>::iterator found = TestArchiveFiles().find(file.GetPath());
    if (found == TestArchiveFiles().end())
        return nullptr;
    InMemoryArchiveReader* reader = NewInMemoryArchiveReader(found->second);
    // An opened archive is handed over with its file open, as after reading its directory.
    reader->OpenFile();
    return reader;
}

inline void InstallTestArchiveOpener()
{
    SetArchiveStorageReaderOpener(&OpenTestArchiveFile);
}
