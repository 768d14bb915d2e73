// The codebooks of Vorbis setup headers, read the way the Vorbis library reads them, for what the
// library will take to set a decoder up: the heap its books take and the stack one book's set-up
// takes at once.

#include "Platform/SoundKit/SoundKit.h"

#include <ogg/ogg.h>

#include <cmath>

namespace SoundKit
{
namespace
{
constexpr long kSetupPacketType = 5;
constexpr int kSignatureBytes = 6;
constexpr long kCodebookSync = 0x564342;
// A book's dimensions and entries share 24 bits in the library's reading.
constexpr int kBookSizeBits = 24;
constexpr long kLongestCode = 32;

int BitsFor(long value)
{
    int bits = 0;
    for (; value > 0; value >>= 1)
        ++bits;
    return bits;
}

// The greatest v with v to the dim no more than entries: the values of a lattice codebook.
long LatticeValues(long entries, long dim)
{
    if (entries < 1 || dim < 1)
        return 0;
    long values = static_cast<long>(std::floor(std::pow(static_cast<double>(entries), 1.0 / static_cast<double>(dim))));
    if (values < 1)
        values = 1;
    const auto fits = [entries, dim](long v) {
        long product = 1;
        for (long i = 0; i < dim; ++i)
        {
            if (product > entries / v)
                return false;
            product *= v;
        }
        return product <= entries;
    };
    while (values > 1 && !fits(values))
        --values;
    while (fits(values + 1))
        ++values;
    return values;
}

// Reads one book's code lengths; false where the library gives up. `book` has its entries.
bool ReadCodeLengths(oggpack_buffer& bits, long bytes, VorbisCodebook& book)
{
    const long entries = book.entries;
    const long left = bytes - oggpack_bytes(&bits);
    const long ordered = oggpack_read(&bits, 1);
    if (ordered == 0)
    {
        const long sparse = oggpack_read(&bits, 1);
        // The library checks that the lengths can be in the packet before it takes their list.
        if ((entries * (sparse != 0 ? 1 : 5) + 7) / 8 > left)
            return false;
        book.lengthsTaken = true;
        if (sparse == 0)
        {
            oggpack_adv(&bits, static_cast<int>(5 * entries));
            return true;
        }
        book.usedEntries = 0;
        for (long i = 0; i < entries; ++i)
            if (oggpack_read(&bits, 1) > 0)
            {
                oggpack_read(&bits, 5);
                ++book.usedEntries;
            }
        return true;
    }
    if (ordered != 1)
        return false;
    // A run of entries of each code length, the lengths rising from the first, at most 32; the
    // library takes the list of lengths before it reads them.
    book.lengthsTaken = true;
    long length = oggpack_read(&bits, 5) + 1;
    long lengths = 0;
    while (lengths < entries && length <= kLongestCode)
    {
        const long run = oggpack_read(&bits, BitsFor(entries - lengths));
        if (run < 0 || run > entries - lengths)
            return false;
        lengths += run;
        ++length;
    }
    return lengths == entries;
}

// Reads one book's lookup values; false where the library gives up.
bool ReadLookup(oggpack_buffer& bits, long bytes, VorbisCodebook& book)
{
    const long mapping = oggpack_read(&bits, 4);
    if (mapping == 0)
        return true;
    if (mapping != 1 && mapping != 2)
        return false;
    oggpack_read(&bits, 32);
    oggpack_read(&bits, 32);
    const long quantBits = oggpack_read(&bits, 4) + 1;
    if (oggpack_read(&bits, 1) < 0)
        return false;
    const long values = mapping == 1 ? LatticeValues(book.entries, book.dimensions) : book.entries * book.dimensions;
    if ((values * quantBits + 7) / 8 > bytes - oggpack_bytes(&bits))
        return false;
    for (long i = 0; i < values; ++i)
        oggpack_adv(&bits, static_cast<int>(quantBits));
    book.lookupType = static_cast<int>(mapping);
    book.lookupValues = values;
    return true;
}
} // namespace

long ReadVorbisCodebooks(const uint8_t* packet, long bytes, VorbisCodebookCallback callback, void* context)
{
    if (packet == nullptr || bytes <= 0)
        return -1;
    oggpack_buffer bits;
    oggpack_readinit(&bits, const_cast<unsigned char*>(packet), static_cast<int>(bytes));
    if (oggpack_read(&bits, 8) != kSetupPacketType)
        return -1;
    for (int i = 0; i < kSignatureBytes; ++i)
        oggpack_read(&bits, 8);
    const long books = oggpack_read(&bits, 8) + 1;
    for (long index = 0; index < books; ++index)
    {
        if (oggpack_read(&bits, 24) != kCodebookSync)
            return -1;
        VorbisCodebook book = {};
        book.dimensions = oggpack_read(&bits, 16);
        book.entries = oggpack_read(&bits, 24);
        if (book.entries < 0 || book.dimensions < 0 || BitsFor(book.dimensions) + BitsFor(book.entries) > kBookSizeBits)
            return -1;
        book.usedEntries = book.entries;
        const bool whole = ReadCodeLengths(bits, bytes, book) && ReadLookup(bits, bytes, book);
        book.whole = whole;
        if (book.lengthsTaken)
            callback(book, context);
        if (!whole || oggpack_bytes(&bits) > bytes)
            return -1;
    }
    return oggpack_bits(&bits);
}

unsigned long VorbisCodebookStackBytes(long usedEntries)
{
    return usedEntries > 0 ? static_cast<unsigned long>(usedEntries) * (sizeof(void*) + sizeof(int)) : 0;
}
} // namespace SoundKit
