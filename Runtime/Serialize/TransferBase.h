#pragma once
// What every transfer kind carries, and the bits of the transfer flags and the meta flags.
//
// A class describes its stored fields once, in `template<class T> void Transfer(T& transfer)`,
// and that routine is instantiated for every transfer kind (TransferFunctions.h). The kinds are
// concrete classes with inline fast paths; a class routine calls, on whichever kind it is given:
//   transfer.Transfer(field, "name"[, metaFlags])   any field whose type has SerializeTraits;
//   transfer.Align()                                 zero padding to a multiple of 4 after a field;
//   transfer.SetVersion(v), IsCurrentVersion(), IsStoredVersion(v), IsStoredVersionAtMost(v);
//   transfer.TransferTypeless(&count, "name", flags) then TransferTypelessData(count, bytes);
// and may test the kind at compile time through kIsReading, kIsWriting and kGeneratesTypeTree.
// A transfer object lives on the stack for one object and one thread.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

class RuntimeAllocator;

// Transfer flags: one word fixed for a whole transfer. Bits the serialization core does not know are
// carried unchanged for the code that set them.
enum TransferFlags : uint32_t
{
    kTransferFlagNone = 0,
    // Object references travel as file references (file id, path id) translated from and to instance
    // ids; without it the file id holds the instance id itself and the path id is 0.
    kTransferFlagFileReferences = 0x1,
    // Type-tree generation leaves fields with kMetaFlagUnnumbered without a running number.
    kTransferFlagSkipUnnumberedFields = 0x20,
    // Set by the serialized-file reader on every file it reads.
    kTransferFlagReadingFile = 0x100,
    // The data is in the opposite byte order (read by the checked reader).
    kTransferFlagSwapEndian = 0x200,
    // Set by the serialized-file reader when it generates a class's layout for comparison.
    kTransferFlagComparingLayout = 0x2000,
    // A copy within memory: classes leave out the links that tie an object into its hierarchy.
    kTransferFlagCopyInMemory = 0x4000,
    // Reading on the loading thread: referenced objects are looked up without loading them.
    kTransferFlagThreadedLoad = 0x800000,
    // Reading the built-in resource file.
    kTransferFlagBuiltinResources = 0x1000000,
};

// Meta flags travel with each field; a field's flags are the ones given for it or-ed with those of
// every enclosing field.
enum TransferMetaFlags : uint32_t
{
    kMetaFlagNone = 0,
    // Reference parts, string characters and many class fields; recorded in type trees only.
    kMetaFlagHidden = 0x1,
    // Descriptive asset fields; recorded in type trees only.
    kMetaFlagDescriptive = 0x10,
    // References that form an object's own structure; dependency collection follows only these.
    kMetaFlagStructuralReference = 0x40,
    // An 8-bit value that holds a boolean (the JSON kinds write it as true or false).
    kMetaFlagBoolean = 0x100,
    // Under kTransferFlagSkipUnnumberedFields the generator gives the field no running number.
    kMetaFlagUnnumbered = 0x1000,
    // Set by the generator's Align on the field just finished: its data is followed by zero padding.
    kMetaFlagAlignAfter = 0x4000,
    // Set by the generator on a field that contains an aligned field at any depth.
    kMetaFlagChildAligns = 0x8000,
    // The JSON kinds may leave the field out.
    kMetaFlagJsonOptional = 0x80000,
    // The vector, quaternion and colour types on their own field; recorded in type trees only.
    kMetaFlagVectorValue = 0x200000,
    // Class-specific markers recorded in type trees only (layer-mask bits, lightmap fields, script
    // references).
    kMetaFlagBitMask = 0x400000,
    kMetaFlagLightmapField = 0x800000,
    kMetaFlagScriptReference = 0x4000000,
    // The JSON kinds write and read the 64-bit value as 16 hexadecimal digits.
    kMetaFlagHex64 = 0x1000000,
    // 16-bit character fields of scripts.
    kMetaFlagScriptChar16 = 0x2000000,
};

class TransferBase
{
public:
    // Compile-time answers every kind gives; kinds override the ones that apply to them.
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kGeneratesTypeTree = false;

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    bool UsesFileReferences() const { return HasFlag(kTransferFlagFileReferences); }
    bool IsCopyInMemory() const { return HasFlag(kTransferFlagCopyInMemory); }

    // Reserved for the caller; null unless the caller sets it.
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    // The label under which readers allocate the containers they fill.
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

    // The allocator of the runtime data record being transferred (RuntimeAllocator.h): its owner
    // sets it before transferring the record, and the blob-array and link transfers (BlobArray.h)
    // allocate from it. Null unless set; not owned.
    RuntimeAllocator* GetTransferAllocator() const { return m_TransferAllocator; }
    void SetTransferAllocator(RuntimeAllocator* allocator) { m_TransferAllocator = allocator; }

    // True for kinds that store multi-byte values in the opposite byte order; kinds that do override it.
    bool ConvertsByteOrder() const { return false; }

protected:
    TransferBase(uint32_t flags, MemoryLabel label)
        : m_Flags(flags), m_UserData(nullptr), m_MemoryLabel(label), m_TransferAllocator(nullptr)
    {
    }

    uint32_t m_Flags;
    void* m_UserData;
    MemoryLabel m_MemoryLabel;
    RuntimeAllocator* m_TransferAllocator;
};
