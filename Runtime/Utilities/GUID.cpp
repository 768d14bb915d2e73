#include "Runtime/Utilities/GUID.h"

#include "Runtime/Logging/Core/LogCore.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <unistd.h>

namespace
{
const char kGUIDHexDigits[] = "0123456789abcdef";

// Digit value of a byte, or -1 for anything that is no hex digit; a constant table, so it needs no
// first-use initialisation.
struct GUIDDigitTable
{
    int8_t values[256];
};

constexpr GUIDDigitTable MakeGUIDDigitTable()
{
    GUIDDigitTable table = {};
    for (int c = 0; c < 256; ++c)
        table.values[c] = -1;
    for (int c = '0'; c <= '9'; ++c)
        table.values[c] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table.values[c] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table.values[c] = static_cast<int8_t>(c - 'A' + 10);
    return table;
}

constinit const GUIDDigitTable gGUIDDigitTable = MakeGUIDDigitTable();

// The nibbles of a word in text order, most significant first, so that unsigned comparison of two
// such values is comparison of their texts.
uint32_t GUIDWordInTextOrder(uint32_t word)
{
    word = __builtin_bswap32(word);
    return ((word & 0x0F0F0F0Fu) << 4) | ((word >> 4) & 0x0F0F0F0Fu);
}

// Reads until the buffer is full; gives up after a failure or 18 reads in a row that bring nothing.
size_t GUIDReadRandomDevice(const char* path, int flags, uint8_t* buffer, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return 0;
    size_t filled = 0;
    int emptyReads = 0;
    while (filled < size && emptyReads < 18)
    {
        const ssize_t got = read(fd, buffer + filled, size - filled);
        if (got > 0)
        {
            filled += static_cast<size_t>(got);
            emptyReads = 0;
        }
        else if (got < 0 && errno == EINTR)
            continue;
        else
            ++emptyReads;
    }
    close(fd);
    return filled;
}

size_t GUIDFillFromKernel(uint8_t* buffer, size_t size)
{
    size_t filled = 0;
    while (filled < size)
    {
        const ssize_t got = getrandom(buffer + filled, size - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (filled < size)
        filled += GUIDReadRandomDevice("/dev/urandom", 0, buffer + filled, size - filled);
    if (filled < size)
        filled += GUIDReadRandomDevice("/dev/random", O_NONBLOCK, buffer + filled, size - filled);
    return filled;
}

uint64_t GUIDSplitMix64(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Without any kernel randomness the identifiers must still differ from call to call and from process
// to process: the clock, the process and a counter, spread over the missing bytes.
void GUIDFillFallback(uint8_t* buffer, size_t size)
{
    static std::atomic<uint64_t> sCallCounter{0};
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = (static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec)) ^
                     (static_cast<uint64_t>(getpid()) << 32) ^ (static_cast<uint64_t>(getuid()) << 48) ^
                     (sCallCounter.fetch_add(1, std::memory_order_relaxed) * 0xD6E8FEB86659FD93ull);
    for (size_t i = 0; i < size; i += 8)
    {
        const uint64_t bits = GUIDSplitMix64(state);
        memcpy(buffer + i, &bits, size - i < 8 ? size - i : 8);
    }
}
}

bool GUID::operator<(const GUID& other) const
{
    for (int w = 0; w < 4; ++w)
    {
        if (data[w] != other.data[w])
            return GUIDWordInTextOrder(data[w]) < GUIDWordInTextOrder(other.data[w]);
    }
    return false;
}

void CreateRandomGUID(GUID& guid)
{
    uint8_t bytes[16];
    const size_t filled = GUIDFillFromKernel(bytes, sizeof(bytes));
    if (filled < sizeof(bytes))
    {
        EmitLogMessage("No random source could be read; the new GUID is made from the clock and the process id.", 0,
                       __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
        GUIDFillFallback(bytes + filled, sizeof(bytes) - filled);
    }

    // Version 4 (random) in the high nibble of byte 6, variant binary 10 in the top bits of byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    for (int w = 0; w < 4; ++w)
        guid.data[w] = static_cast<uint32_t>(bytes[4 * w]) | (static_cast<uint32_t>(bytes[4 * w + 1]) << 8) |
                       (static_cast<uint32_t>(bytes[4 * w + 2]) << 16) | (static_cast<uint32_t>(bytes[4 * w + 3]) << 24);
}

void GUIDToString(const GUID& guid, char* out32)
{
    for (int w = 0; w < 4; ++w)
        for (int k = 0; k < 8; ++k)
            out32[8 * w + k] = kGUIDHexDigits[(guid.data[w] >> (4 * k)) & 0x0Fu];
}

std::string GUIDToString(const GUID& guid)
{
    std::string text(32, '0');
    GUIDToString(guid, text.data());
    return text;
}

std::string GUIDToDashedString(const GUID& guid)
{
    char text[32];
    GUIDToString(guid, text);
    std::string dashed;
    dashed.reserve(36);
    dashed.append(text, 8).append(1, '-');
    dashed.append(text + 8, 4).append(1, '-');
    dashed.append(text + 12, 4).append(1, '-');
    dashed.append(text + 16, 4).append(1, '-');
    dashed.append(text + 20, 12);
    return dashed;
}

GUID StringToGUID(const char* text, size_t length)
{
    GUID guid;
    if (text == nullptr || length != 32)
        return guid;
    uint32_t words[4] = {0, 0, 0, 0};
    for (int i = 0; i < 32; ++i)
    {
        const int value = gGUIDDigitTable.values[static_cast<uint8_t>(text[i])];
        if (value < 0)
            return guid;
        words[i / 8] |= static_cast<uint32_t>(value) << (4 * (i % 8));
    }
    return GUID(words[0], words[1], words[2], words[3]);
}

GUID StringToGUID(const std::string& text)
{
    return StringToGUID(text.data(), text.size());
}
