#pragma once
// The project's real-time radiosity kit. The GI runtime (Runtime/GI) hands it precomputed systems
// and probe sets, lights, an environment cube and output textures; one update pass lights every
// sample point, runs one Jacobi bounce over the clusters, writes each system's irradiance (RGBM) and
// dominant direction into the host's texture memory, and writes each probe's L2 harmonics in the
// engine's coefficient form (the irradiance convolution over pi, times each band's basis constant). The host
// calls the update manager from one thread; the manager's worker runs either on an engine `Thread`
// or inline on the caller, and spreads a pass over the host's thread group. Every kit object is
// allocated through the installed `AnsiAllocator`.

#include <cstddef>
#include <cstdint>
#include <new>

class Thread;
class Semaphore;
class Mutex;

namespace GIKit
{
// ---- Basics ----

struct GeoGuid
{
    uint64_t a;
    uint64_t b;

    bool operator==(const GeoGuid& o) const { return a == o.a && b == o.b; }
    bool operator!=(const GeoGuid& o) const { return !(*this == o); }
    bool operator<(const GeoGuid& o) const { return a != o.a ? a < o.a : b < o.b; }
};

// Everything the host hands the kit, and everything the kit hands back, is released through this.
class IGeoReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() {}
};

// The kit's memory interface. The default implementation serves the engine's memory manager under
// one label; the counter reads the blocks still live, so 0 means everything was released.
class AnsiAllocator
{
public:
    explicit AnsiAllocator(int memoryLabel);
    virtual ~AnsiAllocator();
    virtual void* AllocateAligned(size_t size, size_t alignment, const char* file, int line, const char* description);
    virtual void FreeAligned(void* p, const char* file, int line, const char* description);
    int64_t GetLiveAllocationCount() const;

private:
    int m_Label;
    int64_t m_Live;
};

// Installed by the host before the update manager exists and removed after it is gone.
void SetAllocator(AnsiAllocator* allocator);
AnsiAllocator* GetAllocator();
// Through the installed allocator; null when none is installed or it refuses.
void* GeoAlignedMalloc(size_t size, size_t alignment, const char* file, int line, const char* description);
void GeoAlignedFree(void* p, const char* file, int line, const char* description);

// The kit's log. Its messages reach the installed handler (stderr when none is installed).
enum LogLevel
{
    kLogInfo = 1,
    kLogWarning = 2,
    kLogError = 4,
};
typedef void (*LogHandler)(int level, const char* message);
void SetLogHandler(LogHandler handler);
void GeoLog(int level, const char* message);

// The kit's stream interface, implemented by the host over its files.
class IGeoStream
{
public:
    virtual ~IGeoStream() {}
    // Both answer the number of whole elements transferred.
    virtual size_t Write(const void* source, size_t elementSize, size_t elementCount) = 0;
    virtual size_t Read(void* destination, size_t elementSize, size_t elementCount) = 0;
    // Reads `size` bytes whole; the default goes through Read.
    virtual bool ReadAll(void* destination, size_t size) { return Read(destination, 1, size) == size; }
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
    // Bytes the stream can still deliver, so that a stored count is checked before it is allocated
    // for; UINT64_MAX when the stream cannot tell.
    virtual uint64_t GetRemainingBytes() const { return UINT64_MAX; }
};

// ---- Stored structures ----

// Magic and versions of the common prefix of the four kit-structure files.
constexpr uint32_t kDataMagic = 0xAD105174u;
constexpr uint32_t kMaterialDataVersion = 12;
constexpr uint32_t kInputWorkspaceVersion = 16;
constexpr uint32_t kRadSystemCoreVersion = 37;
constexpr uint32_t kRadProbeSetCoreVersion = 30;

// A block of a stored structure: its data (owned by the structure, allocated through the kit's
// allocator with the required alignment), its length in bytes, its type and a second word.
struct DataBlock
{
    void* m_Data;
    int32_t m_Length;
    uint16_t m_Type;
    uint16_t m_Extra;

    static constexpr size_t GetRequiredAlignment() { return 16; }
};

// The order a structure was stored in: native leaves it unchanged.
enum ByteOrder
{
    kByteOrderNative = 0,
    kByteOrderSwapped = 1,
};

// The fixed part of each structure is its first member and is copied byte for byte from the file.
struct InputWorkspace
{
    uint8_t m_Guid[16];
    DataBlock m_Blocks[4];
};

struct ClusterAlbedoWorkspaceMaterialData
{
    uint8_t m_Guid[16];
    DataBlock m_Blocks[2];
};

struct RadSystemCore
{
    uint8_t m_Fixed[48];
    DataBlock m_Blocks[3];
    RadSystemCore();
};

struct RadProbeSetCore
{
    uint8_t m_Fixed[128];
    DataBlock m_Blocks[5];
    RadProbeSetCore();
};

constexpr size_t kInputWorkspaceFixedSize = sizeof(InputWorkspace::m_Guid);
constexpr size_t kMaterialDataFixedSize = sizeof(ClusterAlbedoWorkspaceMaterialData::m_Guid);
constexpr size_t kRadSystemCoreFixedSize = sizeof(RadSystemCore::m_Fixed);
constexpr size_t kRadProbeSetCoreFixedSize = sizeof(RadProbeSetCore::m_Fixed);

GeoGuid GetGuid(const InputWorkspace& s);
GeoGuid GetGuid(const RadSystemCore& s);
GeoGuid GetGuid(const RadProbeSetCore& s);

// One conversion per stored structure and one for its fixed part; stored-native order leaves the
// structure unchanged, the swapped order reverses every multi-byte field of the fixed part and of
// the blocks' records.
void ConvertEndian(ByteOrder order, InputWorkspace& s);
void ConvertEndian(ByteOrder order, ClusterAlbedoWorkspaceMaterialData& s);
void ConvertEndian(ByteOrder order, RadSystemCore& s);
void ConvertEndian(ByteOrder order, RadProbeSetCore& s);
void ConvertEndianFixedPart(ByteOrder order, RadSystemCore& s);
void ConvertEndianFixedPart(ByteOrder order, RadProbeSetCore& s);
// The visibility block is kept without its length, so this conversion, which sees it, marks a block
// whose header disagrees with its length for the allocation to refuse; false for a block too short
// to hold its header, which must not be kept.
bool ConvertEndianVisibilityData(ByteOrder order, void* data, size_t length);

// Free the structure and every block it holds, through the kit's allocator (null is ignored).
void ReleaseInputWorkspace(InputWorkspace* s);
void ReleaseMaterialData(ClusterAlbedoWorkspaceMaterialData* s);
void ReleaseRadSystemCore(RadSystemCore* s);
void ReleaseRadProbeSetCore(RadProbeSetCore* s);
void ReleaseVisibilityData(void* data);

// The half-size albedo image of a system; false for a workspace whose header block is unusable.
bool GetTextureSize(const InputWorkspace* workspace, int32_t* width, int32_t* height);
// The system's output size, each side shifted right by `shift`; false for an unusable core (one
// whose texel block does not hold a record per output texel among them), after a logged
// "GetTextureSize" error, with both sizes set to -1.
bool GetTextureSize(const RadSystemCore* core, int shift, int32_t* width, int32_t* height);
int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
// Point `index` of the workspace; false when out of range.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, float position[3], float normal[3]);

// A texture of four bytes per texel in the kit's own serialized form (width, height as 32-bit
// integers, then the texels row by row). The system data carries one per-texel precomputed direction
// (xyz mapped to 0..255) that stands in for the dominant direction where no light arrives.
class GeoRGBXTexture : public IGeoReleasable
{
public:
    static GeoRGBXTexture* Create();
    void Release() override;
    // False (and the texture empty) when the stream ends early or the size does not fit it.
    bool Load(IGeoStream& stream, int version);
    bool Save(IGeoStream& stream) const;
    bool Resize(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    uint8_t* GetTexels() { return m_Texels; }
    const uint8_t* GetTexels() const { return m_Texels; }

private:
    GeoRGBXTexture() : m_Width(0), m_Height(0), m_Texels(nullptr) {}
    ~GeoRGBXTexture() override;
    int32_t m_Width;
    int32_t m_Height;
    uint8_t* m_Texels;
};

// ---- Output textures (implemented by the host) ----

// The player's colour spaces.
constexpr int kColorSpaceGamma = 0;
constexpr int kColorSpaceLinear = 1;

class IGpuTextureUpdater : public IGeoReleasable
{
public:
    virtual void* GetTexelData(int index) = 0;
    virtual int GetRowPitch() const = 0;
    virtual int GetSlicePitch() const = 0;
    virtual int GetDepth() const = 0;
    // Called after a system's output was written.
    virtual void OnOutputWritten() = 0;
    virtual void OnBeginWrite() = 0;
    virtual void OnEndWrite() = 0;
    virtual void OnDeviceLost() = 0;
    virtual bool IsFormat(int formatCode) const = 0;
    // The rectangle the texel address covers.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The player's colour space (0 gamma, 1 linear): irradiance is encoded for that space's decode.
    virtual int GetColorSpace() const { return kColorSpaceLinear; }
};

class IGpuTexture : public IGeoReleasable
{
public:
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// Four bytes per texel: RGBM irradiance, or the dominant direction. Linear irradiance decodes as
// rgb * 5 * a; in gamma colour space the texel holds gamma values and decodes as rgb * 5 * a^(1/2.2),
// the engine's real-time lightmap decode values of each space.
constexpr int kOutputFormatRGBA8 = 3;
constexpr float kRGBMRange = 5.0f;

// ---- Buffers the host fills ----

// Per cluster linear RGB albedo, or emission, averaged over the cluster's points.
class ClusterBuffer : public IGeoReleasable
{
public:
    static ClusterBuffer* Create(const InputWorkspace* workspace);
    void Release() override;
    int32_t GetClusterCount() const { return m_ClusterCount; }
    const float* GetValues() const { return m_Values; }
    float* GetValues() { return m_Values; }

private:
    ClusterBuffer() : m_ClusterCount(0), m_Values(nullptr) {}
    ~ClusterBuffer() override {}
    int32_t m_ClusterCount;
    float* m_Values;
};

// Albedo from an RGBA8 image of the workspace's texture size (sRGB-free: values / 255).
bool InitialiseAlbedoBufferFromTexture(const InputWorkspace* workspace, const uint8_t* rgba, int32_t width,
                                       int32_t height, ClusterBuffer* albedo);
// Emission from a float RGBA image of the workspace's texture size.
bool InitialiseEmissiveBufferFromTexture(const InputWorkspace* workspace, const float* rgba, int32_t width,
                                         int32_t height, ClusterBuffer* emission);

// Per-renderer emissive overrides over the material data: the workspace holds one colour per
// distinct instance hash and adds it to the emission of that instance's points.
class DynamicMaterialWorkspace : public IGeoReleasable
{
public:
    void Release() override;
    int32_t GetInstanceCount() const { return m_InstanceCount; }

private:
    friend DynamicMaterialWorkspace* InitialiseMaterialEmissiveAsDynamic(const ClusterAlbedoWorkspaceMaterialData*,
                                                                         const InputWorkspace*, void*, size_t);
    friend bool SetMaterialEmissiveColour(DynamicMaterialWorkspace*, uint64_t, const float[3]);
    friend bool AddMaterialEmissionToBuffer(const DynamicMaterialWorkspace*, ClusterBuffer*);
    DynamicMaterialWorkspace() {}
    ~DynamicMaterialWorkspace() override {}
    const ClusterAlbedoWorkspaceMaterialData* m_Material;
    const InputWorkspace* m_Workspace;
    int32_t m_InstanceCount;
    const uint64_t* m_Instances;
    float* m_Colours;
};

// Bytes the host provides for InitialiseMaterialEmissiveAsDynamic; 0 for unusable material data.
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material);
// Builds the override workspace in the host's memory (which must outlive it); null when the
// material data does not match the workspace or the memory is too small.
DynamicMaterialWorkspace* InitialiseMaterialEmissiveAsDynamic(const ClusterAlbedoWorkspaceMaterialData* material,
                                                              const InputWorkspace* workspace, void* memory,
                                                              size_t memorySize);
// False when the instance is not in the material data.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, uint64_t instanceHash, const float colour[3]);
// Adds every override to the emission of the points it covers (area-weighted per cluster).
bool AddMaterialEmissionToBuffer(const DynamicMaterialWorkspace* workspace, ClusterBuffer* emission);

// ---- Lights ----

enum LightType
{
    kLightDirectional = 0,
    kLightSpot = 1,
    kLightPoint = 2,
};

struct LightRecord
{
    GeoGuid m_Guid;
    int32_t m_Type;
    float m_Colour[3];
    float m_Position[3];
    // Unit vector the light travels along (from the light into the scene).
    float m_Direction[3];
    float m_Range;
    // Cosines of the spot cone's outer and inner half angles.
    float m_SpotCosOuter;
    float m_SpotCosInner;
};

// Point and spot attenuation, sampled at (distance / range)^2 over [0, 1]; the host fills it.
constexpr int kFalloffTableSize = 64;

// The host's attenuation curve as the lights carry it: two reserved words, then 14 samples. Sample
// n (1 to 14) is the attenuation at x = (distance / range)^2 = sqrt((14 - n) / (14 (n + 1))), so the
// samples run from x = 0.68 in to the light itself; beyond the first the curve falls to 0 at x = 1.
constexpr int kLightFalloffSampleCount = 14;
struct LightFalloffTable
{
    int32_t m_Reserved[2];
    float m_Samples[kLightFalloffSampleCount];
};
// x of sample index i (0 to 13).
float LightFalloffSamplePosition(int index);
// The kit's own curve, (1 - x) / (1 + 25 x), at every sample.
void InitialiseLightFalloffTable(LightFalloffTable& table);
// The solver's table from the samples: linear between neighbouring samples in x, and from the
// first sample down to 0 at x = 1.
void ExpandLightFalloffTable(const LightFalloffTable& table, float out[kFalloffTableSize]);

// The index 0..63 of the occlusion direction nearest a unit direction: 8 bands of cos(theta) times
// 8 sectors of azimuth.
int OcclusionDirectionIndex(float x, float y, float z);
void OcclusionDirection(int index, float direction[3]);

// The real L2 basis the probe output is projected on: Y0 .. Y8 of a unit direction.
void EvaluateSHBasis(const float direction[3], float basis[9]);

// ---- Systems and probe sets ----

class CpuSystem;
class SystemSolutionSpace;

// One solved system: its precomputed data, buffers, solution space and the state of its bounce.
// The host subclasses it; the kit creates it through the update manager's system factory.
class CpuSystem : public IGeoReleasable
{
public:
    CpuSystem();
    void Release() override;
    // Binds the system to its data; the data stay the host's and must outlive the system.
    bool Initialise(const InputWorkspace* workspace, const void* visibility, int flags);

    GeoGuid GetGuid() const { return m_Guid; }
    const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }
    void SetRadSystemCore(const RadSystemCore* core) { m_Core = core; }
    const RadSystemCore* GetRadSystemCore() const { return m_Core; }
    void SetSolutionSpace(SystemSolutionSpace* space) { m_Solution = space; }
    SystemSolutionSpace* GetSolutionSpace() const { return m_Solution; }
    void SetAlbedoBuffer(const ClusterBuffer* albedo) { m_Albedo = albedo; }
    const ClusterBuffer* GetAlbedoBuffer() const { return m_Albedo; }
    const ClusterBuffer* GetEmissiveBuffer() const { return m_Emission; }
    void SetEmissiveBuffer(const ClusterBuffer* emission) { m_Emission = emission; }
    void SetEnvironmentGuid(GeoGuid guid) { m_EnvironmentGuid = guid; }
    GeoGuid GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    // The per-texel precomputed direction written where no light arrives (output size, or ignored).
    void SetDirectionTexture(const GeoRGBXTexture* texture) { m_DirectionTexture = texture; }
    // The environment GUID as the host's four-word commands carry it.
    void SetEnvironmentGuidWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
    {
        m_EnvironmentGuid = GeoGuid{uint64_t(w0) | uint64_t(w1) << 32, uint64_t(w2) | uint64_t(w3) << 32};
    }
    // New input data from the host's six-word command; a null keeps what the system holds. A new
    // workspace or visibility re-binds the system as Initialise does, but only to data of the same
    // clusters, since the core and solution space were made for them; buffers whose cluster count is
    // not the system's refuse the whole call. With resolve the next pass writes the system's output
    // even when its lighting did not change. False when refused.
    bool SetInputBuffers(const InputWorkspace* workspace, const void* visibility, const ClusterBuffer* albedo,
                         const ClusterBuffer* emission, const GeoRGBXTexture* directionTexture, bool resolve);

    // Passes left that write the output even when nothing changed.
    int32_t m_ForcedUpdateCount;
    // True once a pass has solved the system and no input change or forced pass waits for the next
    // one. Read on the host's thread while the worker is idle.
    bool IsOutputReady() const;
    // On the worker, once a pass has written the system's output into its solution space's textures
    // (after their updaters heard of it); the host marks what it must upload.
    virtual void OnOutputWritten() {}

    // Solver state, one entry per cluster (RGB): the irradiance from lights and sky, the exitance
    // of the last pass and of the pass before it, and the dominant light direction.
    int32_t GetClusterCount() const { return m_ClusterCount; }
    const float* GetClusterExitance() const { return m_Exitance; }
    const float* GetClusterIrradiance() const { return m_Irradiance; }
    // The lit colour of one input point in the last pass; false when out of range.
    bool GetLitPoint(int32_t index, float colour[3]) const;

protected:
    ~CpuSystem() override;

private:
    friend class BaseUpdateManager;
    friend struct SolverAccess;
    const InputWorkspace* m_Workspace;
    const uint8_t* m_Visibility;
    const RadSystemCore* m_Core;
    SystemSolutionSpace* m_Solution;
    const ClusterBuffer* m_Albedo;
    const ClusterBuffer* m_Emission;
    GeoGuid m_Guid;
    GeoGuid m_EnvironmentGuid;
    int32_t m_PointCount;
    int32_t m_ClusterCount;
    float* m_PointLight;
    float* m_Irradiance;
    float* m_Bounced;
    float* m_Exitance;
    float* m_PreviousExitance;
    float* m_Direction;
    float* m_DirectionWeight;
    int32_t* m_ClusterOffsets;
    int32_t* m_ClusterPoints;
    float* m_ClusterArea;
    const GeoRGBXTexture* m_DirectionTexture;
    bool m_Changed;
    bool m_Solved;
};

// Where a system's outputs go: the irradiance texture (required) and the directionality texture.
class SystemSolutionSpace : public IGeoReleasable
{
public:
    void Release() override;
    const RadSystemCore* GetCore() const { return m_Core; }
    IGpuTexture* GetTexture(int index) const { return index >= 0 && index < 2 ? m_Textures[index] : nullptr; }

private:
    friend class BaseUpdateManager;
    SystemSolutionSpace() {}
    ~SystemSolutionSpace() override {}
    const RadSystemCore* m_Core;
    IGpuTexture* m_Textures[2];
    int32_t m_Flags;
};

class RadProbeSet : public IGeoReleasable
{
public:
    void Release() override;
    GeoGuid GetGuid() const { return m_Guid; }
    int32_t GetProbeCount() const { return m_ProbeCount; }
    void SetEnvironmentGuid(GeoGuid guid) { m_EnvironmentGuid = guid; }
    void SetEnvironmentGuidWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
    {
        m_EnvironmentGuid = GeoGuid{uint64_t(w0) | uint64_t(w1) << 32, uint64_t(w2) | uint64_t(w3) << 32};
    }
    GeoGuid GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    // True when a pass changed the output since the last question.
    bool HasOutputChanged();

private:
    friend class BaseUpdateManager;
    friend struct SolverAccess;
    RadProbeSet() {}
    ~RadProbeSet() override {}
    const RadProbeSetCore* m_Core;
    GeoGuid m_Guid;
    GeoGuid m_SystemGuid;
    GeoGuid m_EnvironmentGuid;
    int32_t m_ProbeCount;
    float* m_Output;
    bool m_Changed;
};

// ---- Threads ----

// A work item's optional stop request.
class ICancellation
{
public:
    virtual ~ICancellation() {}
    virtual bool IsCancelled() const = 0;
};

// One entry per thread of the group: the kit's work item, an optional cancellation and a second
// argument. The host calls ExecuteTask(m_WorkItem, m_Argument) while it answers true and no
// cancellation is asked.
struct ThreadGroupTask
{
    void* m_WorkItem;
    ICancellation* m_Cancellation;
    void* m_Argument;
};

bool ExecuteTask(void* workItem, void* argument);

class IThreadGroup : public IGeoReleasable
{
public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int GetThreadCount() const = 0;
    // Runs tasks[i] on thread i and returns when every thread has finished.
    virtual void Run(const ThreadGroupTask* tasks) = 0;
};

// ---- Update manager ----

class UpdateManagerWorker;
class BaseUpdateManager;

class Command
{
public:
    virtual ~Command() {}
    virtual void Execute(UpdateManagerWorker* worker) = 0;
    // Bytes the ring reserves, and the copy it makes there: the command is copied whole.
    virtual size_t GetSize() const = 0;
    virtual Command* CopyInto(void* memory) const = 0;
};

// The size and copy of a command class T that derives from it.
template<class T>
class CopyableCommand : public Command
{
public:
    size_t GetSize() const override { return sizeof(T); }
    Command* CopyInto(void* memory) const override { return new (memory) T(static_cast<const T&>(*this)); }
};

// Signals its semaphore once every command queued before it has run.
class FlushCommand : public CopyableCommand<FlushCommand>
{
public:
    explicit FlushCommand(Semaphore* done) : m_Done(done) {}
    void Execute(UpdateManagerWorker* worker) override;

private:
    Semaphore* m_Done;
};

// Nine words, kept as given.
struct UpdateManagerWorkerProperties
{
    // Scale of the previous pass's exitance in the bounce.
    float m_BounceScale;
    // Scale of the sky's light.
    float m_EnvironmentScale;
    // Scale of every light's colour.
    float m_DirectScale;
    int32_t m_UpdateProbes;
    int32_t m_UpdateDirectionality;
    int32_t m_Reserved[4];
};
static_assert(sizeof(UpdateManagerWorkerProperties) == 9 * 4, "worker properties are nine 32-bit words");

struct UpdateManagerProperties
{
    // Null runs the solving work inline on the worker.
    IThreadGroup* m_ThreadGroup;
    bool m_ThreadedWorker;
    uint32_t m_CommandRingSize;
    UpdateManagerWorkerProperties m_WorkerProperties;

    UpdateManagerProperties();
};

class CommandRing;

// Runs the commands and the passes; owns the command ring.
class UpdateManagerWorker
{
public:
    bool IsThreaded() const { return m_Threaded; }
    // A posted command is copied whole into the ring, committed and the worker signalled; inline it
    // runs at once.
    void PostCommand(const Command& command);
    BaseUpdateManager* GetManager() const { return m_Manager; }
    // The sorted GUID tables the commands search; null when the GUID is not there.
    CpuSystem* FindSystem(GeoGuid guid) const;
    RadProbeSet* FindProbeSet(GeoGuid guid) const;

private:
    friend class BaseUpdateManager;
    UpdateManagerWorker() {}
    static void* ThreadMain(void* self);
    void RunQueued();
    BaseUpdateManager* m_Manager;
    bool m_Threaded;
    Thread* m_Thread;
    Semaphore* m_Wake;
    CommandRing* m_Ring;
};

class IUpdateManager
{
public:
    virtual void Release() = 0;
    virtual ~IUpdateManager() {}
    // Drops every queued command and every recorded light, system and probe set.
    virtual void ResetQueuedAndRecordedWork() = 0;
    // One pass; queued when the worker runs threaded.
    virtual void Update() = 0;
    // Returns after every command queued before it has run.
    virtual void FlushCommands() = 0;
    // Once, before release.
    virtual void ShutdownWorker() = 0;
    // True while a queued pass has not finished.
    virtual bool IsBusy() const = 0;
    virtual bool IsSystemRegistered(GeoGuid guid) const = 0;
    // Null for a null irradiance texture, a core whose blocks do not check, or a rectangle that
    // does not fit its texture.
    virtual SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures,
                                                             int flags) = 0;
    // Null when the workspace or the visibility do not check.
    virtual CpuSystem* AllocateSystem(const InputWorkspace* workspace, const void* visibility, int flags) = 0;
    // The output receives probeCount * 3 * coefficients floats, red first.
    virtual RadProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int flags, int32_t probeCount,
                                          int32_t coefficients, float* output) = 0;
    virtual void SetWorkerProperties(const UpdateManagerWorkerProperties& properties) = 0;
    virtual bool AddSystem(CpuSystem* system) = 0;
    virtual bool AddProbeSet(RadProbeSet* probeSet) = 0;
    virtual bool AddLight(const LightRecord& light) = 0;
    virtual void RemoveSystem(GeoGuid guid) = 0;
    virtual void RemoveProbeSet(GeoGuid guid) = 0;
    virtual void RemoveLight(GeoGuid guid) = 0;
    virtual void ClearEnvironment() = 0;
    virtual void ReleaseSystemSolutionSpaces(SystemSolutionSpace* const* spaces, int count) = 0;
    // Six faces of faceSize^2 float RGBA texels (+x, -x, +y, -y, +z, -z), copied.
    virtual bool SetEnvironmentCubeMap(GeoGuid guid, int32_t faceSize, const float* texels) = 0;
    virtual void EnvironmentChanged() = 0;
    // Marks every system (-1) or the given count of passes for output.
    virtual void Refresh(int passes) = 0;
};

struct SolverState;

class BaseUpdateManager : public IUpdateManager
{
public:
    void Release() override;
    ~BaseUpdateManager() override;
    void ResetQueuedAndRecordedWork() override;
    void Update() override;
    void FlushCommands() override;
    void ShutdownWorker() override;
    bool IsBusy() const override;
    bool IsSystemRegistered(GeoGuid guid) const override;
    SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures,
                                                     int flags) override;
    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const void* visibility, int flags) override;
    RadProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int flags, int32_t probeCount, int32_t coefficients,
                                  float* output) override;
    void SetWorkerProperties(const UpdateManagerWorkerProperties& properties) override;
    bool AddSystem(CpuSystem* system) override;
    bool AddProbeSet(RadProbeSet* probeSet) override;
    bool AddLight(const LightRecord& light) override;
    void RemoveSystem(GeoGuid guid) override;
    void RemoveProbeSet(GeoGuid guid) override;
    void RemoveLight(GeoGuid guid) override;
    void ClearEnvironment() override;
    void ReleaseSystemSolutionSpaces(SystemSolutionSpace* const* spaces, int count) override;
    bool SetEnvironmentCubeMap(GeoGuid guid, int32_t faceSize, const float* texels) override;
    void EnvironmentChanged() override;
    void Refresh(int passes) override;

    UpdateManagerWorker* GetWorker() { return &m_Worker; }
    // False when construction could not get its state, or the threaded worker asked for did not
    // start: such a manager is only released.
    bool IsUsable() const;
    // The point and spot attenuation table (kFalloffTableSize values); the host fills it before the
    // lights that use it are added.
    float* GetLightFalloffTable();
    // Passes the worker has run.
    uint64_t GetPassCount() const;
    // The recorded light of the GUID, as the worker last added it; false when there is none. Flush
    // first to see what queued commands add.
    bool FindLight(GeoGuid guid, LightRecord& out) const;

    // Work the commands carry out on the worker; public so that the host's commands can call them.
    void DoPass();
    void DoAddSystem(CpuSystem* system);
    void DoAddProbeSet(RadProbeSet* probeSet);
    void DoAddLight(const LightRecord& light);
    void DoRemoveSystem(GeoGuid guid);
    void DoRemoveProbeSet(GeoGuid guid);
    void DoRemoveLight(GeoGuid guid);
    void DoSetEnvironment(GeoGuid guid, int32_t faceSize, const float* texels);
    void DoClearEnvironment();
    // The host's curve becomes the table every point and spot light is attenuated through.
    void DoSetLightFalloff(const LightFalloffTable& table);
    void DoSetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    void DoRefresh(int passes);

protected:
    explicit BaseUpdateManager(const UpdateManagerProperties& properties);
    // Makes the system object AllocateSystem binds; the host returns its own subclass.
    virtual CpuSystem* CreateSystem();

private:
    friend class UpdateManagerWorker;
    UpdateManagerProperties m_Properties;
    UpdateManagerWorker m_Worker;
    SolverState* m_State;
    bool m_WorkerShutDown;
};

class CpuUpdateManager : public BaseUpdateManager
{
protected:
    explicit CpuUpdateManager(const UpdateManagerProperties& properties) : BaseUpdateManager(properties) {}
};

// The manager whose worker runs on an engine thread when the properties ask for one. `second` is
// reserved and must be null.
class MultithreadCpuUpdateManager : public CpuUpdateManager
{
public:
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void* second);
    // Allocated through the kit's allocator; null when that fails.
    static MultithreadCpuUpdateManager* Create(const UpdateManagerProperties& properties);
};
} // namespace GIKit
