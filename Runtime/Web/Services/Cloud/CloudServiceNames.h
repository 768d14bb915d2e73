#pragma once
// The stored and transmitted names of the cloud back end, kept together: the archive's folder and
// file names, the request headers and their formats, and the service type names. Servers and tools
// match these texts byte for byte.

namespace CloudServiceNames
{
constexpr const char* kZanthFolder = "Zanth";
constexpr const char* kArchiveFolder = "ArchivedEvents";
constexpr const char* kEventsFile = "e";
constexpr const char* kSessionHeaderFile = "s";
constexpr const char* kGroupKeyFile = "g";
constexpr const char* kTombstoneFile = "d";
// id, then the low 32 bits of the session header's hash.
constexpr const char* kBlockNameFormat = "%llu.%08x";
constexpr const char* kFlaggedLineFormat = "(%u)%s\n";
constexpr const char* kGroupKeyKind3Format = "%u|%s";

constexpr const char* kHeaderAccept = "Accept";
constexpr const char* kHeaderAcceptValue = "*/*";
constexpr const char* kHeaderContentType = "Content-Type";
constexpr const char* kHeaderContentTypeValue = "application/json";
constexpr const char* kHeaderEventCount = "event_count";
constexpr const char* kHeaderDataBlockId = "data_block_id";
constexpr const char* kHeaderExpiredSessionDropped = "expired_session_dropped";
constexpr const char* kHeaderDataRetryCount = "data_retry_count";
constexpr const char* kHeaderContinuousRequest = "continuous_request";
constexpr const char* kHeaderCountFormat = "%lu";
constexpr const char* kHeaderETag = "ETag";
constexpr const char* kHeaderIfNoneMatch = "If-None-Match";

constexpr const char* kServiceTypeNames[] = {"UnknownType", "Analytics", "Editor"};
} // namespace CloudServiceNames
