#pragma once
// The LOD group registry: one flat record per LOD group, precomputed when the group changes, from
// which every rendering camera gets one mask byte (the levels to draw) and one fade per group. Each
// camera keeps its previous result so that animated cross-fades advance over frame time.
//
// One global registry serves the LOD group components; other systems (terrain trees) make their own
// instances. Each instance has a LOD set number, which scene nodes carry in their LOD set field and
// by which a camera's results are indexed.
//
// Main thread only. A camera's LOD data points into its state: anything that adds or removes records
// or camera states invalidates it.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/LODDataSet.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;

enum
{
    // A record has room for this many levels; groups with more use their first ones.
    kMaximumLODLevels = 8,
    // Record indices travel in 16-bit scene node fields.
    kMaximumLODGroupRecords = 65536,
};

enum LODFadeMode : int32_t
{
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    kLODFadePercentage = 2,
};

// Fade codes are words read as a float or by their bit pattern.
enum : uint32_t
{
    kLODFadeCodePercentage = 0x80000000u,
    kLODFadeCodeAnimated = 0x80000001u,
    kLODFadeCodeAnimatedBoth = 0x80000003u,
};

struct LODLevelSettings
{
    float screenRelativeHeight;
    float fadeTransitionWidth;
};

// What a record is built from.
struct LODGroupLevels
{
    // The group's own level count; only the first kMaximumLODLevels are in `levels`.
    uint32_t levelCount;
    LODLevelSettings levels[kMaximumLODLevels];
    int32_t fadeMode;
    bool animateCrossFading;
    // The last level (of the first eight) is exactly one billboard renderer.
    bool billboardTail;
    // The object warnings about the group name.
    int32_t contextInstanceID;
};

// How a record reaches the group that owns it: the LOD group component, and terrain tree prototypes.
class LODGroupRecordOwner
{
public:
    virtual void GetLODGroupLevels(LODGroupLevels& levels) const = 0;
    // The registry moved the group's record to another index.
    virtual void SetLODGroupIndex(int32_t index) = 0;

protected:
    ~LODGroupRecordOwner() = default;
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    float worldSize;
    // At or beyond it the group shows no level.
    float cullThreshold;
    uint32_t levelCount;
    // Entries at or beyond the level count are stale and never read.
    float thresholds[kMaximumLODLevels];
    uint32_t fadeCodes[kMaximumLODLevels];
    LODGroupRecordOwner* group;
    // 0 = not forced; otherwise the mask reported whatever the distance.
    uint32_t forcedMask;
};

// The camera's LOD inputs.
struct LODParameters
{
    bool isOrthographic;
    Vector3f cameraPosition;
    // Vertical, degrees.
    float fieldOfView;
    // Half the view height in world units.
    float orthoSize;
};

struct CameraLODState
{
    Object* camera;
    // Seconds of the registry's clock; 0 at creation.
    double lastEvaluationTime;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

typedef double (*LODClockFunction)();

class LODGroupRegistry
{
public:
    explicit LODGroupRegistry(MemoryLabel label);
    ~LODGroupRegistry();
    LODGroupRegistry(const LODGroupRegistry&) = delete;
    LODGroupRegistry& operator=(const LODGroupRegistry&) = delete;

    // The new record's index; 0 (no record) when the registry already holds the most groups a scene
    // node can name.
    uint32_t AddGroup(LODGroupRecordOwner* group, const Vector3f& worldReferencePoint, float worldSize);
    // Rewrites a record; the level count it holds.
    uint32_t UpdateGroup(uint32_t index, LODGroupRecordOwner* group, const Vector3f& worldReferencePoint,
                         float worldSize);
    // The last record takes the removed one's place (its group is told).
    void RemoveGroup(uint32_t index);
    void SetGroupReferencePoint(uint32_t index, const Vector3f& point) { m_Records[index].worldReferencePoint = point; }
    void SetForcedLODMask(uint32_t index, uint32_t mask) { m_Records[index].forcedMask = mask; }
    void ClearForcedLODs();
    void Reserve(uint32_t count);
    // Back to the reserved record alone.
    void Clear();

    // Creates the camera's state on first use; evaluates at most once per millisecond.
    LODDataSet GetCameraLODData(const LODParameters& parameters, Object* camera, float deltaTime);
    void RemoveStaleCameraStates();
    void RemoveCamera(Object* camera);
    void CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks, float* fades) const;

    int32_t GetSetIndex() const { return m_SetIndex; }
    uint32_t GetRecordCount() const { return static_cast<uint32_t>(m_Records.size()); }
    const LODGroupRecord& GetRecord(uint32_t index) const { return m_Records[index]; }
    uint32_t GetCameraStateCount() const { return static_cast<uint32_t>(m_CameraStates.size()); }
    const CameraLODState& GetCameraState(uint32_t index) const { return *m_CameraStates[index]; }

    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }
    // Null restores the player clock. Tests that must control time install their own.
    void SetClock(LODClockFunction clock);

    // Written by the quality settings when a level is applied. Divides the camera's height scale (a
    // bias of 2 keeps each level twice as far).
    float m_LODBias;
    // The first level considered; levels below it are never drawn.
    int32_t m_MaximumLODLevel;

private:
    void FreeCameraStateAt(size_t index);

    int32_t m_SetIndex;
    dynamic_array<LODGroupRecord> m_Records;
    float m_CrossFadeAnimationDuration;
    dynamic_array<CameraLODState*> m_CameraStates;
    MemoryLabel m_Label;
    LODClockFunction m_Clock;
};

// One record's selection; mask and fade hold the camera's previous values on entry.
void SelectLOD(const LODGroupRecord& record, uint32_t startLevel, uint32_t startBit, float measure, float fadeStep,
               uint8_t& mask, float& fade);
// Whether an animated cross-fade handled the record.
bool StepAnimatedCrossFade(uint32_t code, uint32_t bit, float fadeStep, uint8_t& mask, float& fade);
// The fade towards the less detailed level alone.
bool StepAnimatedFadeOut(uint32_t bit, float fadeStep, uint8_t& mask, float& fade);
// The fade value a renderer hands its shaders.
float CalculateLODFade(uint32_t rendererMask, uint8_t groupMask, float groupFade);

// Null before the runtime initialisation makes the registry and after its cleanup.
LODGroupRegistry* GetLODGroupRegistry();
// Makes the global registry (label Renderer) unless it exists; its set number is the first one.
void CreateLODGroupRegistry();
void DestroyLODGroupRegistry();
// The registries a camera evaluates, indexed by LOD set number; unused entries are null. Unless
// ownOnly, the module collector (the terrain's trees) adds its registries for the camera.
void CollectLODGroupRegistries(Object* camera, dynamic_array<LODGroupRegistry*>& registries, bool ownOnly);
// Installed by the module that owns registries of its own; it stores each at its set number,
// below count. Null removes it.
typedef void (*ModuleLODRegistryCollector)(Object& camera, LODGroupRegistry** registries, size_t count);
void SetModuleLODRegistryCollector(ModuleLODRegistryCollector collector);
// Set numbers come from one allocator; the first registry made gets 0.
uint32_t GetLODSetNumberEntryCount();
