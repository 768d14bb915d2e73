#pragma once
// The run-time form of a shader: a ParsedShader holds its sub-shaders in priority order, each an
// ordered list of passes, and each pass its render-state values (constants or property names), its
// program variant sets by stage and the device state objects made from those values. A Shader
// asset builds one from its stored form, finishes it with its fallback and dependencies, picks the
// active sub-shader and queue from the level of detail, and materials and render loops apply its
// passes for drawing.
//
// Passes are shared: a fallback's copied sub-shaders and passes borrowed by name point to the same
// Pass, which counts its owners (a plain count: retains and releases happen only on the thread that
// loads and unloads shaders). Building, copying, pruning and destruction run on that thread (the
// main thread); applying a pass may run there and on render jobs at once, so what application reads
// and may change (failed keyword sets, the state-object records, the unsupported flag) is guarded or
// published atomically.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class Shader;
class ShaderProgram;
class ShaderPropertySheet;
class ShaderSubProgram;
struct ShaderPassContext;
struct ShaderReference;

// The stage slots of a pass (slot 0 is never filled from stored data); stage masks use bit s for
// slot s.
enum { kPassStageSlotCount = 6 };

// Pass kinds: a normal pass, a use-pass (never constructed: it is replaced by the passes it borrows)
// and a grab pass.
enum PassKind
{
    kPassKindNormal = 0,
    kPassKindUse = 1,
    kPassKindGrab = 2,
};

// Pass types, from the "LIGHTMODE" tag.
enum PassType
{
    kPassAlways = 0,
    kPassVertex = 1,
    kPassVertexLM = 2,
    kPassVertexLMRGBM = 3,
    kPassForwardBase = 4,
    kPassForwardAdd = 5,
    kPassLightPrePassBase = 6,
    kPassLightPrePassFinal = 7,
    kPassShadowCaster = 8,
    kPassShadowCollector = 9,
    kPassDeferred = 10,
    kPassMeta = 11,
    kPassMotionVectors = 12,
    kPassTypeCount = 13,
};

// Render path groups: 0 vertex-lit, 1 vertex-lit lightmapped, 2 forward, 3 light pre-pass,
// 4 deferred, 5 motion vectors; 6 serves no render path and never enters a mask.
enum
{
    kRenderPathGroupCount = 6,
    kRenderPathGroupNone = 6,
};
int GetPassTypeRenderPathGroup(int passType);

// Pass flag bits, from the pass tags.
enum
{
    kPassFlagSoftVegetation = 1 << 0,
    kPassFlagOnlyDirectional = 1 << 1,
};

// The render queue a text names: one of "BACKGROUND" 1000, "GEOMETRY" 2000, "ALPHATEST" 2450,
// "TRANSPARENT" 3000 and "OVERLAY" 4000 (letter case ignored), optionally followed by a signed
// offset. False, with the output unchanged, for any other text and for an offset or sum beyond the
// 32-bit range.
bool ParseRenderQueue(const char* text, int32_t& outQueue);

// The level of detail every shader without a limit of its own uses. ResetGlobalMaximumLOD sets it to
// the largest int once, until CleanupErrorShader re-arms it; SetGlobalMaximumLODValue only stores
// (the Shader asset reselects every shader's sub-shader when it changes).
int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLODValue(int32_t lod);
void ResetGlobalMaximumLOD();
void RearmGlobalMaximumLOD();

// Tag key ids to tag value ids, sorted by key, each key once.
class ShaderTagList
{
public:
    ShaderTagList() : m_Tags(kMemShader) {}
    // The value id of the key, -1 without it.
    int32_t Find(int32_t key) const;
    bool Has(int32_t key) const { return Find(key) != -1; }
    // Adds the key, or replaces its value.
    void Set(int32_t key, int32_t value);
    bool empty() const { return m_Tags.empty(); }
    void clear() { m_Tags.free_memory(); }

    struct Entry
    {
        int32_t key;
        int32_t value;
    };
    const dynamic_array<Entry>& Entries() const { return m_Tags; }

private:
    dynamic_array<Entry> m_Tags;
};

// A render-state value: the constant `value`, or, when `property` is not -1, whatever the property of
// that name holds when the value is needed.
struct PassStateValue
{
    float value;
    int32_t property;
};

struct PassBlendValues
{
    PassStateValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
};

struct PassStencilOpValues
{
    PassStateValue comp, pass, fail, zFail;
};

// The device objects made from a pass's values for one state key, with a copy of the blend
// description, which the support test reads (a device may hand one object to several descriptions).
struct PassStateObjects
{
    uint32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
    GfxBlendState blendDescription;
};

// The records by state key. Appended on the main thread while render jobs may read: a full array is
// replaced by a larger copy published atomically, and the replaced arrays stay until the list goes,
// so a reader never sees freed memory.
class PassStateObjectList
{
public:
    PassStateObjectList() = default;
    PassStateObjectList(const PassStateObjectList&) = delete;
    PassStateObjectList& operator=(const PassStateObjectList&) = delete;
    ~PassStateObjectList();

    size_t size() const;
    bool empty() const { return size() == 0; }
    // The record at an index below size(); a reader's copy stays valid while the list lives.
    const PassStateObjects& operator[](size_t index) const;
    // The record of the key, null when none has it.
    const PassStateObjects* Find(uint32_t key) const;
    // Main thread only: capacity doubles (1 from empty).
    void push_back(const PassStateObjects& record);
    size_t capacity() const;

private:
    struct Block
    {
        std::atomic<uint32_t> count;
        uint32_t capacity;
        Block* replaced;
        PassStateObjects records[1];
    };
    static Block* NewBlock(uint32_t capacity);
    std::atomic<Block*> m_Block{nullptr};
};

// The render-state values, programs and their caches of one pass.
class PassState
{
public:
    PassState();
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    // --- Programs, set by the conversion in stage order ---
    // A set without usable variants marks the pass unsupported and stays out; otherwise its failed
    // keyword sets join the pass's and the pass holds one reference.
    void SetProgram(int stage, ShaderProgram* program);
    void MergeFailedKeywordSets(const ShaderProgram& program);
    // A keyword combination that failed in one stage leaves every stage.
    void FinishPrograms();
    ShaderProgram* GetProgram(int stage) const { return programs[stage]; }

    // --- Render states ---
    // The four descriptions from the values (properties looked up in the two sheets), made into
    // device objects in the order blend, depth, raster, stencil. The key is left as it was.
    void BuildStateObjects(GfxDevice& device, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                           PassStateObjects& out) const;
    // The descriptions alone.
    void BuildStateDescriptions(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                GfxBlendState& blend, GfxDepthState& depth, GfxRasterState& raster,
                                GfxStencilState& stencil) const;
    // False when the key has a record already; otherwise a record for it on the current device.
    bool PrepareStateObjects(uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
    // Blend, depth and raster states, then the stencil state with the reference, or only the
    // reference as the user's when the context leaves the stencil state to the render loop.
    void SetStates(GfxDevice& device, const ShaderPassContext& context, const ShaderPropertySheet* local,
                   const PassStateObjects& record) const;
    // Every user property the render-state values read into the pass's list and, once each, into
    // the shader's; a name the defaults lack as a float makes the states follow every application.
    void CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int32_t>& shaderList);

    // Whether the device can blend as record 0 (made with the global values) asks.
    bool IsBlendSupported() const;

    // The six programs fitting the context's keywords (null where none), retrying without variants
    // that prove unsupported; as a last resort the error shader's, with the shader queued for repair.
    void SelectPrograms(Shader* shader, const ShaderPassContext& context, ShaderSubProgram* selected[kPassStageSlotCount]);
    // SelectPrograms from a stage's first unsupported variant on (its keywords in `failedOut`): the
    // retries and the error shader.
    void SelectProgramsAfterFailure(Shader* shader, const ShaderPassContext& context, ShaderKeywordSet& failedOut,
                                    ShaderSubProgram* selected[kPassStageSlotCount]);

    PassStateObjectList stateObjects;
    PassStateValue stencilRef;
    ShaderProgram* programs[kPassStageSlotCount];
    // Only ever goes from 0 to 1; written without a lock.
    std::atomic<uint8_t> hasUnsupportedProgram;
    dynamic_array<int32_t> stateProperties;
    uint8_t perDrawStates;
    PassBlendValues rtBlend[kMaxSupportedRenderTargets];
    PassStateValue alphaToMask;
    uint8_t rtSeparateBlend;
    PassStateValue zWrite, zTest, culling, offsetUnits, offsetFactor;
    PassStateValue stencilReadMask, stencilWriteMask;
    PassStencilOpValues stencilOp, stencilOpFront, stencilOpBack;
    int32_t passType;
    int32_t gpuProgramID;
    dynamic_array<ShaderKeywordSet> failedKeywordSets;
    mutable ReadWriteSpinLock failedKeywordSetsLock;

private:
    bool AnyStageHasFailedSet() const;
};

class Pass
{
public:
    // One reference, for the creator.
    static Pass* Create(int kind);
    void Retain() { ++refCount; }
    // The last release destroys the pass.
    void Release();

    // The type and flags from the tags.
    void UpdatePassType();
    // The load-time test against the running device; prints why a normal pass cannot run.
    bool IsSupported(const char* shaderName) const;
    bool UsesShadowKeywords() const;

    // Makes the device ready to draw with the pass: a normal pass selects and binds its programs
    // and sets its render states, a grab pass fills its texture first and binds nothing. The six
    // selected programs go to `outPrograms` when given; `preparedGrabs` is the render loop's
    // PreparedGrabs, or null to grab at once. Returns the selected vertex variant's
    // channel mask, null when none was selected.
    static const uint32_t* ApplyPass(Pass& pass, uint32_t stateKey, const ShaderPropertySheet* local,
                                     ShaderPassContext& context, Shader* shader, int passIndex,
                                     void* preparedGrabs, ShaderSubProgram** outPrograms);
    // A hash of the pass and the values its variants for the keywords read; within one run only.
    static uint32_t ComputeValuesHash(const Pass& pass, const ShaderKeywordSet& keywords,
                                      const ShaderPropertySheet* local, const ShaderPassContext& context);

    PassState state;
    LabelledString name;
    int32_t kind;
    int32_t refCount;
    int32_t passFlags;
    ShaderTagList tags;
    int32_t grabTextureName;
    ShaderPropertyNameSet usedNames;
    uint8_t hasInstancingVariant;
    // Stands in for the pass's address in value hashes, which compare within one run only.
    uint32_t serial;

private:
    explicit Pass(int kind);
    ~Pass() = default;
};

class SubShader
{
public:
    SubShader();
    // A sub-shader sharing the other's passes (one more reference each), its tags, level of detail
    // and shadow flags; the summary is computed again.
    static SubShader* Copy(const SubShader& other);
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Takes over one reference to the pass.
    void AddPass(Pass* pass);
    Pass* GetPass(int index) const { return passes[index]; }

    // Removes what cannot run (and what belongs with it); false when the sub-shader cannot be used.
    bool RemoveUnsupportedPasses(const char* shaderName);
    // The render paths, forward flags, shadow caster and queue; `shader` (may be null) names logs.
    void UpdatePassSummary(const Shader* shader);
    int FindShadowCasterPass() const;
    // Appends the passes of exactly that name (one more reference each).
    void CollectPassesByName(const char* name, size_t length, SubShader& out) const;

    dynamic_array<Pass*> passes;
    int32_t passCount;
    ShaderTagList tags;
    int32_t lod;
    int32_t renderPathMask;
    uint8_t hasForwardAdd;
    uint8_t forwardBaseOnlyDirectional;
    uint8_t forwardAddShadows;
    uint8_t hasClassicLitPass;
    uint8_t castsShadows;
    int32_t shadowCasterPass;
    int32_t queue;

private:
    void RemovePassAt(int index);
};

struct ShaderDependencyName
{
    LabelledString dependency;
    LabelledString shader;
};

class ParsedShader
{
public:
    ParsedShader();
    ~ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;

    // A tag's value id: of the active sub-shader, else of the first sub-shader that has it; -1.
    int32_t GetTag(int32_t key, bool activeSubShaderOnly) const;
    int32_t GetSubShaderQueue(int index) const;
    // The shader name of the first dependency of exactly that name, null when none.
    const LabelledString* FindDependency(const char* dependencyName) const;
    // A new sheet (label Shader, one reference) copying the defaults, its arrays under `label`.
    ShaderPropertySheet* CopyDefaultProperties(MemoryLabel label) const;
    void SetAsideUnsupportedSubShaders();
    void DestroySetAsideSubShaders();

    // The active sub-shader, the one serving each render path, the queue and the tags it decides;
    // `shader` (may be null) names logs.
    void ResolveActiveSubShader(const Shader* shader);
    void SetMaximumLOD(const Shader* shader, int32_t lod);

    // The fallback's sub-shaders appended as copies, then the dependencies checked, unusable
    // sub-shaders dropped and the render-state property lists built.
    void ResolveFallback(const char* shaderName, dynamic_array<ShaderReference>& list, bool listOnly);
    void ResolveDependencies(const char* shaderName, dynamic_array<ShaderReference>& list, bool listOnly);
    // A record for the key on every pass.
    void PrepareStateObjects(uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);

    int GetSubShaderCount() const { return static_cast<int>(subShaders.size()); }
    SubShader& GetSubShader(int index) const { return *subShaders[index]; }
    SubShader* GetActiveSubShader() const
    {
        return activeSubShader >= 0 && activeSubShader < GetSubShaderCount() ? subShaders[activeSubShader] : nullptr;
    }

    dynamic_array<SubShader*> subShaders;
    dynamic_array<SubShader*> setAsideSubShaders;
    int32_t pathSubShaders[kRenderPathGroupCount];
    int32_t activeSubShader;
    int32_t queue;
    int32_t maximumLOD;
    uint8_t ignoreProjector;
    int32_t batchingMode;
    uint8_t hasClassicLitPass;
    dynamic_array<int32_t> stateProperties;
    ShaderPropertySheet* defaultProperties;
    LabelledString name;
    LabelledString customEditorName;
    LabelledString fallbackName;
    dynamic_array<ShaderDependencyName> dependencies;
};

namespace GraphicsHelper
{
// Program selection, binding and render states of a normal pass: the record of the state key, else
// record 0, or fresh objects when the states follow every application. Returns what ApplyPass does.
const uint32_t* SetShaders(PassState& state, uint32_t stateKey, const ShaderPropertySheet* local,
                           ShaderPassContext& context, Shader* shader, Pass& pass, ShaderSubProgram** outPrograms);
} // namespace GraphicsHelper

// Destroys and frees a parsed form (label Shader); null does nothing.
void DestroyParsedShader(ParsedShader* parsed);

// Shader support problems reach the console as two outputs: "WARNING: Shader " (or "ERROR: Shader ")
// and then the formatted line.
void PrintShaderSupportMessage(bool error, const char* format, ...) __attribute__((format(printf, 2, 3)));
