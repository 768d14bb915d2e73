#pragma once
// A data block: a batch of queued events that share one session header and one group key, with
// its folder in the handler's archive folder ("ArchivedEvents"). Every block that holds events is
// saved there before it is offered for sending, so that its events survive a failed send, a stopped
// service or the end of the process; the dispatcher walks the archive again to restore, send,
// expire and delete stored blocks.
//
// A block folder, named "%llu.%08x" (id, low 32 bits of the session header's hash), holds "e" (the
// events, one line each), "s" (the session header), "g" (the group key, when there is one) and "d"
// (an empty tombstone left when deleting the folder failed: it is never sent again).
//
// Threads: the disk operations and the bodies run on the handler's worker; the single-byte flags
// of a queue block are also read and set by the main thread's time-out check.

#include "Runtime/Web/Services/Cloud/QueuedEventList.h"

#include <atomic>
#include <cstdint>
#include <string>

class CloudEventQueue;
class FileHandle;

class EventDataBlock
{
public:
    EventDataBlock() = default;
    EventDataBlock(const EventDataBlock&) = delete;
    EventDataBlock& operator=(const EventDataBlock&) = delete;

    // Appends the event; the first event of a block without an id makes the id. Marks the block
    // dirty.
    bool AddEvent(QueuedCloudEvent* event);
    void RemoveFirst(uint32_t count);
    // Forgets everything but the slot binding (archiveFolder, owner, slot).
    void Reset();

    // Names the block when it has no name yet and writes its folder; true when "e" or "s" was
    // written. A folder that cannot be made leaves the block dirty.
    bool Save();
    // Rewrites "e" when dirty.
    bool SaveEvents();
    // Deletes the folder (retrying and unlocking its files once); true when it is gone. Leaves the
    // diagnostics of "e" and "s" for the delete-failed report.
    bool Delete(const std::string& folderName);
    // For a folder that must never be sent again: its block files go first and the tombstone only
    // with the folder, so that a folder that stays is still marked after a restart.
    bool DeleteKeepingTombstone(const std::string& folderName);
    bool HasTombstone(const std::string& folderName) const;
    bool WriteTombstone(const std::string& folderName) const;
    // Reads the stored block of that folder through the scratch buffer; true when "e" or "s" was
    // read.
    bool Restore(const std::string& folderName, char* buffer, uint64_t bufferSize);

    // The request bodies: the object form {"HK":H,"EK":[A,B]}, the lines form ({"HK":H} and the
    // event texts, each ended by a newline) and the delete-failed report. The builders return the
    // number of event texts put in; with maxCount 0 they return 0 and leave the body as it was.
    uint32_t BuildObjectBody(uint32_t maxCount, const char* headerKey, const char* eventsKey, std::string& body,
                             uint32_t& flagged) const;
    uint32_t BuildLinesBody(uint32_t maxCount, const char* headerKey, std::string& body, uint32_t& flagged) const;
    bool BuildDeleteFailedReport(const char* headerKey, const char* eventsKey, std::string& body) const;

    // The folder name this block gets when saved: kBlockNameFormat of id and the header hash.
    std::string MakeName() const;

    // --- Slot binding, set once ------------------------------------------------------------------
    std::string archiveFolder;
    CloudEventQueue* owner = nullptr;
    uint16_t slot = 0;

    // --- The block -------------------------------------------------------------------------------
    std::string name;
    std::string groupKey;
    std::string sessionHeader;
    QueuedEventList events;
    uint64_t id = 0;
    uint32_t creationTime = 0;
    uint16_t sequence = 0;

    // Flags shared with the main thread's time-out check; single bytes, written by both sides.
    std::atomic<uint8_t> inUse{0};
    uint8_t dirty = 0;
    uint8_t taken = 0;
    std::atomic<uint8_t> open{0};
    std::atomic<uint8_t> closeRequested{0};

    // Diagnostics of the last failed Delete.
    uint8_t folderLocked = 0;
    uint8_t eDeleted = 0;
    uint8_t eLocked = 0;
    uint8_t sDeleted = 0;
    uint8_t sLocked = 0;

private:
    void MakeId();
};

// creationTime × 100000 + sequence.
uint64_t MakeDataBlockId(uint32_t creationTime, uint16_t sequence);
// The unsigned decimal number at the start of the text; creationTime 0 when there is none.
void ParseDataBlockId(const std::string& text, uint32_t& creationTime, uint32_t& sequence);
// The process-wide 16-bit sequence counter: the value read, then incremented (wraps to 0).
uint16_t NextDataBlockSequence();
// Seconds since the Unix epoch, by the installed clock (the system's unless one is set).
uint32_t CloudTimeNowSeconds();
// Replaces the cloud services' clock, so that the retry schedule, pauses, time-outs and expiry can
// be walked without waiting their minutes; null restores the system clock. Any thread.
typedef uint32_t (*CloudClockFunction)();
void SetCloudClock(CloudClockFunction clock);

// Creates the file when missing and opens it for writing from its start; false when it cannot be
// made or opened.
bool OpenFileForWriteInFolder(const std::string& folder, const char* fileName, FileHandle& file);
// Deletes the path recursively; true when no folder is there afterwards.
bool DeleteFolderTree(const std::string& path);
