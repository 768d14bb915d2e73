#pragma once
// Queued cloud events and the ordered list of references a data block keeps them in. The list is
// written to and read back from a block's events file "e": one line per event, the text alone when
// its flags are 0, else "(flags)text". The reader works through the caller's fixed scratch buffer
// and keeps only the unfinished line between reads.
//
// A list is used by one thread at a time (the handler's worker); the events' reference counts are
// atomic because the thread that queues an event and the worker both hold references.

#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <string>

class CloudEventQueue;
class FileHandle;

// Flag bits of an event.
enum : int32_t
{
    // Close the open block right after this event.
    kCloudEventFlagClose = 1,
    // Save the block to the archive right after this event.
    kCloudEventFlagSave = 2,
};

// Kinds that choose a group in the event queue; any other value is an ordinary event.
enum : int32_t
{
    kCloudEventKindGrouped = 2,
    kCloudEventKindAlone = 3,
};

struct QueuedCloudEvent
{
    // The event as it is sent and stored.
    std::string text;
    // For kind 3, the URL the event is sent to alone.
    std::string extra;
    int32_t flags = 0;
    CloudEventQueue* owner = nullptr;
    int32_t kind = 0;
    std::atomic<int32_t> refCount{1};

    // A new event holding one reference, the creator's (label CloudService).
    static QueuedCloudEvent* Create(const std::string& text, int32_t flags, int32_t kind = 0,
                                    const std::string& extra = std::string());
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches 0 frees the event.
    void Release();
};

// The longest line the events-file reader keeps: a file without line feeds cannot grow memory to
// its size, and no event of the services comes near it.
constexpr size_t kMaxQueuedEventLineLength = 1024 * 1024;

class QueuedEventList
{
public:
    QueuedEventList();
    ~QueuedEventList();
    QueuedEventList(const QueuedEventList&) = delete;
    QueuedEventList& operator=(const QueuedEventList&) = delete;

    // Adds a reference for the list; always true.
    bool Append(QueuedCloudEvent* event);
    // Releases the first min(n, size) events.
    void RemoveFirst(uint32_t count);
    // Releases every event and keeps the storage.
    void Clear();
    // Releases every event and frees the storage.
    void Destroy();

    // Every event as its line. True when the list held an event; the writes' outcomes are not
    // looked at (a short write shows when the file is read back).
    bool WriteToFile(FileHandle& file) const;
    // Replaces the list with the file's events, read through the buffer. False with the list
    // untouched for no buffer or size 0; false for an empty file or a read that delivers nothing
    // (what was parsed until then stays). A last line without a line feed is dropped, and so is any
    // line longer than kMaxQueuedEventLineLength.
    bool ReadFromFile(FileHandle& file, char* buffer, uint64_t bufferSize);
    // False for an empty line; else appends a new event parsed from "(flags)text" or the plain text.
    bool ParseLine(const char* line, size_t length);

    // Request-body forms: the JSON array "[A,B]" and the newline-ended lines of the first
    // min(maxCount, size) events; empty texts are skipped but use up their places. The result is the
    // number of texts written; flagged counts those of them with flag bit 0.
    uint32_t ToJsonArray(uint32_t maxCount, std::string& out, uint32_t& flagged) const;
    uint32_t ToLines(uint32_t maxCount, std::string& out, uint32_t& flagged) const;

    // Bytes of the first min(maxCount, size) texts with one separator each: what a body reserves.
    size_t TextBytes(uint32_t maxCount) const;

    size_t Size() const { return m_Events.size(); }
    bool Empty() const { return m_Events.empty(); }
    QueuedCloudEvent* At(size_t index) const { return m_Events[index]; }
    uint32_t GetFlaggedCount() const { return m_FlaggedCount; }

private:
    dynamic_array<QueuedCloudEvent*> m_Events;
    uint32_t m_FlaggedCount;
    // The listed texts' bytes, so that a whole body reserves its size without a pass; texts are
    // not changed while listed.
    size_t m_TextBytes;
};
