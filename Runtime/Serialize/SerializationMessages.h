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

// Mode flags of the log entries above: assertion-style reports (the corrupted-file report) and the
// other errors.
enum : uint32_t
{
    kSerializeLogModeAssertion = 0x8011,
    kSerializeLogModeError = 0x1,
};
