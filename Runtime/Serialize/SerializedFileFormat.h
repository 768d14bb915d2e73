#pragma once
// The numbers of the serialized file format that the reader and the test-file writer share. A file is
// a 20-byte big-endian header, a metadata section (the type list with optional type trees, the object
// table, the script types and the external references) and the object data; from version 9 the
// metadata follows the header, below it ends the file behind an endianness byte. Every number here
// is stored in files and never changes.

#include <cstdint>

enum : uint32_t
{
    kSerializedFileHeaderSize = 20,
    // Version 1 is invalid; versions above the newest are too new.
    kSerializedFileInvalidVersion = 1,
    kSerializedFileNewestVersion = 17,
    // The metadata follows the header from this version on; below it ends the file.
    kSerializedFileMetadataAfterHeaderVersion = 9,
};

// The versions at which fields appear in (or leave) the metadata.
enum : uint32_t
{
    kSerializedFileExternalStringAfterVersion = 5,  // from 5: GUID and type in externals, a string after them
    kSerializedFileExternalLeadingStringVersion = 6,
    kSerializedFileEngineVersionVersion = 7,        // from 7: engine version; 7 to 13: an ignored int32
    kSerializedFileBuildTargetVersion = 8,
    kSerializedFileScriptTypesVersion = 11,         // from 11: script types, per-object script type index
    kSerializedFileTypeTreeFlagVersion = 13,        // from 13: type-tree flag, script ids and type hashes
    kSerializedFileLastIgnoredIntVersion = 13,
    kSerializedFileWideLocalIDVersion = 14,         // from 14: 64-bit local ids, aligned records
    kSerializedFileObjectStrippedVersion = 15,      // 15 and 16: per-object stripped flag
    kSerializedFileTypeIndexVersion = 16,           // from 16: type indices, stripped flag in the type
    kSerializedFileTypeScriptIndexVersion = 17,     // from 17: script type index in the type only
};

// The header's words, at their offsets.
enum : uint32_t
{
    kSerializedFileHeaderMetadataSizeOffset = 0,
    kSerializedFileHeaderFileSizeOffset = 4,
    kSerializedFileHeaderVersionOffset = 8,
    kSerializedFileHeaderDataOffsetOffset = 12,
    kSerializedFileHeaderEndiannessOffset = 16,
};

// The byte size of one object record (after its alignment step) at a format version.
inline uint32_t SerializedFileObjectRecordSize(uint32_t version)
{
    if (version < 14)
        return 20;
    if (version == 14)
        return 24;
    if (version == 15)
        return 25;
    if (version == 16)
        return 23;
    return 20;
}

// Class ids the reader treats specially.
enum : int32_t
{
    kSerializedFileScriptTypeClassID = -1,
    kMonoBehaviourClassID = 114,
    kTerrainClassID = 218,
};

// The platforms whose files this player reads.
inline constexpr int32_t kSerializedFileAcceptedBuildTargets[] = {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27};

inline bool IsAcceptedBuildTarget(int32_t target)
{
    for (int32_t accepted : kSerializedFileAcceptedBuildTargets)
    {
        if (accepted == target)
            return true;
    }
    return false;
}

// The engine version a file without type trees must carry: this text, or "2" after a line break.
inline constexpr char kSerializedFileExpectedEngineVersion[] = "5.5.2xf1Linux";
inline constexpr char kSerializedFileExpectedVersionAfterLineBreak[] = "2";

// Old class ids and the ones that replaced them, applied to every object after the metadata is read.
struct SerializedFileClassRemap
{
    int32_t storedClassID;
    int32_t classID;
};
inline constexpr SerializedFileClassRemap kSerializedFileClassRemaps[] = {
    {241, 240},
    {243, 273},
    {245, 272},
    {1012, 1011},
};
// A behaviour of the built-in terrain script (local id 12000 in the default resources, known by this
// GUID or path) is read as a Terrain.
enum : int64_t
{
    kBuiltinTerrainScriptLocalID = 12000,
};
inline constexpr uint32_t kDefaultResourcesGUIDWords[4] = {0, 0, 14, 0};
inline constexpr char kDefaultResourcesPath[] = "library/zanth default resources";
