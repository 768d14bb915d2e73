#pragma once
// The records of a procedural material's generation data: its inputs (SubstanceInput with its
// value, choices and altered outputs), the image-input slots (TextureInput), the shared kit handle
// record (SubstanceHandle), and ProceduralMaterialData, which every material embeds and the
// Substance system copies per request for the generation thread.
//
// A copy of ProceduralMaterialData shares the handle record, the package data and the output-data
// blocks by reference count (atomic, since requests die on the generation thread); everything else
// is its own. The generation-thread operations (StartComputation and its helpers) work on one
// request copy that no other thread touches; everything else runs on the main thread.

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <string>

class PixelImage;
class ProceduralMaterial;
class SubstancePackageData;
class SubstanceSystem;
struct SubstanceGeneratedOutput;

// Object references as they are stored ("PPtr<class>"), instance ids in memory; 0 is none.
struct ProceduralTextureReference
{
    int32_t instanceID = 0;
};
struct SubstanceArchiveReference
{
    int32_t instanceID = 0;
};
struct SubstanceInputTextureReference
{
    int32_t instanceID = 0;
};
struct ProceduralMaterialReference
{
    int32_t instanceID = 0;
};

// Four scalars (enumeration and integer inputs keep their numbers as floats) and a texture.
struct SubstanceValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SubstanceInputTextureReference texture;

    static const char* GetTypeName() { return "SubstanceValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    InlineString text;

    static const char* GetTypeName() { return "SubstanceEnumItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A set of output UIDs, kept ascending and without repeats (stored as "set").
class SubstanceUIDSet
{
public:
    void insert(uint32_t uid);
    bool contains(uint32_t uid) const;
    void clear() { m_Keys.clear(); }
    size_t size() const { return m_Keys.size(); }
    bool empty() const { return m_Keys.empty(); }
    const uint32_t* begin() const { return m_Keys.begin(); }
    const uint32_t* end() const { return m_Keys.end(); }
    bool operator==(const SubstanceUIDSet& other) const;

private:
    dynamic_array<uint32_t> m_Keys{kMemSubstance};
};

enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputDirty = 0x8,
    kSubstanceInputClamped = 0x10,
};

// Script-facing property types the inputs code reads.
enum SubstanceInputPropertyType : int32_t
{
    kSubstancePropertyEnum = 7,
    kSubstancePropertyTexture = 8,
};

// The kit's input types (internalType).
enum SubstanceInternalType : int32_t
{
    kSubstanceInternalImage = 5,
};

// The reserved input names.
inline constexpr char kOutputSizeInputName[] = "$outputsize";
inline constexpr char kRandomSeedInputName[] = "$randomseed";
inline constexpr char kTimeInputName[] = "$time";

struct SubstanceInput
{
    // type 1, flags Dirty, the widest finite range; everything else zero or empty.
    SubstanceInput();

    InlineString name;
    InlineString label;
    InlineString group;
    InlineString visibleIf;
    int32_t type;
    SubstanceValue value;
    int32_t internalType;
    uint32_t internalIndex;
    uint32_t internalIdentifier;
    // After linking; not stored.
    uint32_t linkedIdentifier;
    dynamic_array<InlineString> componentLabels;
    float minimum;
    float maximum;
    float step;
    dynamic_array<SubstanceEnumItem> enumValues;
    uint32_t flags;
    SubstanceUIDSet alteredTexturesUID;

    static const char* GetTypeName() { return "SubstanceInput"; }
    // Every stored field in order; the three reads end with Dirty set and Cached cleared.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Scalar components the kit takes for an internal type: 1-4, or -1 for images, the unsupported
// types and anything above 10.
int32_t SubstanceComponentCount(int32_t internalType);
bool IsSubstanceIntegerType(int32_t internalType);
// A scalar truncated toward zero to a 32-bit integer; values beyond the range saturate and NaN is 0,
// so that no value a script or a file holds makes the conversion undefined.
int32_t TruncateSubstanceScalar(float value);

// One image input's slot: the engine texture feeding it, the image record handed to the kit, the
// kit's last request, and the CPU pixels the texture's image is read into.
struct TextureInput
{
    TextureInput() = default;
    // Copies the texture, kit image and request; the image and buffer stay with their owner.
    TextureInput(const TextureInput& other);
    TextureInput& operator=(const TextureInput& other);
    // Moves take the image and buffer along (the slots' array grows by moving).
    TextureInput(TextureInput&& other) noexcept;
    TextureInput& operator=(TextureInput&& other) noexcept;
    ~TextureInput() { ReleaseBuffers(); }

    // Frees the converted buffer (label "Substance") and the image.
    void ReleaseBuffers();
    // Frees the image only.
    void ReleaseImage();
    // Converts the three-channel image for the kit: one channel (o) as (r + g + b) / 3, 16-bit (s)
    // as v x 257, both as ((r + g + b) x 256) / 3; bytesPerPixel of the kit's format.
    void ConvertPixels(bool oneChannel, bool sixteenBit, int bytesPerPixel);

    int32_t texture = 0;
    ProceduralKit::SubstanceTextureInput kitImage{};
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    int32_t requestedFormat = 0;
    PixelImage* image = nullptr;
    void* buffer = nullptr;
};

// One kit handle, shared by every material linked into it and their requests.
struct SubstanceHandle
{
    // The linked program the kit handle was made from.
    void* linkedData = nullptr;
    ProceduralKit::SubstanceKitHandle* kitHandle = nullptr;
    int32_t referenceCount = 0;
    // Materials linked into the handle whose LinkPending is not cleared yet.
    int32_t pendingLinks = 0;
    // The linked data belongs to the package record.
    uint8_t borrowed = 0;
    // The generation budget level and the idle one (CacheSizeToMemoryBudget).
    int32_t budgetLevel = 0;
    int32_t cacheSize = 4;

    // A new record (label "Substance", alignment 32) with no reference yet; null without memory.
    static SubstanceHandle* Create();
    void Retain() { __atomic_add_fetch(&referenceCount, 1, __ATOMIC_RELAXED); }
    // The last release forgets the handle in the Substance system, releases the kit handle, frees
    // the linked data unless borrowed, then the record.
    void Release();
    // The script's "cacheSize": stores it and sets the budget level (1, 2, 3, 3 for 0-3, else 0).
    void SetCacheSize(int32_t size);
};

// 0, 1, 2, 3 give 128, 256, 512 MiB and 0 (no bound); anything else 1.
uint32_t CacheSizeToMemoryBudget(int32_t level);

// A block of generated output bytes shared by copies of the data (the output cache fills them).
class SubstanceOutputData
{
public:
    void Retain() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // The last release destroys the block through its destructor and frees it with "Substance".
    void Release();

protected:
    SubstanceOutputData() = default;
    virtual ~SubstanceOutputData() = default;

private:
    int32_t m_RefCount = 1;
};

struct SubstanceOutputDataEntry
{
    uint32_t uid;
    SubstanceOutputData* data;
};

// Bits of m_Flags.
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLegacyLoadFlag = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralTexturesShared = 0x8,
    kProceduralRelinkOnSizeOrSeed = 0x20,
    kProceduralGenerateWhileManual = 0x40,
    kProceduralIsClone = 0x80,
    kProceduralRebuilt = 0x200,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralLinkPending = 0x8000,
    kProceduralCacheWritten = 0x10000,
    kProceduralCacheOutdated = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralInputsDirty = 0x80000,
};

// m_LoadingBehavior.
enum ProceduralLoadingBehavior : int32_t
{
    kProceduralManual = 0,
    kProceduralGenerateAtLoad = 1,
    kProceduralBakedWithSource = 2,
    kProceduralBakeAndDiscard = 3,
    kProceduralGenerateAtLoadAndCache = 4,
    kProceduralManualAndCache = 5,
};

class ProceduralMaterialData
{
public:
    ProceduralMaterialData();
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other) { Assign(other); return *this; }
    // Releases the references and frees the vectors.
    ~ProceduralMaterialData();

    // Copies every field; the handle record, the package data and each output block gain a
    // reference, and the ones held before are released.
    void Assign(const ProceduralMaterialData& other);
    // Takes one reference to the package data in place of the one held (null for none).
    void SetPackageData(SubstancePackageData* package);
    // Takes one reference to the handle record in place of the one held.
    void SetHandle(SubstanceHandle* handle);

    // Fills a request: the material's data, then each output record's generated flag from whether
    // its texture still exists.
    static void CopyFromMaterial(ProceduralMaterialData& snapshot, ProceduralMaterial& material);
    // Copies each output record into its live ProceduralTexture and takes the texture's generated
    // state back.
    void UpdateOutputTextures();
    // Releases the handle record and the package data; both become none.
    void ReleaseHandle();
    // Sets or clears Dirty on every input, and InputsDirty.
    void SetAllInputsDirty(bool dirty);
    // Frees the CPU image of every texture input (the buffers stay).
    void ReleaseTextureInputImages();

    // --- generation thread, on a request ---
    // True when the request is finished (computed, or nothing to do).
    bool StartComputation(SubstanceSystem& system);
    void ApplyInputs(SubstanceSystem& system, bool& changed, bool asHint, SubstanceUIDSet& requested);
    void ApplyOutputs(SubstanceSystem& system, bool& changed, bool asHint, SubstanceUIDSet& requested,
                      const SubstanceUIDSet& cached);
    // --- the output cache of the caching loading behaviours (4, 5) ---
    // The folder of m_Hash in the current cache, created when missing; empty when it cannot be.
    std::string GetCacheFolder() const;
    // Generation thread: every output file that checks out is decompressed into a table the system
    // takes as its generated outputs (loaded gets their stable ids); a bad file is deleted. True
    // when every output came from the cache.
    bool ReadOutputCache(SubstanceSystem& system, SubstanceUIDSet& loaded);
    // Generation thread: writes the generated outputs that did not come from the cache.
    void WriteOutputCache(const dynamic_array<SubstanceGeneratedOutput>& outputs, const SubstanceUIDSet& loaded);
    // Main thread: whether a complete, well-formed set of files exists (reads no pixels).
    bool IsCachedDataAvailable() const;

    // The kit's request for the image of input index `inputIndex` (callback 9).
    void ApplyTextureInput(SubstanceSystem& system, uint32_t inputIndex, ProceduralKit::SubstanceTextureInputRequest& request);

    ProceduralKit::SubstanceKitHandle* GetKitHandle() const { return m_Handle != nullptr ? m_Handle->kitHandle : nullptr; }
    SubstanceHandle* GetHandle() const { return m_Handle; }
    SubstancePackageData* GetPackageData() const { return m_PackageData; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    // Whether the name is one of the two inputs linking fixes under RelinkOnSizeOrSeed.
    static bool IsSizeOrSeedName(const InlineString& name);

    int32_t m_OwnerID;
    InlineString m_PrototypeName;
    uint32_t m_Flags;
    dynamic_array<SubstanceInput> m_Inputs;
    dynamic_array<TextureInput> m_TextureInputs;
    dynamic_array<ProceduralOutputRecord> m_OutputRecords;
    // Sorted by UID.
    dynamic_array<SubstanceOutputDataEntry> m_OutputData;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior;

private:
    SubstanceHandle* m_Handle;
    SubstancePackageData* m_PackageData;
};
