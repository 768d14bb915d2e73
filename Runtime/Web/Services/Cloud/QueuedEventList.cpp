#include "Runtime/Web/Services/Cloud/QueuedEventList.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Cloud/CloudServiceNames.h"

#include <cstdio>
#include <cstring>

namespace QueuedEventListDetail
{

// The unsigned decimal field of a "(%u)" scan over [at, end): blanks skipped, an optional sign, at
// least one digit; a value past the unsigned range saturates and a negative one wraps, as the
// formatted scan does. What follows the digits up to the parenthesis is ignored.
bool ScanFlags(const char* at, const char* end, uint32_t& flags)
{
    while (at < end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
        ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-'))
    {
        negative = *at == '-';
        ++at;
    }
    if (at >= end || *at < '0' || *at > '9')
        return false;
    uint64_t value = 0;
    bool saturated = false;
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
    {
        const uint64_t digit = static_cast<uint64_t>(*at - '0');
        if (value > (UINT64_MAX - digit) / 10)
            saturated = true;
        else
            value = value * 10 + digit;
    }
    if (saturated)
        value = UINT64_MAX;
    else if (negative)
        value = 0 - value;
    flags = static_cast<uint32_t>(value);
    return true;
}
} // namespace QueuedEventListDetail

using namespace QueuedEventListDetail;

QueuedCloudEvent* QueuedCloudEvent::Create(const std::string& text, int32_t flags, int32_t kind, const std::string& extra)
{
    QueuedCloudEvent* event = ZANTH_NEW(QueuedCloudEvent, kMemCloudService)();
    event->text = text;
    event->flags = flags;
    event->kind = kind;
    event->extra = extra;
    return event;
}

void QueuedCloudEvent::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemCloudService);
}

QueuedEventList::QueuedEventList() : m_Events(kMemCloudService), m_FlaggedCount(0), m_TextBytes(0)
{
}

QueuedEventList::~QueuedEventList()
{
    Destroy();
}

bool QueuedEventList::Append(QueuedCloudEvent* event)
{
    event->AddRef();
    m_Events.push_back(event);
    m_TextBytes += event->text.size();
    if ((event->flags & 1) != 0)
        ++m_FlaggedCount;
    return true;
}

void QueuedEventList::RemoveFirst(uint32_t count)
{
    const size_t removed = count < m_Events.size() ? count : m_Events.size();
    for (size_t i = 0; i < removed; ++i)
    {
        if ((m_Events[i]->flags & 1) != 0)
            --m_FlaggedCount;
        m_TextBytes -= m_Events[i]->text.size();
        m_Events[i]->Release();
    }
    m_Events.erase(m_Events.begin(), m_Events.begin() + removed);
}

void QueuedEventList::Clear()
{
    for (QueuedCloudEvent* event : m_Events)
        event->Release();
    m_Events.clear();
    m_FlaggedCount = 0;
    m_TextBytes = 0;
}

void QueuedEventList::Destroy()
{
    Clear();
    m_Events.free_memory();
}

bool QueuedEventList::WriteToFile(FileHandle& file) const
{
    uint64_t written = 0;
    for (const QueuedCloudEvent* event : m_Events)
    {
        if (event->flags == 0)
        {
            file.Write(event->text.size(), event->text.data(), &written);
            file.Write(1, "\n", &written);
        }
        else
        {
            const std::string line = FormatString(CloudServiceNames::kFlaggedLineFormat,
                                                  static_cast<unsigned>(event->flags), event->text.c_str());
            file.Write(line.size(), line.data(), &written);
        }
    }
    return !m_Events.empty();
}

bool QueuedEventList::ReadFromFile(FileHandle& file, char* buffer, uint64_t bufferSize)
{
    if (bufferSize == 0 || buffer == nullptr)
        return false;
    Clear();
    uint64_t remaining = file.Size();
    if (remaining == 0)
        return false;
    std::string pending;
    // A line past the limit is skipped up to its line feed instead of being collected.
    bool skippingLongLine = false;
    for (;;)
    {
        uint64_t delivered = 0;
        const uint64_t wanted = remaining < bufferSize ? remaining : bufferSize;
        if (!file.Read(wanted, buffer, &delivered) || delivered == 0)
            return false;
        const char* at = buffer;
        const char* end = buffer + delivered;
        while (at < end)
        {
            const char* lineFeed = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
            const char* pieceEnd = lineFeed != nullptr ? lineFeed : end;
            const size_t pieceLength = static_cast<size_t>(pieceEnd - at);
            if (lineFeed != nullptr && pending.empty() && !skippingLongLine)
            {
                // A whole line inside this chunk goes straight from the buffer.
                if (pieceLength != 0)
                    ParseLine(at, pieceLength);
                at = lineFeed + 1;
                continue;
            }
            if (!skippingLongLine)
            {
                if (pending.size() + pieceLength > kMaxQueuedEventLineLength)
                {
                    pending.clear();
                    skippingLongLine = true;
                }
                else
                {
                    pending.append(at, pieceLength);
                }
            }
            if (lineFeed == nullptr)
                break;
            if (!skippingLongLine && !pending.empty())
                ParseLine(pending.data(), pending.size());
            pending.clear();
            skippingLongLine = false;
            at = lineFeed + 1;
        }
        remaining -= delivered;
        if (remaining == 0)
            return true;
    }
}

bool QueuedEventList::ParseLine(const char* line, size_t length)
{
    if (length == 0)
        return false;
    QueuedCloudEvent* event = ZANTH_NEW(QueuedCloudEvent, kMemCloudService)();
    const char* close = length > 1 && line[0] == '(' ? static_cast<const char*>(memchr(line + 1, ')', length - 1)) : nullptr;
    uint32_t flags = 0;
    if (close != nullptr && ScanFlags(line + 1, close, flags))
    {
        event->flags = static_cast<int32_t>(flags);
        event->text.assign(close + 1, static_cast<size_t>(line + length - (close + 1)));
    }
    else
    {
        event->text.assign(line, length);
    }
    // The new event's own reference becomes the list's.
    m_Events.push_back(event);
    m_TextBytes += event->text.size();
    if ((event->flags & 1) != 0)
        ++m_FlaggedCount;
    return true;
}

uint32_t QueuedEventList::ToJsonArray(uint32_t maxCount, std::string& out, uint32_t& flagged) const
{
    const size_t count = maxCount < m_Events.size() ? maxCount : m_Events.size();
    // Held in locals: a text's copy may write anywhere as far as the compiler knows, so the list's
    // array and the caller's counter would be reloaded and stored around every copy.
    QueuedCloudEvent* const* const events = m_Events.data();
    uint32_t written = 0;
    uint32_t flaggedHere = 0;
    out += '[';
    for (size_t i = 0; i < count; ++i)
    {
        const QueuedCloudEvent* event = events[i];
        if (event->text.empty())
            continue;
        if (written != 0)
            out += ',';
        out += event->text;
        ++written;
        if ((event->flags & 1) != 0)
            ++flaggedHere;
    }
    out += ']';
    flagged += flaggedHere;
    return written;
}

uint32_t QueuedEventList::ToLines(uint32_t maxCount, std::string& out, uint32_t& flagged) const
{
    const size_t count = maxCount < m_Events.size() ? maxCount : m_Events.size();
    uint32_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const QueuedCloudEvent* event = m_Events[i];
        if (event->text.empty())
            continue;
        out += event->text;
        out += '\n';
        ++written;
        if ((event->flags & 1) != 0)
            ++flagged;
    }
    return written;
}

size_t QueuedEventList::TextBytes(uint32_t maxCount) const
{
    if (maxCount >= m_Events.size())
        return m_TextBytes + m_Events.size();
    const size_t count = maxCount;
    size_t bytes = count;
    for (size_t i = 0; i < count; ++i)
        bytes += m_Events[i]->text.size();
    return bytes;
}
