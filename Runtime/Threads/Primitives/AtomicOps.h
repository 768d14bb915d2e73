#pragma once
// The double-word atomics the lock-free containers and the job system are built on: a word that
// pairs a pointer with a tag (or a version) and changes only as a whole, and the spin-wait hint.
// Every pointer-plus-tag word of the engine is a `TaggedWord`; nothing else pairs the two.

#include "Runtime/Threads/Primitives/ThreadSanitizer.h"

#include <atomic>
#include <cstdint>

#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16) && UINTPTR_MAX > 0xFFFFFFFFu
#error "the tagged words need a double-word compare-exchange: build with -mcx16"
#endif

static_assert(std::atomic<int32_t>::is_always_lock_free, "32-bit atomics must be lock-free");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "32-bit atomics must be lock-free");
static_assert(std::atomic<uintptr_t>::is_always_lock_free, "pointer-sized atomics must be lock-free");
static_assert(std::atomic<void*>::is_always_lock_free, "pointer atomics must be lock-free");

// The tag is a 32-bit count kept in a full word, so that the pair fills exactly the double word
// that one compare-exchange covers (16 bytes on a 64-bit host, 8 on a 32-bit one).
struct alignas(2 * sizeof(uintptr_t)) TaggedWord
{
    uintptr_t value;
    uintptr_t tag;
};

static_assert(sizeof(TaggedWord) == 2 * sizeof(void*), "a tagged word is exactly one double word");

#if UINTPTR_MAX > 0xFFFFFFFFu
typedef unsigned __int128 TaggedWordBits;
#else
typedef uint64_t TaggedWordBits;
#endif

inline uint32_t TaggedWordTag(const TaggedWord& word)
{
    return static_cast<uint32_t>(word.tag);
}

inline TaggedWord MakeTaggedWord(const void* value, uint32_t tag)
{
    return TaggedWord{reinterpret_cast<uintptr_t>(value), tag};
}

namespace TaggedWordDetail
{
inline TaggedWordBits ToBits(const TaggedWord& word)
{
    return static_cast<TaggedWordBits>(word.value) | (static_cast<TaggedWordBits>(word.tag) << (8 * sizeof(uintptr_t)));
}

inline TaggedWord FromBits(TaggedWordBits bits)
{
    return TaggedWord{static_cast<uintptr_t>(bits), static_cast<uintptr_t>(bits >> (8 * sizeof(uintptr_t)))};
}
}

// The library's double-word std::atomic goes through a call that does not promise to be lock-free,
// so the compare-exchange is the builtin, which -mcx16 turns into one locked instruction.
// On failure `expected` receives the value found. A full barrier either way.
inline bool AtomicCompareExchangeTagged(TaggedWord* word, TaggedWord& expected, TaggedWord desired)
{
    TaggedWordBits expectedBits = TaggedWordDetail::ToBits(expected);
    TaggedWordBits found = __sync_val_compare_and_swap(reinterpret_cast<TaggedWordBits*>(word), expectedBits,
                                                       TaggedWordDetail::ToBits(desired));
    if (found == expectedBits)
        return true;
    expected = TaggedWordDetail::FromBits(found);
    return false;
}

// One atomic read of the whole double word: a compare-exchange that replaces the word with itself.
inline TaggedWord AtomicLoadTagged(const TaggedWord* word)
{
    TaggedWordBits* bits = reinterpret_cast<TaggedWordBits*>(const_cast<TaggedWord*>(word));
    return TaggedWordDetail::FromBits(__sync_val_compare_and_swap(bits, 0, 0));
}

// Reads the tag half, then the value half: not one atomic read, but enough wherever the word's tag
// grows with every change and a compare-exchange of the pair follows. A pair torn by a change in
// between carries the older tag, which the compare-exchange then refuses. Saves the locked read.
inline TaggedWord AtomicLoadTaggedForExchange(const TaggedWord* word)
{
#if ZANTH_THREAD_SANITIZER
    // The thread sanitizer tracks synchronisation per address: a half-word read would not see the
    // double-word exchange that published it.
    return AtomicLoadTagged(word);
#endif
    uintptr_t tag = __atomic_load_n(&word->tag, __ATOMIC_ACQUIRE);
    uintptr_t value = __atomic_load_n(&word->value, __ATOMIC_ACQUIRE);
    return TaggedWord{value, tag};
}

// Reads only the tag half; enough wherever the version alone decides.
inline uint32_t AtomicLoadTag(const TaggedWord* word)
{
#if ZANTH_THREAD_SANITIZER
    return TaggedWordTag(AtomicLoadTagged(word));
#endif
    return static_cast<uint32_t>(__atomic_load_n(&word->tag, __ATOMIC_ACQUIRE));
}

// Replaces the whole word and answers the old one.
inline TaggedWord AtomicExchangeTagged(TaggedWord* word, TaggedWord desired)
{
    TaggedWord expected = AtomicLoadTagged(word);
    while (!AtomicCompareExchangeTagged(word, expected, desired))
    {
    }
    return expected;
}

inline void AtomicStoreTagged(TaggedWord* word, TaggedWord desired)
{
    AtomicExchangeTagged(word, desired);
}

// The processor's spin-wait hint.
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The unit of coherence: words that different threads change often are kept this far apart, so that
// a change to one does not take the other's cache line away from the threads that use it.
enum : uint32_t
{
    kCacheLineSize = 64,
};

// Spins a growing number of pauses after each lost compare-exchange, so that threads contending for
// one word stop taking its cache line from each other in lock step. The bound stays short: a pause
// costs tens of nanoseconds, about what one transfer of the line costs, and a long backoff leaves
// the word idle while work waits behind it.
class CompareExchangeBackoff
{
public:
    void Pause()
    {
        for (uint32_t i = 0; i < m_Pauses; ++i)
            CpuPause();
        if (m_Pauses < kMaxPauses)
            m_Pauses *= 2;
    }

private:
    static constexpr uint32_t kMaxPauses = 64;
    uint32_t m_Pauses = 1;
};
