#pragma once
// Material (class 21): binds a shader to property values and shader keywords. It keeps its values
// twice: the saved properties, which are stored and survive a change of shader, and the property
// sheet built from the shader's declarations with the saved values over its defaults, which is
// what rendering reads.
//
// The built sheet, the keyword set, the override tags, the state hashes and the pass cache live in
// a reference-counted SharedMaterialData that renderers and render jobs hold while they draw. A
// material never changes a record someone else also holds: every change takes a private copy first
// (copy-on-write), so a holder keeps a consistent snapshot while the main thread edits the
// material; readers on other threads never wait.
//
// Main thread; references to the shared data may be dropped on any thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/SavedMaterialProperties.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/CountedReferenceRun.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstddef>
#include <cstdint>

class GfxDisplayList;
class Pass;
class ShaderSubProgram;
struct ShaderPassContext;

// One recorded application of a pass for one keyword set: the device's recording, the keywords it
// was made for and the six sub-programs the application selected.
struct PassCacheEntry
{
    GfxDisplayList* captured = nullptr;
    ShaderKeywordSet key;
    ShaderSubProgram* output[6] = {};
};

// Up to four recordings of one pass, most recently used first in `order` (a slot index in the low
// seven bits, bit 7 set for a slot in use; used slots come before unused ones).
struct PassCacheRecord
{
    static constexpr uint8_t kValidSlot = 0x80;

    PassCacheEntry slots[4];
    uint8_t order[4] = {3, 2, 1, 0};

    // The slot recorded for the keywords, now the most recently used; null when none is.
    PassCacheEntry* FindAndTouch(const ShaderKeywordSet& key);
    // The least recently used slot takes the recording (one reference, now the record's; the
    // slot's previous one is released) and becomes the most recently used.
    void Store(const ShaderKeywordSet& key, ShaderSubProgram* const output[6], GfxDisplayList* recording);
};

// The passes a shared record has applied, each with its recordings, in order of first use.
class PassCache
{
public:
    PassCache();
    ~PassCache();
    PassCache(const PassCache&) = delete;
    PassCache& operator=(const PassCache&) = delete;

    // Releases every recording and forgets every pass; the storage is kept.
    void Clear();
    // The pass's record, appended fresh when the pass is not in the cache yet.
    PassCacheRecord& FindOrAddRecord(const Pass* pass);
    size_t GetPassCount() const { return m_Passes.size(); }

private:
    dynamic_array<const Pass*> m_Passes;
    dynamic_array<PassCacheRecord> m_Records;
};

// An override tag: tag id and value id (one id space, ShaderTagNameToID).
struct MaterialTag
{
    int32_t tag;
    int32_t value;
};

class SharedMaterialData
{
public:
    // A new record with an empty sheet and one reference (the process ends when memory runs out).
    static SharedMaterialData* Create();
    // A copy with one reference: everything but the pass cache, which starts empty.
    static SharedMaterialData* Copy(const SharedMaterialData& source);

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Several holders' references in one step (a fill's run of nodes that share the record).
    void AddReferences(int count) { __atomic_add_fetch(&m_RefCount, count, __ATOMIC_RELAXED); }
    // The last release destroys the record.
    void Release() { ReleaseReferences(1); }
    void ReleaseReferences(int count)
    {
        if (__atomic_sub_fetch(&m_RefCount, count, __ATOMIC_ACQ_REL) == 0)
            Destroy();
    }
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }

    ShaderPropertySheet& GetProperties() { return properties; }
    const ShaderPropertySheet& GetProperties() const { return properties; }
    bool ArePropertiesBuilt() const { return (flags & kPropertiesBuilt) != 0; }
    bool AreStateHashesDirty() const { return (flags & kStateHashesDirty) != 0; }
    void SetPropertiesBuilt(bool built) { SetFlag(kPropertiesBuilt, built); }
    void SetStateHashesDirty(bool dirty = true) { SetFlag(kStateHashesDirty, dirty); }
    uint8_t GetFlags() const { return flags; }

    // Empties the pass cache; every change of the material's own state calls it.
    void InvalidatePassCache() { passCache.Clear(); }

    // Applies the pass with this record's sheet and state hash. With useCache and graphics jobs off,
    // a pass applied before with the context's keywords replays its recording with the context's
    // global values instead (Pass::ApplyPass is not called), and a miss is recorded where the device
    // can record. The six selected sub-programs go to `output` when given; the result is the one of
    // Pass::ApplyPass.
    const uint32_t* ApplyPass(ShaderPassContext& context, Shader* shader, Pass& pass, int passIndex, bool useCache,
                              void* extra, ShaderSubProgram** output);
    // The same with the record's keywords ORed into the context's for the call.
    const uint32_t* ApplyPassWithMaterialKeywords(ShaderPassContext& context, Shader* shader, Pass& pass,
                                                  int passIndex, bool useCache, void* extra,
                                                  ShaderSubProgram** output);
    PassCache& GetPassCache() { return passCache; }

    // The override tag's value id, or -1 (binary search).
    int32_t FindOverrideTag(int32_t tag) const;
    // A value id of 0 or more inserts or replaces the entry, keeping the order; a negative one
    // removes it when present.
    void SetOverrideTag(int32_t tag, int32_t value);
    const dynamic_array<MaterialTag>& GetTagMap() const { return tagMap; }
    void ClearTags() { tagMap.clear(); }

    enum : uint8_t
    {
        kPropertiesBuilt = 1 << 0,
        kStateHashesDirty = 1 << 1,
    };

    int32_t m_RefCount;
    // The shader the sheet was built for; null until built.
    Shader* shader;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash;
    uint32_t stateHash;
    uint8_t flags;
    int32_t builderInstanceID;
    // Sorted by tag id, one entry per tag.
    dynamic_array<MaterialTag> tagMap;

private:
    SharedMaterialData();
    explicit SharedMaterialData(const SharedMaterialData& source);
    ~SharedMaterialData();

    void Destroy();
    void SetFlag(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }

    PassCache passCache;
};

class Material : public NamedObject
{
public:
    Material(MemoryLabel label, ObjectCreationMode mode);
    ~Material() override;

    const ClassRecord* GetClassRecord() const override;
    void PrepareForDestruction() override;
    // After any load or creation: the keyword text into the set, then a fresh build.
    void AfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    uint32_t GetDataMemorySize() const override;

    // After the object name: "m_Shader", "m_ShaderKeywords", "m_LightmapFlags",
    // "m_CustomRenderQueue", "stringTagMap" and "m_SavedProperties" (version 6). Writers store the
    // tags and the saved maps sorted by text; readers keep the first of a name stored twice.
    DECLARE_OBJECT_SERIALIZE();
    // Visits the shader and each saved texture.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // --- Shared data ---
    // Built, with fresh hashes, and one more reference for the caller, who releases it when done.
    // Inline for the common case of a record that needs neither.
    SharedMaterialData* AcquireSharedMaterialData()
    {
        SharedMaterialData* data = m_SharedMaterialData;
        if (data == nullptr || data->flags != SharedMaterialData::kPropertiesBuilt || data->shader == nullptr)
            return AcquireAfterBuilding();
        data->AddRef();
        return data;
    }
    // One more reference only when the record is built and its hashes are fresh; null otherwise
    // (nothing is built).
    SharedMaterialData* TryAcquireBuiltSharedData();
    // The same, the reference counted into a fill job's run of node references.
    SharedMaterialData* TryAcquireBuiltSharedData(CountedReferenceTakeRun<SharedMaterialData>& run)
    {
        return run.Take(GetBuiltSharedData());
    }
    // Makes the shared data this material's own when another holder shares it.
    void UnshareMaterialData();
    // Drops the material's reference; the pointer becomes null.
    void ReleaseSharedMaterialData();
    SharedMaterialData* GetSharedMaterialData() const { return m_SharedMaterialData; }
    // The built sheet, built first when needed.
    const ShaderPropertySheet& GetProperties();

    // --- Building ---
    void BuildProperties();
    void EnsurePropertiesBuilt();
    void UpdateStateHashes();
    void InvalidateStateIfPropertyUsed(int32_t name);
    // Clears the sheet, the pass cache and the built flag: the next use rebuilds.
    void ClearBuiltProperties();

    // --- Shader ---
    void SetShader(Shader* shader);
    void ApplyShaderChange();
    ShaderReference GetShaderReference() const { return m_Shader; }
    // The shader, or null.
    Shader* GetShader() const;
    // The shader, or the error shader (loaded when needed) when it has none.
    Shader* GetShaderOrErrorShader() const;

    // --- Values ---
    float GetFloat(int32_t name);
    ColorRGBA GetColor(int32_t name);
    // A reference into the sheet; the identity matrix when missing.
    const float* GetMatrix(int32_t name);
    bool PropertySheetLookup(int32_t name);
    // The saved texture, resolved; null when none.
    Texture* GetTexture(int32_t name);
    // Scale x, scale y, offset x, offset y.
    void GetTextureScaleAndOffset(int32_t name, float out[4]);

    void SetFloat(int32_t name, float value);
    void SetVector(int32_t name, const float value[4]);
    void SetColor(int32_t name, const ColorRGBA& color);
    void SetColorComponent(int32_t name, int component, float value);
    void SetTextureScaleOffset(int32_t name, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(int32_t name, int component, float value);
    void SetTexture(int32_t name, Texture* texture);
    void SetMatrix(int32_t name, const float value[16]);
    void SetBuffer(int32_t name, int32_t bufferHandle);
    // Array properties of 4-, 16- and 64-byte elements; the first write fixes an array's length
    // (see ShaderPropertySheet::SetArrayProperty).
    void SetFloatArray(int32_t name, const float* values, size_t count);
    void SetVectorArray(int32_t name, const float* values, size_t count);
    void SetMatrixArray(int32_t name, const float* values, size_t count);

    // --- Keywords ---
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name);
    void SetShaderKeywordSet(const ShaderKeywordSet& keywords);
    void SetShaderKeywords(const dynamic_array<InlineString>& names);
    void SetShaderKeywordString(const char* text);
    void GetShaderKeywords(dynamic_array<InlineString>& out) const;
    const InlineString& GetShaderKeywordString() const { return m_ShaderKeywords; }
    const ShaderKeywordSet& GetShaderKeywordSet();

    // --- Tags ---
    int32_t FindOverrideTag(int32_t tag) const;
    // The override, else the shader's own tag (fallbacks searched when asked), else the default.
    InlineString GetTag(const char* tag, bool searchFallbacks, const char* defaultValue);
    int32_t GetTagByID(int32_t tag, bool searchFallbacks);
    // An empty value removes the override.
    void SetOverrideTag(const char* tag, const char* value);
    void SetOverrideTagByID(int32_t tag, int32_t value);

    // --- Queue and flags ---
    int32_t GetActualRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue);
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags);
    int32_t GetInstanceOwnerID() const { return m_InstanceOwnerID; }

    // --- Passes ---
    int32_t GetPassCount();
    // Exact, case-sensitive; -1 when none.
    int32_t FindPass(const char* name);
    // "" (and an error) for an index out of range.
    InlineString GetPassName(int32_t index);
    // Sets a pass of the shader (the error shader when it has none) for drawing, with the
    // material's keywords and values over the context's; the context's keywords are as before
    // afterwards. Indices outside the parsed form apply nothing and answer null.
    const uint32_t* SetPassWithShader(int passIndex, ShaderPassContext& context, int subShaderIndex,
                                      bool allowRecordedState);
    const uint32_t* SetPassWithContext(Pass& pass, ShaderPassContext& context, Shader* shader, int passIndex,
                                       bool allowRecordedState);

    // --- Saved properties ---
    SavedMaterialProperties& GetSavedProperties() { return m_SavedProperties; }
    const SavedMaterialProperties& GetSavedProperties() const { return m_SavedProperties; }
    // CRC-32 of the shader, the keywords and the saved values, in map order.
    uint32_t ComputeContentCRC();

    // --- Creation (materials made from code: label BaseObject, a new instance id) ---
    // Named after the shader; callers that may lack one pass the error shader.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    static Material* CreateMaterialCopy(Material& source, uint32_t hideFlags);
    // The instance of the material for the owner ("<name> (Instance)"); the material itself when
    // it already is the owner's. A null material stands for the built-in "Standard" material.
    static Material* GetInstantiatedMaterial(Material* material, Object* owner, bool allowOutsidePlay);
    static void CopySettingsFromOther(Material& target, Material& source);
    static void CopyPropertiesFromMaterial(Material& target, Material& source);

    // The factory and the class callbacks of class 21.
    static void InstallClassHooks();

private:
    SharedMaterialData* AcquireAfterBuilding();
    // The record when it is built and its hashes are fresh, else null; no reference is taken.
    SharedMaterialData* GetBuiltSharedData() const
    {
        SharedMaterialData* data = m_SharedMaterialData;
        return data != nullptr && data->ArePropertiesBuilt() && !data->AreStateHashesDirty() ? data : nullptr;
    }
    void CreateSharedDataIfNeeded();
    void ParseKeywordText();
    void KeywordSetChanged();
    // Steps 2 to 4 of every value setter; the saved entry is the caller's step 1.
    ShaderPropertySheet& PrepareSheetForWrite();

    ShaderReference m_Shader;
    int32_t m_CustomRenderQueue;
    int32_t m_InstanceOwnerID;
    SavedMaterialProperties m_SavedProperties;
    InlineString m_ShaderKeywords;
    uint32_t m_LightmapFlags;
    SharedMaterialData* m_SharedMaterialData;
};

// The clone of class 185 for per-renderer instances, installed by the procedural materials.
typedef Material* (*ProceduralMaterialCloneFunction)(Material& source);
void SetProceduralMaterialCloneFunction(ProceduralMaterialCloneFunction function);

// Called when a shader goes away: every loaded material gets a private record; one built for the
// departing shader takes the error shader when it is loaded already (null otherwise, the error
// shader is not loaded for it); every pass cache is emptied.
void ReleaseShaderFromMaterials(Shader* shader);

// The built-in materials, hide flags 61. The default material has no shader (it renders with the
// error shader) and exists once graphics started; the stencil-write and "Standard" materials are
// made on first call, with the error shader when their shader is missing.
Material* GetDefaultMaterial();
Material* GetStencilWriteMaterial();
Material* GetBuiltinStandardMaterial();
// The class callbacks: the default material is made after graphics start-up; cleanup forgets the
// three built-ins (without destroying them).
void RegisterDefaultMaterialCallback();
void CreateDefaultMaterial();
void ClearBuiltinMaterialCaches();
