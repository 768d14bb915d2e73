// libFuzzer target of the by-name read path: serialized files are outside input, and a damaged one
// must open as an error or read with the corrupted-file report, never crash, hang or touch memory
// outside its buffers. Each input is either a whole serialized file, opened and every object read
// into a record with every kind of field (by the file's own choice of reader, then once more by name
// whenever its type has a stored tree), or a stored type tree with the data of one value, read by
// name against the record's tree. SafeReadFuzzInput.h gives the layout of an input.

#include "Tools/Fuzz/SafeReadFuzzInput.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace
{
const char kSafeReadFuzzFilePath[] = "mem:/fuzz/input.assets";
// Bounds the work of one input: a file may list many thousand tiny objects.
const uint32_t kSafeReadFuzzMaxObjects = 512;
constexpr bool kSafeReadFuzzHostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

MemoryFileSystem* g_SafeReadFuzzFiles = nullptr;

// Damaged inputs log on almost every run; printing them would cost more than the reads.
bool SafeReadFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

uint32_t SafeReadFuzzLittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void SafeReadFuzzWholeFile(uint8_t selector, const uint8_t* data, size_t size)
{
    // A copy the memory file owns (freed when the next input replaces it): libFuzzer's own input
    // must stay untouched.
    uint8_t* bytes = static_cast<uint8_t*>(ZANTH_MALLOC(kMemFile, size == 0 ? 1 : size));
    if (bytes == nullptr)
        return;
    if (size != 0)
        memcpy(bytes, data, size);
    g_SafeReadFuzzFiles->CreateFileFromMemory(kSafeReadFuzzFilePath, bytes, size, true);

    uint32_t options = 0;
    if ((selector & kSafeReadFuzzFileBigEndian) != 0)
        options |= kSerializedFileOptionBigEndian;
    if ((selector & kSafeReadFuzzFileBuiltin) != 0)
        options |= kSerializedFileOptionBuiltinResources;

    SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
    if (file->Open(kSafeReadFuzzFilePath, ResourceImageGroup(), 7168, options) == kSerializedFileOpenSuccess)
    {
        // The table's queries, as the persistent object manager asks them.
        dynamic_array<int64_t> creatable(kMemTempAlloc);
        file->GetCreatableLocalIDs(creatable);
        (void)file->GetHighestLocalID();

        SafeReadFuzzObject* object = static_cast<SafeReadFuzzObject*>(
            Object::CreateByFactory(&g_SafeReadFuzzObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        const dynamic_array<SerializedFile::ObjectRecord>& records = file->GetObjects();
        uint32_t count = records.size() < kSafeReadFuzzMaxObjects ? uint32_t(records.size()) : kSafeReadFuzzMaxObjects;
        const uint32_t flags = file->GetOptions() | kTransferFlagFileReferences |
                               (file->IsBigEndian() != kSafeReadFuzzHostIsBigEndian ? kTransferFlagSwapEndian : 0);
        for (uint32_t i = 0; i < count && object != nullptr; ++i)
        {
            const SerializedFile::ObjectRecord record = records[i];
            int32_t classID;
            ScriptReference script;
            MemoryLabel label;
            file->GetObjectInfo(record.localID, classID, script, label);
            (void)file->GetClassOfObject(record.localID);

            // The file's own choice: plainly when the stored layout equals the record's, else by name.
            const TypeTree* storedTree = nullptr;
            bool readByName = false;
            file->ReadObject(record.localID, kSerializedFileReadOnLoadingThread, true, &storedTree, &readByName,
                             *object);
            // By name regardless of the comparison, so that every stored tree meets the safe reader.
            if (storedTree != nullptr && !readByName)
            {
                object->ResetToDefaults();
                SafeReadObject(*object, storedTree->Root(), *file->GetCache(), file->GetStartOffset() + record.byteStart,
                               record.byteSize, flags);
            }
        }
        if (object != nullptr)
            DestroyObjectNow(object);
    }
    file->Release();
}

void SafeReadFuzzTreeAndData(const uint8_t* data, size_t size)
{
    if (size < kSafeReadFuzzTreeHeaderSize)
        return;
    const int version = data[1] % kSafeReadFuzzVersionCount;
    const bool swapped = (data[2] & kSafeReadFuzzSwapped) != 0;
    uint32_t treeLength = SafeReadFuzzLittleEndian32(data + 3);
    size_t available = size - kSafeReadFuzzTreeHeaderSize;
    if (treeLength > available)
        treeLength = static_cast<uint32_t>(available);

    TypeTree stored(kMemTypeTree);
    const uint8_t* cursor = data + kSafeReadFuzzTreeHeaderSize;
    if (!ReadTypeTree(stored, cursor, cursor + treeLength, version, swapped))
        return;

    // What the serialized file does with a stored tree before reading by name: compare it with the
    // current layout, and copy it for a derived type.
    SafeReadFuzzValue value;
    TypeTree current(kMemTypeTree);
    GenerateValueTypeTree(value, current, 0);
    (void)TypeTreeEqual(stored.Root(), current.Root());
    TypeTree copy(kMemTypeTree);
    copy = stored;

    // The whole input is the stream, so that positions are absolute and bytes lie before the value.
    // Stored alignment is to multiples of 4 in the stream, and files place objects at multiples of 8.
    const uint32_t start = SafeReadFuzzDataStart(treeLength);
    if (start > size)
        return;
    dynamic_array<uint8_t> stream(data, data + size, kMemTempAlloc);
    MemoryCacheReader cache(stream);
    const bool swapData = swapped != ((data[2] & kSafeReadFuzzDataOrderFlipped) != 0);
    uint32_t flags = kTransferFlagFileReferences | (swapData ? kTransferFlagSwapEndian : 0);
    SafeReadValue(value, stored.Root(), cache, start, static_cast<uint32_t>(size) - start, flags, kMemTempAlloc);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(SafeReadFuzzDropConsole);
    StartSafeReadFuzzEngine();
    CreateAsyncReadManager();
    // Old names of two record fields, so that the second search pass meets renamed fields.
    RegisterRenamedField("SafeReadFuzzValue", "m_OldInt", "m_Int");
    RegisterRenamedField("SafeReadFuzzObject", "m_OldInt", "m_Int");
    RegisterRenamedField("TestElement", "identifier", "id");
    g_SafeReadFuzzFiles = GetFileSystem()->AcquireMemoryFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & kSafeReadFuzzKindMask) == kSafeReadFuzzWholeFile)
        SafeReadFuzzWholeFile(data[0], data + 1, size - 1);
    else
        SafeReadFuzzTreeAndData(data, size);
    return 0;
}
