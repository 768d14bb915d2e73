#include "Runtime/Web/Services/Cloud/EventDataBlock.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Cloud/CloudServiceNames.h"

#include <cstdlib>
#include <ctime>

namespace EventDataBlockDetail
{
constexpr uint64_t kBlockNameSeed = 0x12345678;
constexpr uint32_t kIdSequenceFactor = 100000;
// The file attribute request of a block file; it has no effect on this platform.
constexpr uint32_t kBlockFileFlags = 10;
// "s" and "g" are small texts the block wrote itself; a larger file is not one of them.
constexpr uint64_t kMaxSmallFileSize = 1024 * 1024;

constinit std::atomic<uint16_t> g_DataBlockSequence{0};
constinit std::atomic<CloudClockFunction> g_CloudClock{nullptr};

bool ReadSmallFile(const std::string& path, std::string& out)
{
    FileHandle file;
    if (!file.Open(path.c_str(), kFileOpenRead, 0))
        return false;
    const uint64_t size = file.Size();
    bool ok = size <= kMaxSmallFileSize;
    if (ok)
    {
        std::string text(static_cast<size_t>(size), '\0');
        uint64_t read = 0;
        ok = size == 0 || (file.Read(size, text.data(), &read) && read == size);
        if (ok)
            out.swap(text);
    }
    file.Close();
    return ok;
}

bool WriteText(const std::string& folder, const char* fileName, const std::string& text)
{
    FileHandle file;
    if (!OpenFileForWriteInFolder(folder, fileName, file))
        return false;
    uint64_t written = 0;
    const bool ok = text.empty() || file.Write(text.size(), text.data(), &written);
    file.Close();
    return ok;
}

// The report inserts outside texts (the archive path, the folder name) into JSON: quotes, backslashes
// and control characters are escaped so that any path gives valid JSON.
void AppendJsonEscaped(std::string& out, const std::string& text)
{
    for (const char c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20)
        {
            out += FormatString("\\u%04x", u);
        }
        else
        {
            out += c;
        }
    }
}

// The object form's opening, {"HK":H,"EK": (the header member only with a header), which the
// report shares.
void AppendObjectOpening(std::string& body, const char* headerKey, const std::string& header, const char* eventsKey)
{
    body += '{';
    if (!header.empty())
    {
        body += '"';
        body += headerKey;
        body += "\":";
        body += header;
        body += ',';
    }
    body += '"';
    body += eventsKey;
    body += "\":";
}

// Clears the file's lock and content the way a stuck writer would leave it, then deletes it again;
// true when the file is absent or removed.
bool ForceDeleteFile(const std::string& path, uint8_t& locked)
{
    if (!PathExists(path))
        return true;
    if (DeletePath(path))
        return true;
    FileEntry entry(path.c_str());
    locked = entry.IsLocked() ? 1 : 0;
    FileHandle file;
    if (file.Open(path.c_str(), kFileOpenWrite, 0))
    {
        uint64_t written = 0;
        file.Write(1, "\n", &written);
        file.Close();
    }
    return DeletePath(path) || !PathExists(path);
}
} // namespace EventDataBlockDetail

using namespace EventDataBlockDetail;

uint64_t MakeDataBlockId(uint32_t creationTime, uint16_t sequence)
{
    return static_cast<uint64_t>(creationTime) * kIdSequenceFactor + sequence;
}

void ParseDataBlockId(const std::string& text, uint32_t& creationTime, uint32_t& sequence)
{
    const uint64_t id = StringToUInt64(text.c_str());
    creationTime = static_cast<uint32_t>(id / kIdSequenceFactor);
    sequence = static_cast<uint32_t>(id % kIdSequenceFactor);
}

uint16_t NextDataBlockSequence()
{
    return g_DataBlockSequence.fetch_add(1, std::memory_order_relaxed);
}

uint32_t CloudTimeNowSeconds()
{
    const CloudClockFunction clock = g_CloudClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : static_cast<uint32_t>(time(nullptr));
}

void SetCloudClock(CloudClockFunction clock)
{
    g_CloudClock.store(clock, std::memory_order_release);
}

bool OpenFileForWriteInFolder(const std::string& folder, const char* fileName, FileHandle& file)
{
    const std::string path = JoinPath(folder, fileName);
    if (!CreateFileAt(path.c_str()))
        return false;
    SetFileFlags(path, kBlockFileFlags, kBlockFileFlags);
    return file.Open(path.c_str(), kFileOpenWrite, 0);
}

bool DeleteFolderTree(const std::string& path)
{
    DeletePathAt(path.c_str(), true);
    return !DirectoryExists(path);
}

void EventDataBlock::MakeId()
{
    creationTime = CloudTimeNowSeconds();
    sequence = NextDataBlockSequence();
    id = MakeDataBlockId(creationTime, sequence);
}

bool EventDataBlock::AddEvent(QueuedCloudEvent* event)
{
    const bool added = events.Append(event);
    if (added && id == 0)
        MakeId();
    dirty = 1;
    return added;
}

void EventDataBlock::RemoveFirst(uint32_t count)
{
    if (events.Empty())
        return;
    events.RemoveFirst(count);
    dirty = 1;
}

void EventDataBlock::Reset()
{
    name.clear();
    sessionHeader.clear();
    groupKey.clear();
    events.Clear();
    inUse = 0;
    dirty = 0;
    taken = 0;
    open = 0;
    closeRequested = 0;
    id = 0;
    creationTime = 0;
    sequence = 0;
}

std::string EventDataBlock::MakeName() const
{
    uint64_t hash1 = kBlockNameSeed;
    uint64_t hash2 = kBlockNameSeed;
    SpookyHash128(sessionHeader.data(), sessionHeader.size(), hash1, hash2);
    return FormatString(CloudServiceNames::kBlockNameFormat, static_cast<unsigned long long>(id),
                        static_cast<unsigned>(hash1 & 0xffffffffu));
}

bool EventDataBlock::Save()
{
    if (name.empty())
    {
        if (id == 0)
            MakeId();
        name = MakeName();
    }
    const std::string path = JoinPath(archiveFolder, name);
    if (!DirectoryExists(path))
        CreateDirectoryAt(path.c_str(), false);
    if (!DirectoryExists(path))
        return false;
    bool eventsWritten = false;
    {
        FileHandle file;
        if (OpenFileForWriteInFolder(path, CloudServiceNames::kEventsFile, file))
        {
            eventsWritten = events.WriteToFile(file);
            file.Close();
        }
    }
    const bool headerWritten = WriteText(path, CloudServiceNames::kSessionHeaderFile, sessionHeader);
    if (!groupKey.empty())
        WriteText(path, CloudServiceNames::kGroupKeyFile, groupKey);
    if (!eventsWritten && !headerWritten)
        return false;
    dirty = 0;
    return true;
}

bool EventDataBlock::SaveEvents()
{
    if (!dirty)
        return false;
    FileHandle file;
    if (!OpenFileForWriteInFolder(JoinPath(archiveFolder, name), CloudServiceNames::kEventsFile, file))
        return false;
    const bool written = events.WriteToFile(file);
    file.Close();
    if (written)
        dirty = 0;
    return written;
}

bool EventDataBlock::Delete(const std::string& folderName)
{
    const std::string path = JoinPath(archiveFolder, folderName);
    folderLocked = eDeleted = eLocked = sDeleted = sLocked = 0;
    if (DeleteFolderTree(path) || DeleteFolderTree(path))
        return true;
    FileEntry folder(path.c_str());
    folderLocked = folder.IsLocked() ? 1 : 0;
    eDeleted = ForceDeleteFile(JoinPath(path, CloudServiceNames::kEventsFile), eLocked) ? 1 : 0;
    sDeleted = ForceDeleteFile(JoinPath(path, CloudServiceNames::kSessionHeaderFile), sLocked) ? 1 : 0;
    return DeleteFolderTree(path);
}

bool EventDataBlock::DeleteKeepingTombstone(const std::string& folderName)
{
    const std::string path = JoinPath(archiveFolder, folderName);
    uint8_t locked = 0;
    for (const char* file : {CloudServiceNames::kEventsFile, CloudServiceNames::kSessionHeaderFile,
                             CloudServiceNames::kGroupKeyFile})
    {
        if (!ForceDeleteFile(JoinPath(path, file), locked))
            return false;
    }
    if (DeleteFolderTree(path))
        return true;
    // Something else in the folder stopped the tree's removal after the tombstone went.
    WriteTombstone(folderName);
    return false;
}

bool EventDataBlock::HasTombstone(const std::string& folderName) const
{
    return FileExists(JoinPath(JoinPath(archiveFolder, folderName), CloudServiceNames::kTombstoneFile));
}

bool EventDataBlock::WriteTombstone(const std::string& folderName) const
{
    return CreateFileAt(JoinPath(JoinPath(archiveFolder, folderName), CloudServiceNames::kTombstoneFile).c_str());
}

bool EventDataBlock::Restore(const std::string& folderName, char* buffer, uint64_t bufferSize)
{
    const std::string path = JoinPath(archiveFolder, folderName);
    uint32_t time = 0;
    uint32_t number = 0;
    ParseDataBlockId(folderName, time, number);
    id = StringToUInt64(folderName.c_str());
    creationTime = time;
    sequence = static_cast<uint16_t>(number);
    name = folderName;
    bool eventsRead = false;
    {
        FileHandle file;
        if (file.Open(JoinPath(path, CloudServiceNames::kEventsFile).c_str(), kFileOpenRead, 0))
        {
            eventsRead = events.ReadFromFile(file, buffer, bufferSize);
            file.Close();
        }
    }
    const bool headerRead = ReadSmallFile(JoinPath(path, CloudServiceNames::kSessionHeaderFile), sessionHeader);
    groupKey.clear();
    ReadSmallFile(JoinPath(path, CloudServiceNames::kGroupKeyFile), groupKey);
    if (!eventsRead && !headerRead)
        return false;
    dirty = 0;
    return true;
}

uint32_t EventDataBlock::BuildObjectBody(uint32_t maxCount, const char* headerKey, const char* eventsKey,
                                         std::string& body, uint32_t& flagged) const
{
    flagged = 0;
    if (maxCount == 0)
        return 0;
    body.clear();
    body.reserve(sessionHeader.size() + events.TextBytes(maxCount) + 64);
    AppendObjectOpening(body, headerKey, sessionHeader, eventsKey);
    const uint32_t count = events.ToJsonArray(maxCount, body, flagged);
    body += '}';
    return count;
}

uint32_t EventDataBlock::BuildLinesBody(uint32_t maxCount, const char* headerKey, std::string& body,
                                        uint32_t& flagged) const
{
    flagged = 0;
    if (maxCount == 0)
        return 0;
    body.clear();
    if (!sessionHeader.empty())
    {
        body += "{\"";
        body += headerKey;
        body += "\":";
        body += sessionHeader;
        body += "}\n";
    }
    return events.ToLines(maxCount, body, flagged);
}

bool EventDataBlock::BuildDeleteFailedReport(const char* headerKey, const char* eventsKey, std::string& body) const
{
    body.clear();
    AppendObjectOpening(body, headerKey, sessionHeader, eventsKey);
    body += "[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"";
    AppendJsonEscaped(body, archiveFolder);
    body += "\",\"folder\":\"";
    AppendJsonEscaped(body, name);
    body += FormatString("\",\"files\":[{\"name\":\"e\",\"result\":%d,\"locked\":%d},{\"name\":\"s\",\"result\":%d,"
                         "\"locked\":%d}]}}]}",
                         eDeleted ? 1 : 0, eLocked ? 1 : 0, sDeleted ? 1 : 0, sLocked ? 1 : 0);
    return true;
}
