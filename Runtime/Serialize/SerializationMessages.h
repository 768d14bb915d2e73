#pragma once
// Every text the serialization core logs, in one place: tools and tests match them exactly.

#include <cstdint>

// The corrupted-file report of the cached reader is built as prefix + the cache's path + suffix.
inline constexpr char kCorruptedFilePrefix[] = "The file '";
inline constexpr char kCorruptedFileSuffix[] = "' is corrupted! Remove it and launch zanth again!\n[Position out of bounds!]";

inline constexpr char kReaderAddressOfMemoryUnsupported[] =
    "GetAddressOfMemory called on CacheReaderBase which does not support it";
inline constexpr char kWriterAddressOfMemoryUnsupported[] =
    "GetAddressOfMemory called on CacheWriterBase which does not support it";

inline constexpr char kInvalidTypeTreeHeader[] = "Fatal error while reading file. Header is invalid!";
inline constexpr char kTypeTreeTooDeep[] = "Type tree generation nested fields deeper than a type tree can hold";

inline constexpr char kErrorWritingSerializedData[] = "Error while writing serialized data.";
inline constexpr char kErrorReadingSerializedData[] = "Error while reading serialized data.";
inline constexpr char kSourceAndDestinationTypesDoNotMatch[] = "Source and Destination Types do not match";

inline constexpr char kMemoryStreamPathName[] = "MemoryStream";

// The file cache, resource images and the serialized file reader.
inline constexpr char kFileCacheDirectReadPastEnd[] = "m_FileSize - position < size";
inline constexpr char kFileCacheTooLargeFormat[] = "The file '%s' is 4 GiB or larger and cannot be read";
inline constexpr char kFileCacheReadFailedFormat[] = "Failed to read %u bytes at position %u of the file '%s'";
// The same failure when no asynchronous read thread exists to serve the read.
inline constexpr char kFileCacheNoReadThreadFormat[] =
    "Failed to read %u bytes at position %u of the file '%s': the asynchronous read thread is not running";
inline constexpr char kResourceImageNotLoadedCompletely[] = "Resource image couldn't be loaded completely";
// The missing-image report of the cached reader is built as prefix + the cache's path + suffix.
inline constexpr char kResourceImageMissingPrefix[] = "Resource image for '";
inline constexpr char kResourceImageMissingSuffix[] = "' couldn't be loaded!";

inline constexpr char kBuildTargetIncompatibleFormat[] =
    "The file can not be loaded because it was created for another build target that is not compatible with this "
    "platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's "
    "Build target is: %d\n";
inline constexpr char kScriptExtractionFailure[] = "Script extraction failure";
inline constexpr char kInvalidSerializedFileFormat[] = "Invalid serialized file. File: \"%s\"";
inline constexpr char kInvalidSerializedFileVersionFormat[] =
    "Invalid serialized file version. File: \"%s\". Expected version: 5.5.2xf1Linux. Actual version: %s.";
// Damage the stored format itself does not guard against: what is wrong follows in the parentheses.
inline constexpr char kDamagedSerializedFileMetadataFormat[] = "The serialized file \"%s\" has damaged metadata (%s).";
inline constexpr char kMismatchedBuiltinClassFormat[] =
    "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)";
inline constexpr char kMismatchedScriptBehaviourFormat[] =
    "A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d "
    "bytes)\nDid you #ifdef ZANTH_EDITOR a section of your serialized properties in any of your scripts?";
inline constexpr char kScriptUnknownOrNotLoaded[] = "script unknown or not yet loaded";
inline constexpr char kProbablyScriptFormat[] = "probably %s?";

// Mode flags of the log entries above: assertion-style reports (the corrupted-file report) and the
// other errors.
enum : uint32_t
{
    kSerializeLogModeAssertion = 0x8011,
    kSerializeLogModeError = 0x1,
};
