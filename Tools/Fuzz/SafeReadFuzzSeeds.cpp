// Writes the starting corpus of the safe-read fuzzer into a folder: serialized files made by the
// project's writer in every readable format version and both byte orders, holding records in the
// current layout and in an older one, and stored trees with the data of one value in the blob and
// the nested forms. Usage: safe-read-fuzz-seeds <folder>

#include "Tools/Fuzz/SafeReadFuzzInput.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// An older layout of the record: fewer fields, in another order, some under narrower types or an
// old name, so that reading it by name needs the search's second pass, conversions and renames.
struct SafeReadFuzzOldRecord
{
    InlineString m_Name;
    int16_t m_OldInt = 0;
    uint8_t m_Flag = 0;
    dynamic_array<int16_t> m_Ints;
    std::map<InlineString, int32_t> m_Map;
    dynamic_array<TestElement> m_Elements;
    double m_Float = 0.0;
    TestReference m_Reference;
    dynamic_array<uint8_t> m_Raw;

    static const char* GetTypeName() { return "SafeReadFuzzObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_OldInt, "m_OldInt");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Elements, "m_Elements");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Reference, "m_Reference", kMetaFlagStructuralReference);
        uint32_t rawSize = static_cast<uint32_t>(m_Raw.size());
        transfer.TransferTypeless(&rawSize, "m_Raw", kMetaFlagHidden);
        transfer.TransferTypelessData(rawSize, m_Raw.data());
    }
};

SafeReadFuzzOldRecord MakeOldRecord()
{
    SafeReadFuzzOldRecord old;
    old.m_Name = "old";
    old.m_OldInt = -300;
    old.m_Flag = 7;
    old.m_Ints = {-1, 2, -3};
    old.m_Map[InlineString("k")] = 5;
    TestElement element;
    element.id = 3;
    element.label = "three";
    old.m_Elements.push_back(element);
    old.m_Float = 0.5;
    old.m_Reference.instanceID = 0;
    old.m_Raw = {1, 2, 3};
    return old;
}

bool WriteSeed(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

int ClaimFixedSizeElements(TypeTree& tree, int claimed);

std::vector<uint8_t> WholeFileSeed(uint32_t version, bool bigEndian, bool typeTrees, uint8_t selector,
                                   int claimedFixedArray = -2)
{
    SerializedFileWriter writer;
    writer.SetFormatVersion(version);
    writer.SetBigEndian(bigEndian);
    writer.SetTypeTreesEnabled(typeTrees);

    SafeReadFuzzObject* filled = static_cast<SafeReadFuzzObject*>(
        Object::CreateByFactory(&g_SafeReadFuzzObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    filled->value = MakeFilledSafeReadFuzzValue();
    writer.AddObject(10, kSafeReadFuzzClassID, *filled);
    filled->value.record.m_Elements.clear();
    filled->value.record.m_Name = "";
    filled->value.m_Fixed.clear();
    writer.AddObject(20, kSafeReadFuzzClassID, *filled);
    DestroyObjectNow(filled);

    SafeReadFuzzOldRecord old = MakeOldRecord();
    // Files below version 16 find a record's type by its class id, so the older layout takes an id
    // of its own; the fuzzer reads every object into the same record all the same.
    int oldType =
        writer.AddTypeFrom(kSafeReadFuzzOldClassID, &old, SerializedFileWriterRoutinesOf<SafeReadFuzzOldRecord>());
    writer.AddObjectOfType(30, oldType, old);
    if (version >= 11)
        writer.AddScriptType(0, 40);
    writer.AddExternal("library/zanth default resources", GUID(0u, 0u, 14u, 0u));
    if (claimedFixedArray >= -1)
        ClaimFixedSizeElements(writer.GetType(0).tree, claimedFixedArray);

    dynamic_array<uint8_t> file(kMemTempAlloc);
    std::vector<uint8_t> seed(1, selector);
    if (writer.WriteToBuffer(file))
        seed.insert(seed.end(), file.begin(), file.end());
    return seed;
}

// The nested form of a tree for the older format versions.
template<class T>
void PutNestedValue(std::vector<uint8_t>& out, T value, bool swapped)
{
    if (swapped)
        SwapEndianBytesInPlace(value);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void PutNestedNode(std::vector<uint8_t>& out, TypeTreeIterator node, int version, bool swapped)
{
    const char* type = node.Type();
    const char* name = node.Name();
    out.insert(out.end(), type, type + strlen(type) + 1);
    out.insert(out.end(), name, name + strlen(name) + 1);
    const TypeTreeNode& record = node.GetNode();
    PutNestedValue<int32_t>(out, record.m_ByteSize, swapped);
    if (version == 2)
        PutNestedValue<int32_t>(out, 0, swapped);
    if (version != 3)
        PutNestedValue<int32_t>(out, record.m_Index, swapped);
    PutNestedValue<int32_t>(out, record.m_IsArray, swapped);
    PutNestedValue<int32_t>(out, record.m_Version, swapped);
    if (version != 3)
        PutNestedValue<uint32_t>(out, record.m_MetaFlag, swapped);
    PutNestedValue<int32_t>(out, static_cast<int32_t>(node.ChildCount()), swapped);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        PutNestedNode(out, child, version, swapped);
}

// A stored tree may claim that elements of variable size have a fixed size; the reader then moves
// one open entry across them and replays the first element's requests. Mutation rarely gets there
// by itself (a size and two flag bits must change together). Claims only the element of the
// claimed-th such array (every one for -1): after a false claim the positions of later fields are
// wrong, so one claim per seed lets each array meet it. The number of such arrays.
int ClaimFixedSizeElements(TypeTree& tree, int claimed)
{
    int variableArrays = 0;
    for (int position = 0; position < tree.GetNodeCount(); ++position)
    {
        TypeTreeIterator node(&tree, position);
        if (node.GetNode().m_IsArray == 0)
            continue;
        TypeTreeIterator size = node.FirstChild();
        TypeTreeIterator element = size.IsNull() ? TypeTreeIterator() : size.NextSibling();
        if (element.IsNull() || element.GetNode().m_ByteSize >= 0)
            continue;
        if (claimed < 0 || claimed == variableArrays)
        {
            TypeTreeNode& stored = tree.GetNode(element.GetPosition());
            stored.m_ByteSize = 8;
            stored.m_MetaFlag &= ~(kMetaFlagAlignAfter | kMetaFlagChildAligns);
        }
        ++variableArrays;
    }
    return variableArrays;
}

template<class T>
std::vector<uint8_t> TreeAndDataSeed(T& value, int version, bool swapped, int claimedFixedArray = -2)
{
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(value, tree, 0);
    if (claimedFixedArray >= -1)
        ClaimFixedSizeElements(tree, claimedFixedArray);
    std::vector<uint8_t> treeBytes;
    if (version == 10 || version >= 12)
    {
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        WriteTypeTreeBlob(tree, blob, swapped);
        treeBytes.assign(blob.begin(), blob.end());
    }
    else
        PutNestedNode(treeBytes, tree.Root(), version, swapped);

    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter cache(data);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        value.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    else
    {
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        value.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }

    std::vector<uint8_t> seed;
    seed.push_back(kSafeReadFuzzTreeAndData);
    seed.push_back(static_cast<uint8_t>(version));
    seed.push_back(swapped ? kSafeReadFuzzSwapped : 0);
    uint32_t length = static_cast<uint32_t>(treeBytes.size());
    for (int i = 0; i < 4; ++i)
        seed.push_back(static_cast<uint8_t>(length >> (8 * i)));
    seed.insert(seed.end(), treeBytes.begin(), treeBytes.end());
    seed.resize(SafeReadFuzzDataStart(length), 0);
    seed.insert(seed.end(), data.begin(), data.end());
    return seed;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    StartSafeReadFuzzEngine();

    const std::string folder = argv[1];
    int written = 0;
    bool ok = true;
    const uint32_t versions[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    for (uint32_t version : versions)
    {
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            std::string name = "file-v" + std::to_string(version) + (bigEndian ? "-be" : "-le");
            ok &= WriteSeed(folder, name, WholeFileSeed(version, bigEndian != 0, true, kSafeReadFuzzWholeFile));
            ++written;
        }
    }
    // Without type trees (plain reads only, the engine-version check), and as a built-in resource file.
    ok &= WriteSeed(folder, "file-v17-notrees", WholeFileSeed(17, false, false, kSafeReadFuzzWholeFile));
    ok &= WriteSeed(folder, "file-v17-builtin", WholeFileSeed(17, false, true, kSafeReadFuzzFileBuiltin));
    written += 2;
    for (int claimed = 0; claimed < 4; ++claimed)
    {
        ok &= WriteSeed(folder, "file-v17-fixed-array-" + std::to_string(claimed),
                        WholeFileSeed(17, false, true, kSafeReadFuzzWholeFile, claimed));
        ++written;
    }

    SafeReadFuzzValue record = MakeFilledSafeReadFuzzValue();
    SafeReadFuzzOldRecord old = MakeOldRecord();
    const int treeVersions[] = {17, 10, 9, 3, 2};
    for (int version : treeVersions)
    {
        for (int swapped = 0; swapped < 2; ++swapped)
        {
            std::string suffix = std::to_string(version) + (swapped ? "-swapped" : "");
            ok &= WriteSeed(folder, "tree-record-v" + suffix, TreeAndDataSeed(record, version, swapped != 0));
            ok &= WriteSeed(folder, "tree-old-v" + suffix, TreeAndDataSeed(old, version, swapped != 0));
            written += 2;
        }
    }
    ok &= WriteSeed(folder, "tree-record-v17-fixed-elements", TreeAndDataSeed(record, 17, false, -1));
    ok &= WriteSeed(folder, "tree-old-v17-fixed-elements", TreeAndDataSeed(old, 17, false, -1));
    TypeTree recordTree(kMemTypeTree);
    GenerateValueTypeTree(record, recordTree, 0);
    const int variableArrays = ClaimFixedSizeElements(recordTree, -1);
    for (int claimed = 0; claimed < variableArrays; ++claimed)
    {
        ok &= WriteSeed(folder, "tree-record-v17-fixed-array-" + std::to_string(claimed),
                        TreeAndDataSeed(record, 17, false, claimed));
        ++written;
    }
    std::vector<uint8_t> flipped = TreeAndDataSeed(record, 17, false);
    flipped[2] |= kSafeReadFuzzDataOrderFlipped;
    ok &= WriteSeed(folder, "tree-record-v17-data-flipped", flipped);
    written += 3;
    printf("%d seeds written to %s%s\n", written, folder.c_str(), ok ? "" : " (some failed)");

    DestroyPersistentObjectManager();
    ExecuteRuntimeCleanups();
    DestroyFileSystem();
    return ok ? 0 : 1;
}
