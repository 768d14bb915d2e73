#pragma once
// ShaderProgram: the compiled variants of one program stage of a pass, one ShaderSubProgram per
// keyword combination, and the choice among them. Before a draw the pass asks each stage's set for
// the variant that fits the keywords in effect (FindVariant): the set answers from a cache keyed by
// the requested keywords; on a miss it scores every variant, makes sure the winner's device program
// exists (device programs are made on first use), caches the answer, and remembers the keyword sets
// of variants whose device programs proved unsupported, so that they are never chosen again.
//
// Built on the loading thread (AddVariant, before the set is shared); then FindVariant and
// FindBestVariant may run on the main thread and render jobs at once. Two reader/writer spin locks
// guard it, never held together: the cache's, and the one over the variants and the failed sets.
// Reference counted (atomically); the last Release destroys the set, and its variants through the
// current device (a threaded device destroys them on its render thread).

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class GfxDevice;
class ShaderSubProgram;

// The 32-bit xxHash of a keyword set's 32 bytes with seed 0x9747b287: the variant cache's key hash.
uint32_t HashKeywordSet(const ShaderKeywordSet& keywords);
// How well a variant's keywords fit the requested ones: the keywords both have, less 16 for every
// keyword only the variant has.
int32_t ScoreVariantMatch(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant);

// Makes the variant's device program when it has none, through the device's CreateGpuProgram with
// no lock held: two threads may both make one, and the first to store it wins (the other program
// is released through the device). A supported program gets the variant's name as its debugging
// name. The variant then holds the device's parameter table and channel mask when the device
// reported them, and its pass's used names gain the names the device found. The first form uses the
// calling thread's device, else the main device (nothing without one).
void EnsureGpuProgram(ShaderSubProgram& variant);
void EnsureGpuProgram(ShaderSubProgram& variant, GfxDevice& device);

// What FindVariant says of its answer.
enum ShaderVariantStatus
{
    kShaderVariantUsable = 0,
    // The variant's device program is unsupported: the caller records the failure and asks again.
    kShaderVariantUnsupported = 2,
};

class ShaderProgram
{
public:
    // A new set (label Shader) with one reference, room for reserveCount variants, for stage slot
    // `stage` (1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain).
    static ShaderProgram* Create(int reserveCount, int stage);

    ShaderProgram(int reserveCount, int stage);
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    // Destroys every variant through the current device.
    virtual ~ShaderProgram();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the set (only sets made by Create may be released).
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Takes ownership of a variant while the set is built (no lock). A variant whose device program
    // exists and is unsupported (on any device but the null device) is destroyed at once, its
    // keywords remembered as failed.
    void AddVariant(ShaderSubProgram* variant);

    // The variant for the requested keywords, or null when none fits (cached like any answer).
    // outStatus: kShaderVariantUsable, or kShaderVariantUnsupported once for a variant whose device
    // program proved unsupported (not cached; the requested set and, with outKeywords, the
    // variant's own set are remembered as failed, and outKeywords receives the variant's keywords).
    ShaderSubProgram* FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet* outKeywords, int& outStatus);
    // Scoring only, under the shared lock: no cache, no device work.
    ShaderSubProgram* FindBestVariant(const ShaderKeywordSet& requested) const;
    // The usability check of FindVariant: makes the device program when missing; outStatus becomes
    // kShaderVariantUnsupported (and the failure is recorded) unless the program is supported or the
    // current device is the null device.
    void CheckVariant(ShaderSubProgram& variant, const ShaderKeywordSet& requested, ShaderKeywordSet* outKeywords,
                      int& outStatus);

    // Records a failed keyword set unless it is recorded already.
    void AddFailedKeywordSet(const ShaderKeywordSet& keywords);
    // True when some variant's keywords equal one of the sets (no lock: the caller holds its pass's).
    bool HasFailedKeywordSet(const ShaderKeywordSet* sets, size_t count) const;
    // Empties the cache and destroys, through the current device, every variant whose keywords
    // equal one of the sets. No lock: only while no other thread uses the set.
    void RemoveVariants(const ShaderKeywordSet* sets, size_t count);
    // True once a variant was offered and one is held.
    bool HasUsableVariants() const { return m_VariantsOffered && !m_Variants.empty(); }
    // Whether some variant uses "SHADOWS_DEPTH", "SHADOWS_SCREEN" or "SHADOWS_CUBE".
    void UpdateShadowKeywordFlag();
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }

    // The failed keyword sets with the lock held shared, until the matching unlock.
    const dynamic_array<ShaderKeywordSet>& LockFailedKeywordSets() const;
    void UnlockFailedKeywordSets() const;

    int GetVariantCount() const { return static_cast<int>(m_Variants.size()); }
    ShaderSubProgram* GetVariant(int index) const { return m_Variants[index]; }
    const ShaderKeywordSet& GetVariantKeywords(int index) const { return m_VariantKeywords[index]; }
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int32_t id) { m_GpuProgramID = id; }
    int32_t GetStage() const { return m_Stage; }
    // The cache's size and answers held.
    uint32_t GetCacheBucketCount() const { return m_BucketCount; }
    uint32_t GetCacheElementCount() const { return m_ElementCount; }

    // One cache entry: the requested keywords, their hash and the answer.
    struct CacheEntry
    {
        ShaderKeywordSet keywords;
        uint32_t hash;
        ShaderSubProgram* variant;
    };

private:
    // The index of the best variant that did not fail, -1 when none; the caller holds m_Lock shared.
    int ScoreVariants(const ShaderKeywordSet& requested) const;
    bool IsFailed(const ShaderKeywordSet& keywords) const;
    // Under m_CacheLock: the entry holding the keywords, or the first empty one of their probe.
    CacheEntry* Probe(const ShaderKeywordSet& keywords, uint32_t hash) const;
    // Under m_CacheLock held exclusively.
    void GrowCacheFor(uint32_t elementCount);
    void ResetCache();

    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<ShaderSubProgram*> m_Variants;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;

    // The variant cache: open addressing with no erase, an all-ones key marking empty entries.
    CacheEntry m_EmptyEntry;
    CacheEntry* m_Table = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_ElementCount = 0;
    uint32_t m_EnlargeThreshold = 0;
    mutable ReadWriteSpinLock m_CacheLock;

    dynamic_array<ShaderKeywordSet> m_FailedKeywordSets;
    // Over m_Variants, m_VariantKeywords and m_FailedKeywordSets once the set is shared.
    mutable ReadWriteSpinLock m_Lock;
    int32_t m_GpuProgramID = -1;
    int32_t m_Stage;
    bool m_VariantsOffered = false;
    bool m_UsesShadowKeywords = false;
};
