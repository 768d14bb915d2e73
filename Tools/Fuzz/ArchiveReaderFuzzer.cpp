// libFuzzer target of the archive reader: archives are outside input (downloads, bundles, the data
// archive), and a damaged one must fail to open or fail its reads, never crash, hang, touch memory
// outside its buffers or ask for memory its bytes cannot account for. Each input is a whole
// archive, opened from a memory stream; every node is read whole and the stream in pieces, the
// converter is fed it in pieces, and the handler mounts it as a memory archive.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Archive/ArchiveStorageConverter.h"
#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/ArchiveFileSystemHandler.h"
#include "Runtime/Files/DataStorage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Bounds the work of one input: a directory may list many thousand nodes, a stream claim gigabytes.
const uint32_t kArchiveFuzzMaxNodes = 256;
const uint64_t kArchiveFuzzMaxStreamBytes = 8u << 20;
const uint64_t kArchiveFuzzReadPiece = 70000;

bool ArchiveFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

// Reads what the reader serves, bounded.
void ArchiveFuzzReadEverything(ArchiveStorageReader& reader)
{
    std::vector<uint8_t> buffer(kArchiveFuzzReadPiece);
    uint64_t total = reader.GetUncompressedSize();
    if (total > kArchiveFuzzMaxStreamBytes)
        total = kArchiveFuzzMaxStreamBytes;
    for (uint64_t at = 0; at < total; at += kArchiveFuzzReadPiece)
    {
        uint64_t got = 0;
        if (!reader.Read(at, kArchiveFuzzReadPiece, buffer.data(), &got) || got == 0)
            break;
    }
    // Backwards once, which restarts a streamed block.
    uint64_t got = 0;
    reader.Read(0, 16, buffer.data(), &got);
    size_t count = reader.GetNodeCount();
    for (size_t i = 0; i < count && i < kArchiveFuzzMaxNodes; ++i)
    {
        const StorageNode& node = reader.GetNode(i);
        uint64_t size = node.size < kArchiveFuzzReadPiece ? node.size : kArchiveFuzzReadPiece;
        reader.Read(node.offset, size, buffer.data(), &got);
    }
    (void)reader.HasStreamedCompressedBlocks();
    (void)reader.GetBufferSizeEstimate();
}

class ArchiveFuzzListener : public ArchiveStorageConverterListener
{
public:
    bool OnHeaderParsed(ArchiveStorageConverter&, ArchiveStorageReader& reader) override
    {
        // No output: an archive that claims a huge stream is parsed, not converted.
        return reader.GetUncompressedSize() <= kArchiveFuzzMaxStreamBytes;
    }
    bool OnDirectoryParsed(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(ArchiveFuzzDropConsole);
    CreateFileSystem();
    InstallArchiveStorageReaderOpener();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy: the storages never write to it, but libFuzzer's own input must stay untouched.
    std::vector<uint8_t> bytes(data, data + size);
    {
        ContiguousMemoryStorage* storage = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, bytes.data(), bytes.size(), false);
        MemoryFileStream stream(storage, kFileOpenRead, kMemFile);
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        if (reader->Initialize(&stream, size > 0 ? data[0] % 2 : 0) == 0)
        {
            ArchiveFuzzReadEverything(*reader);
            reader->CloseFile();
        }
        reader->Release();
    }
    {
        ArchiveFuzzListener listener;
        ArchiveStorageConverter converter(&listener, false);
        for (size_t at = 0; at < size; at += 4000)
        {
            if (converter.FeedData(bytes.data() + at, size - at < 4000 ? size - at : 4000) == -1)
                break;
        }
        converter.Finish(nullptr);
    }
    {
        ArchiveFileSystemHandler handler("fuzz:");
        if (handler.MountMemoryArchive(bytes.data(), bytes.size(), false))
            handler.UnmountMemoryArchive(bytes.data());
    }
    return 0;
}
