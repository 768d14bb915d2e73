#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"

// The hash inlined: a cache hit hashes 32 bytes, and the library's call costs more than the
// hashing once the length is known here.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <climits>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kKeywordHashSeed = 0x9747b287u;
constexpr uint32_t kInitialBucketCount = 32;
constexpr int kKeywordWords = kMaxShaderKeywords / 32;

static_assert(sizeof(ShaderKeywordSet) == 32, "keyword sets hash as their 32 bytes");

ShaderKeywordSet AllKeywords()
{
    ShaderKeywordSet all;
    for (uint32_t& word : all.words)
        word = 0xFFFFFFFFu;
    return all;
}

bool IsNullDevice(const GfxDevice* device)
{
    return device != nullptr && device->GetRenderer() == kGfxRendererNull;
}

// Through the device that owns it (a threaded device destroys it on its render thread); without a
// device the variant and its program go at once.
void DestroyVariant(ShaderSubProgram* variant)
{
    if (variant == nullptr)
        return;
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        device->DestroySubProgram(variant);
    else
        ShaderSubProgram::Destroy(variant);
}

// The cache's comparison: the 32 bytes at once, without a branch per word.
bool SameKeywords(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
{
    uint64_t x[4];
    uint64_t y[4];
    memcpy(x, a.words, sizeof(x));
    memcpy(y, b.words, sizeof(y));
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

bool AppendUnlessPresent(dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& keywords)
{
    for (const ShaderKeywordSet& set : sets)
        if (set == keywords)
            return false;
    sets.push_back(keywords);
    return true;
}

ShaderProgram::CacheEntry* AllocateTable(uint32_t bucketCount, const ShaderProgram::CacheEntry& empty)
{
    void* storage = AllocateOrEndProcess(sizeof(ShaderProgram::CacheEntry) * bucketCount, 16, kMemSTL, __FILE__,
                                         __LINE__);
    ShaderProgram::CacheEntry* table = static_cast<ShaderProgram::CacheEntry*>(storage);
    for (uint32_t i = 0; i < bucketCount; ++i)
        new (table + i) ShaderProgram::CacheEntry(empty);
    return table;
}
} // namespace

uint32_t HashKeywordSet(const ShaderKeywordSet& keywords)
{
    return XXH32(keywords.words, sizeof(keywords.words), kKeywordHashSeed);
}

int32_t ScoreVariantMatch(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant)
{
    int32_t matched = 0;
    int32_t extra = 0;
    for (int i = 0; i < kKeywordWords; ++i)
    {
        matched += __builtin_popcount(requested.words[i] & variant.words[i]);
        extra += __builtin_popcount(variant.words[i] & ~requested.words[i]);
    }
    return matched - 16 * extra;
}

// --- Device programs of variants ---

void EnsureGpuProgram(ShaderSubProgram& variant)
{
    if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
        EnsureGpuProgram(variant, *device);
}

void EnsureGpuProgram(ShaderSubProgram& variant, GfxDevice& device)
{
    LabelledString name;
    dynamic_array<uint8_t> code(kMemTempAlloc);
    if (!variant.CopyCreationInputs(name, code))
        return;
    // A threaded device fills this set on its render thread, whose temporary stack the loading
    // thread cannot free into: the thread-safe temporary allocator serves both.
    ShaderPropertyNameSet reportedNames(kMemTempJobAlloc);
    GpuProgramCreateOutput output;
    output.usedNames = &reportedNames;
    output.programName = name.c_str();
    // No lock is held: the device may take long, and a threaded device waits for its render thread.
    GpuProgram* program = device.CreateGpuProgram(variant.GetProgramType(), code.data(), code.size(), output);
    if (program != nullptr && program->IsSupported())
        device.SetGpuProgramName(program, name.c_str());
    if (!variant.AdoptCreatedProgram(program, output))
        device.DestroyGpuProgram(program);
}

// --- The variant set ---

ShaderProgram* ShaderProgram::Create(int reserveCount, int stage)
{
    void* storage =
        AllocateOrEndProcess(sizeof(ShaderProgram), alignof(ShaderProgram), kMemShader, __FILE__, __LINE__);
    return new (storage) ShaderProgram(reserveCount, stage);
}

ShaderProgram::ShaderProgram(int reserveCount, int stage)
    : m_Variants(kMemDynamicArray), m_VariantKeywords(kMemDynamicArray), m_FailedKeywordSets(kMemDynamicArray),
      m_Stage(stage)
{
    if (reserveCount > 0)
    {
        m_Variants.reserve(static_cast<size_t>(reserveCount));
        m_VariantKeywords.reserve(static_cast<size_t>(reserveCount));
    }
    m_EmptyEntry.keywords = AllKeywords();
    m_EmptyEntry.hash = HashKeywordSet(m_EmptyEntry.keywords);
    m_EmptyEntry.variant = nullptr;
    ResetCache();
}

ShaderProgram::~ShaderProgram()
{
    for (ShaderSubProgram* variant : m_Variants)
        DestroyVariant(variant);
    if (m_Table != nullptr)
        FreeWithLabel(m_Table, kMemSTL);
}

void ShaderProgram::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ShaderProgram* self = this;
    self->~ShaderProgram();
    FreeWithLabel(self, kMemShader);
}

void ShaderProgram::AddVariant(ShaderSubProgram* variant)
{
    m_VariantsOffered = true;
    if (variant == nullptr)
        return;
    const GpuProgram* program = variant->GetGpuProgram();
    if (program != nullptr && !program->IsSupported() && !IsNullDevice(GetGfxDeviceForThreadOrMain()))
    {
        {
            ReadWriteSpinLock::AutoWriteLock guard(m_Lock);
            m_FailedKeywordSets.push_back(variant->GetKeywords());
        }
        DestroyVariant(variant);
        return;
    }
    m_Variants.push_back(variant);
    m_VariantKeywords.push_back(variant->GetKeywords());
}

bool ShaderProgram::IsFailed(const ShaderKeywordSet& keywords) const
{
    for (const ShaderKeywordSet& failed : m_FailedKeywordSets)
        if (failed == keywords)
            return true;
    return false;
}

int ShaderProgram::ScoreVariants(const ShaderKeywordSet& requested) const
{
    int32_t bestScore = INT32_MIN;
    int best = -1;
    for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
    {
        const int32_t score = ScoreVariantMatch(requested, m_VariantKeywords[i]);
        // The failed list is searched only for a candidate that would win; ties keep the lower index.
        if (score > bestScore && !IsFailed(m_VariantKeywords[i]))
        {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

ShaderSubProgram* ShaderProgram::FindBestVariant(const ShaderKeywordSet& requested) const
{
    ReadWriteSpinLock::AutoReadLock guard(m_Lock);
    const int best = ScoreVariants(requested);
    return best >= 0 ? m_Variants[best] : nullptr;
}

inline ShaderProgram::CacheEntry* ShaderProgram::Probe(const ShaderKeywordSet& keywords, uint32_t hash) const
{
    const uint32_t mask = m_BucketCount - 1;
    uint32_t bucket = hash & mask;
    for (uint32_t step = 1;; ++step)
    {
        CacheEntry& entry = m_Table[bucket];
        // The stored hash rules out most entries before their 32 bytes are compared.
        if ((entry.hash == hash && SameKeywords(entry.keywords, keywords)) ||
            (entry.hash == m_EmptyEntry.hash && SameKeywords(entry.keywords, m_EmptyEntry.keywords)))
            return &entry;
        bucket = (bucket + step) & mask;
    }
}

ShaderSubProgram* ShaderProgram::FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet* outKeywords,
                                             int& outStatus)
{
    outStatus = kShaderVariantUsable;
    if (m_GpuProgramID == -1 && m_Variants.empty())
        return nullptr;
    const uint32_t hash = HashKeywordSet(requested);
    {
        ReadWriteSpinLock::AutoReadLock guard(m_CacheLock);
        if (m_ElementCount != 0)
        {
            const CacheEntry* entry = Probe(requested, hash);
            if (entry->hash == hash && SameKeywords(entry->keywords, requested))
                return entry->variant;
        }
    }

    ShaderSubProgram* candidate = nullptr;
    {
        ReadWriteSpinLock::AutoReadLock guard(m_Lock);
        const int best = ScoreVariants(requested);
        candidate = best >= 0 ? m_Variants[best] : nullptr;
    }
    if (candidate != nullptr)
    {
        CheckVariant(*candidate, requested, outKeywords, outStatus);
        if (outStatus == kShaderVariantUnsupported)
            return candidate;
    }

    ReadWriteSpinLock::AutoWriteLock guard(m_CacheLock);
    GrowCacheFor(m_ElementCount + 1);
    CacheEntry* entry = Probe(requested, hash);
    // Another thread may have answered the same keywords meanwhile: its entry stays.
    if (!(entry->keywords == requested))
    {
        entry->keywords = requested;
        entry->hash = hash;
        entry->variant = candidate;
        ++m_ElementCount;
    }
    return candidate;
}

void ShaderProgram::CheckVariant(ShaderSubProgram& variant, const ShaderKeywordSet& requested,
                                 ShaderKeywordSet* outKeywords, int& outStatus)
{
    if (variant.GetGpuProgram() == nullptr)
        EnsureGpuProgram(variant);
    const GpuProgram* program = variant.GetGpuProgram();
    if ((program != nullptr && program->IsSupported()) || IsNullDevice(GetGfxDeviceForThreadOrMain()))
        return;
    {
        ReadWriteSpinLock::AutoWriteLock guard(m_Lock);
        AppendUnlessPresent(m_FailedKeywordSets, requested);
    }
    if (outKeywords != nullptr)
    {
        {
            ReadWriteSpinLock::AutoWriteLock guard(m_Lock);
            AppendUnlessPresent(m_FailedKeywordSets, variant.GetKeywords());
        }
        *outKeywords = variant.GetKeywords();
    }
    outStatus = kShaderVariantUnsupported;
}

void ShaderProgram::GrowCacheFor(uint32_t elementCount)
{
    if (m_BucketCount != 0 && elementCount <= m_EnlargeThreshold)
        return;
    uint32_t size = kInitialBucketCount;
    while (!(static_cast<double>(elementCount) < static_cast<double>(size) * 0.5))
        size *= 2;
    if (m_BucketCount >= size)
        return;
    CacheEntry* old = m_Table;
    const uint32_t oldCount = m_BucketCount;
    m_Table = AllocateTable(size, m_EmptyEntry);
    m_BucketCount = size;
    m_EnlargeThreshold = static_cast<uint32_t>(static_cast<double>(size) * 0.5);
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        if (old[i].keywords == m_EmptyEntry.keywords)
            continue;
        *Probe(old[i].keywords, old[i].hash) = old[i];
    }
    if (old != nullptr)
        FreeWithLabel(old, kMemSTL);
}

void ShaderProgram::ResetCache()
{
    CacheEntry* old = m_Table;
    m_Table = AllocateTable(kInitialBucketCount, m_EmptyEntry);
    if (old != nullptr)
        FreeWithLabel(old, kMemSTL);
    m_BucketCount = kInitialBucketCount;
    m_EnlargeThreshold = kInitialBucketCount / 2;
    m_ElementCount = 0;
}

void ShaderProgram::AddFailedKeywordSet(const ShaderKeywordSet& keywords)
{
    ReadWriteSpinLock::AutoWriteLock guard(m_Lock);
    AppendUnlessPresent(m_FailedKeywordSets, keywords);
}

bool ShaderProgram::HasFailedKeywordSet(const ShaderKeywordSet* sets, size_t count) const
{
    for (size_t s = 0; s < count; ++s)
        for (const ShaderKeywordSet& keywords : m_VariantKeywords)
            if (keywords == sets[s])
                return true;
    return false;
}

void ShaderProgram::RemoveVariants(const ShaderKeywordSet* sets, size_t count)
{
    ResetCache();
    for (size_t s = 0; s < count; ++s)
    {
        size_t i = 0;
        while (i < m_Variants.size())
        {
            if (!(m_VariantKeywords[i] == sets[s]))
            {
                ++i;
                continue;
            }
            DestroyVariant(m_Variants[i]);
            m_Variants[i] = m_Variants.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_Variants.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}

void ShaderProgram::UpdateShadowKeywordFlag()
{
    const uint32_t shadowBits =
        (1u << kKeywordShadowsDepth) | (1u << kKeywordShadowsScreen) | (1u << kKeywordShadowsCube);
    m_UsesShadowKeywords = false;
    for (const ShaderKeywordSet& keywords : m_VariantKeywords)
        m_UsesShadowKeywords = m_UsesShadowKeywords || (keywords.words[0] & shadowBits) != 0;
}

const dynamic_array<ShaderKeywordSet>& ShaderProgram::LockFailedKeywordSets() const
{
    m_Lock.ReadLock();
    return m_FailedKeywordSets;
}

void ShaderProgram::UnlockFailedKeywordSets() const
{
    m_Lock.ReadUnlock();
}
