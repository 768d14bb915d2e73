#pragma once
// The module interface registry: one process-wide pointer per optional module's interface object.
// A module stores its interface when it starts and null when it shuts down; every user asks the
// getter each time and treats null as an absent module, skipping the call. No lock and no counting:
// pointers are set and cleared on the main thread at start-up and shutdown and read from any thread
// in between.
//
// The interface classes belong to their modules; the ones the player shell calls are declared here
// with the operations it calls, the others only by name.

#include <cstdint>

class Physics2DInterface;
class ClothInterface;
class GUIInterface;
class ZNetTransportInterface;
class OcclusionInterface;
class GIInterface;
class ParticleRenderInterface;
class AnimationBindingInterface;
class PhysicsRuntimeInterface;
class VRDeviceInterface;
class PhysicsQueryInterface;
class TerrainInterface;
class TerrainPhysicsInterface;
class FontImpl;
struct CachedTextMesh;
struct ColorRGBA32;
struct Rectf;
struct Vector2f;

// The particle module's interface: the one operation the rendering libraries reach it through.
class ParticleRenderInterface
{
public:
    // Waits for the particle update jobs (and, with the flag, the geometry jobs) and runs their
    // main-thread finish.
    virtual void SyncJobs(bool waitForGeometry) = 0;

protected:
    ~ParticleRenderInterface() = default;
};

class MonoBehaviour;
class AudioClip;
class MovieTexture;
// A script's download (Runtime/Web/WWW.h).
class WWW;
// What a clip made from a download reads its bytes through (Runtime/Web/AudioStreamSource.h).
class AudioStreamSource;
// The signal-processing unit the audio module runs a script's audio filter in.
class AudioFilterDSP;
// The audio module's custom filter of one script behaviour (OnAudioFilterRead).
class AudioCustomFilter;

// A sound driver's identity (16 bytes), as the sound kit's driver queries report it.
namespace SoundKit
{
struct GUID;
}

// The audio module's 22 operations, in this order: the listener and application pauses, the
// fixed-step and frame updates; the video textures' stop (at quit), frame update, pause (at scene
// replacement) and two reserved passes; movies and clips that play from downloads; the supported
// file extensions; script behaviours' custom filters and their units; the after-load of the audio
// settings, the output driver, the preferred recording device, the driver count and whether audio
// is off. The shell, scene loading, the script behaviours, the download bindings, the system
// information and the VR layer call it; a module that lacks a feature keeps the default, which
// answers the neutral result. Main thread. It is made and freed by the module without running a
// destructor.
class AudioInterface
{
public:
    // The listener-wide pause of all sound.
    virtual void SetPause(bool paused) { (void)paused; }
    // The pause that follows the player's own pause state.
    virtual void SetApplicationPause(bool paused) { (void)paused; }
    virtual void FixedUpdate() {}
    // The audio manager's frame update, then the sound manager's.
    virtual void Update() {}
    // Every video texture stopped and its device texture dropped and restored; the quit sequence.
    virtual void StopVideoTextures() {}
    // The video textures' per-frame work; the player loop runs it while rendering.
    virtual void UpdateVideoTextures() {}
    // Every video texture paused; scene loading, before the replaced scenes' objects go.
    virtual void PauseVideoTextures() {}
    // Reserved passes over every video texture; no texture does anything in them.
    virtual void CallVideoTextureHook1() {}
    virtual void CallVideoTextureHook2() {}
    // A new movie texture that plays from the download (it keeps a reference of its own), woken as a
    // code-made object (NewMovieTextureFromDownload in Runtime/Audio makes it).
    virtual MovieTexture* CreateMovieTextureFromDownload(WWW& download)
    {
        (void)download;
        return nullptr;
    }
    // A new clip that streams from the source while the download still runs (the module then keeps
    // the source for the clip and destroys it with the clip), or null: then the module has taken
    // nothing and the caller destroys the source (CreateAudioClipFromDownload does). A module that
    // makes no streamed clips keeps the default.
    virtual AudioClip* CreateAudioClipFromStream(AudioStreamSource& source, const char* url, bool threeD, bool stream,
                                                 int audioType)
    {
        (void)source, (void)url, (void)threeD, (void)stream, (void)audioType;
        return nullptr;
    }
    // Whether a file of the extension (any letter case) can be played.
    virtual bool IsSupportedAudioExtension(const char* extension)
    {
        (void)extension;
        return false;
    }
    // The filter's unit, made on the first request.
    virtual AudioFilterDSP* GetCustomFilterDSP(AudioCustomFilter& filter)
    {
        (void)filter;
        return nullptr;
    }
    // A new custom filter that calls the behaviour's OnAudioFilterRead, or null.
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour& behaviour)
    {
        (void)behaviour;
        return nullptr;
    }
    // Ignores null.
    virtual void DestroyCustomFilter(AudioCustomFilter* filter) { (void)filter; }
    // The filter's unit only when it has already been made; never makes one.
    virtual AudioFilterDSP* GetExistingCustomFilterDSP(AudioCustomFilter& filter)
    {
        (void)filter;
        return nullptr;
    }
    // The unit's bypass; the sound kit's result (0 on success).
    virtual int SetDSPBypass(AudioFilterDSP& dsp, bool bypass)
    {
        (void)dsp, (void)bypass;
        return 0;
    }
    // The audio manager's after-load with the mode: starts the sound system or applies changed
    // settings.
    virtual void ApplyAudioSettings(int mode) { (void)mode; }
    // Makes the driver with the GUID the output (null: the default); false when no driver matches,
    // the switch fails or there is no audio manager.
    virtual bool SetActiveOutputDriver(const SoundKit::GUID* guid)
    {
        (void)guid;
        return false;
    }
    // Stores or clears (null) the recording device to prefer.
    virtual void SetPreferredRecordDevice(const SoundKit::GUID* guid) { (void)guid; }
    // 0 without a sound system.
    virtual int GetOutputDriverCount() { return 0; }
    // True when there is no audio manager.
    virtual bool IsAudioDisabled() { return true; }

protected:
    ~AudioInterface() = default;
};

class Mesh;
class Component;
struct Matrix4x4f;
// The physics module's shape objects, opaque to the rest of the player.
class PhysicsMeshShape;

// One height-field sample: the 16-bit height and two material bytes (the first carries the
// tessellation flag 0x80 beside material 0).
struct PhysicsHeightFieldSample
{
    int16_t height;
    uint8_t materialIndex0;
    uint8_t materialIndex1;
};
static_assert(sizeof(PhysicsHeightFieldSample) == 4, "a sample is 4 bytes");

enum : int32_t
{
    kPhysicsHeightFieldFormatS16TM = 1,
};

// A height field's samples: rows run along x, columns along z, sample (row, column) at
// row x columns + column, each sampleStride bytes apart.
struct PhysicsHeightFieldDescription
{
    int32_t rows;
    int32_t columns;
    int32_t format;
    uint32_t sampleStride;
    const void* samples;
    float thickness;
    float convexEdgeThreshold;
    uint32_t flags;
};

// A rigid body's state as network views and the interface's state operations exchange it:
// position, rotation, velocity and angular velocity, in this order.
struct RigidbodyState
{
    float position[3];
    float rotation[4];
    float velocity[3];
    float angularVelocity[3];
};
static_assert(sizeof(RigidbodyState) == 13 * sizeof(float), "the rigid body's state is 13 floats");

class Collider;
class GameObject;
class ColliderVisitor;
struct ColliderShapeInfo;
struct Collision;
struct ScriptingObject;
struct Vector3f;
struct Quaternionf;
enum TriggerQueryMode : int32_t;
template<class T>
class dynamic_array;

// The 3D physics module as the rest of the player reaches it, in this slot order: colliders in a
// box, a collider's shape, the colliders of a hierarchy; a rigid body's state, velocity and
// kinematic flag, the world's gravity; a created capsule's height; the managed Collision of a
// script message; a collider's material and a mesh collider's mesh; kit meshes cooked from a
// mesh, baked to bytes or read from baked bytes, kit height fields, and their release; last the
// release of a block the module handed out, then the in-place height-field change.
//
// The module makes the object when it starts and frees it without running a destructor. Every
// body argument is a Rigidbody (class 54) and every collider a Collider (class 56 or derived).
// A null kit result is a failed cook or read. Main thread only, except the kit meshes: a mesh
// read on the loading thread makes its meshes from baked bytes and cooks those its usage flags ask
// for there (CreateKitMeshFromBytes, CreateKitMeshFromMesh) while the main thread cooks and
// releases others. Operations a module without the feature does not override answer the neutral
// result and change nothing.
class PhysicsInterface
{
public:
    // Every collider overlapping the box (half extents, rotation) on a layer of the mask, each
    // handed to the visitor once.
    virtual void VisitCollidersInBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                     uint32_t layerMask, TriggerQueryMode triggerMode, ColliderVisitor& visitor)
    {
        (void)center, (void)halfExtents, (void)rotation, (void)layerMask, (void)triggerMode, (void)visitor;
    }
    // False for null, a non-collider or a collider kind without a description.
    virtual bool GetColliderShapeInfo(Collider* collider, ColliderShapeInfo& info)
    {
        (void)collider, (void)info;
        return false;
    }
    // Appends the colliders of the game object and its descendants; disabled ones are dropped
    // (order not kept) unless includeDisabled.
    virtual void GetCollidersInHierarchy(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                         dynamic_array<Collider*>& colliders)
    {
        (void)gameObject, (void)includeInactive, (void)includeDisabled, (void)colliders;
    }
    // Through the setters of position, rotation, velocity and angular velocity, in that order.
    virtual void SetRigidbodyState(Component& body, const RigidbodyState& state) { (void)body, (void)state; }
    virtual void GetRigidbodyState(Component& body, RigidbodyState& state) { (void)body, (void)state; }
    // The body's linear velocity in world units per second, written into velocity[0..2].
    virtual void GetRigidbodyVelocity(const Component& body, float velocity[3]) { (void)body, (void)velocity; }
    // The physics world's gravity in world units per second squared, written into gravity[0..2];
    // a module that does not override it leaves what the caller put there.
    virtual void GetGravity(float gravity[3]) { (void)gravity; }
    // Whether physics leaves the body's motion to its transform.
    virtual bool IsRigidbodyKinematic(const Component& body)
    {
        (void)body;
        return true;
    }
    // `capsule` is a CapsuleCollider (class 136).
    virtual void SetCapsuleHeight(Component& capsule, float height) { (void)capsule, (void)height; }
    // The managed "Collision" a script message hands to the receiving side of the record, or null.
    virtual ScriptingObject* CreateManagedCollision(const Collision& collision)
    {
        (void)collision;
        return nullptr;
    }
    // Instance ids: the collider's material reference, a mesh collider's mesh reference.
    virtual int32_t GetColliderMaterial(Collider& collider)
    {
        (void)collider;
        return 0;
    }
    virtual int32_t GetMeshColliderMesh(Component& meshCollider)
    {
        (void)meshCollider;
        return 0;
    }
    // A kit convex or triangle mesh cooked from the mesh moved by the transform (scale flags as the
    // transform's combined ones), or null; the caller releases it.
    virtual PhysicsMeshShape* CreateKitMeshFromMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                                    int32_t scaleFlags, float skinWidth) = 0;
    // The cooked bytes into the array; on failure the array is emptied and false answered.
    virtual bool CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool cookingOption,
                                 dynamic_array<uint8_t>& bytes) = 0;
    // Height fields for terrain colliders: a new field built from the description (null when the
    // module makes none), released again by its owner through ReleaseKitObject.
    virtual void ReleaseKitObject(PhysicsMeshShape* object) { (void)object; }
    virtual PhysicsMeshShape* CreateKitHeightField(const PhysicsHeightFieldDescription& description)
    {
        (void)description;
        return nullptr;
    }
    virtual void ReleaseKitTriangleMesh(PhysicsMeshShape* mesh) = 0;
    virtual void ReleaseKitConvexMesh(PhysicsMeshShape* mesh) = 0;
    // The bytes are read, not kept: a mesh in the kit's own baked format, else null.
    virtual PhysicsMeshShape* CreateKitMeshFromBytes(bool convex, const void* bytes, uint32_t byteCount) = 0;
    // Frees a block the module allocated for the caller.
    virtual void FreeBlock(void* block) { (void)block; }
    // Writes the description's rows x columns samples from (startRow, startColumn) on; false when
    // the field was left unchanged.
    virtual bool ModifyKitHeightField(PhysicsMeshShape& field, int32_t startRow, int32_t startColumn,
                                      const PhysicsHeightFieldDescription& description)
    {
        (void)field, (void)startRow, (void)startColumn, (void)description;
        return false;
    }

protected:
    ~PhysicsInterface() = default;
};

// One animation state as a network view sends it: enabled, weight and time (the state's time
// converted from its double).
struct AnimationStateNetworkRecord
{
    uint8_t enabled;
    float weight;
    float time;
};
static_assert(sizeof(AnimationStateNetworkRecord) == 12, "three 4-byte fields");

// The legacy animation module as network views reach an Animation component (class 111): the
// number of its states (its state list brought up to date first), and their records read and set in
// the state list's order.
class AnimationInterface
{
public:
    virtual ~AnimationInterface() {}
    virtual int GetAnimationStateCount(Component& animation) = 0;
    virtual void GetAnimationStates(Component& animation, AnimationStateNetworkRecord* records, int count) = 0;
    virtual void SetAnimationStates(Component& animation, const AnimationStateNetworkRecord* records, int count) = 0;
};

class Renderer;
struct ColorRGBA;

// The real-time global-illumination module as the lighting code below it reaches it.
class GIInterface
{
public:
    virtual ~GIInterface() {}
    // A renderer lit by real-time lightmaps whose emission colour is animated hands the new colour
    // to its system.
    virtual bool SetEmissive(Renderer& renderer, const ColorRGBA& emission) = 0;
    virtual bool UpdateMaterialsForRenderer(int32_t rendererInstanceID) = 0;
    // A scene was loaded or unloaded: its GI data folder is loaded; the kind of change is not read.
    virtual void LoadGIDataForScene(int32_t sceneHandle, int32_t kind) = 0;
    // The kit's systems and probe sets become the current scene mapping's; what is missing loads
    // from the folder.
    virtual void LoadGIData(const char* folder) = 0;
    virtual void UpdateMaterialsForAllSystems() = 0;
};

// The cloth component of the cloth module, opaque to the rest of the player.
class Cloth;
struct AABB;

namespace PhysicsKit
{
class KitClothScene;
}

// The cloth module as 3D physics and skinned meshes reach it. Physics drives the cloth scene's life
// (initialise once its SDK exists, release before its own scene goes, forget after a new one is
// made, gravity on every change); a skinned mesh renderer that drives a cloth hands it the
// renderer's skinned vertices and reads its world bounds after the simulation. Main thread.
class ClothInterface
{
public:
    virtual ~ClothInterface() {}
    // The cloth scene, made with the physics manager's gravity when there is none; null without
    // the physics SDK.
    virtual PhysicsKit::KitClothScene* GetOrCreateClothScene() = 0;
    virtual void SetGravity(const Vector3f& gravity) = 0;
    // normals and tangents are null when the mesh has none; writeBackNow is 1 when the renderer
    // skins for the cloth on demand (its mesh changed), 0 from the per-frame cloth pass.
    virtual void ProcessSkinnedVertices(Cloth& cloth, const void* positions, const void* normals, const void* tangents,
                                        int stride, int writeBackNow) = 0;
    // Enables cloth in the physics SDK and installs the per-frame cloth hook.
    virtual void Initialize() = 0;
    // Drops the scene pointer without releasing anything.
    virtual void ForgetScene() = 0;
    virtual void ReleaseScene() = 0;
    virtual AABB GetWorldBounds(const Cloth& cloth) = 0;
};

// Cluster rendering: the node (master or slave) the command line made, synchronised once per frame
// from its own player-loop position. The frame start asks the first two; the cluster module's
// interface answers "synchronised", so the frame start never syncs a second time. The defaults of
// the other operations are those of an interface without a node.
class ClusterInterface
{
public:
    virtual ~ClusterInterface() {}
    virtual bool IsFrameSynchronised() = 0;
    // False when the frame could not be synchronised: the frame start stops there.
    virtual bool SynchroniseFrame() = 0;
    // Makes the node from "-server" or "-client"; neither leaves the interface without a node.
    virtual void InitFromCommandLine() {}
    virtual void Sync() {}
    virtual bool IsMasterOfCluster() { return true; }
    virtual bool IsDisconnected() { return true; }
    // Destroys the node (a slave leaves its master first).
    virtual void Shutdown() {}
    virtual int GetNodeIndex() { return -1; }
    virtual void SetNodeIndex(int index) { (void)index; }
};

// The text module: cached text layouts for the immediate-mode GUI, and their release by the final
// object destruction. Fonts are passed as their FontImpl (Font::GetImpl): Xlib's Font type would
// clash with a Font declared here in the files that include both.
class TextRenderingInterface
{
public:
    virtual ~TextRenderingInterface() {}
    // The cached layout of the text (code units and length) with the font and settings; an equal
    // earlier request returns the same record, valid until the next ageing pass.
    virtual CachedTextMesh* GetCachedTextMesh(const uint16_t* text, int32_t length, FontImpl& font, int32_t anchor,
                                              int32_t alignment, float wrapWidth, float tabSize, float lineSpacing,
                                              bool richText, bool pixelCorrect, const ColorRGBA32& color, float scale,
                                              int32_t fontSize, int32_t fontStyle) = 0;
    // The cursor before character index of the record's text placed in rect.
    virtual Vector2f GetCursorPosition(const CachedTextMesh& record, const Rectf& rect, int32_t index) = 0;
    // The index of the cursor nearest to point.
    virtual int32_t GetCursorIndex(const CachedTextMesh& record, const Rectf& rect, const Vector2f& point) = 0;
    virtual void ReleaseCachedTextMeshes() = 0;
    // How many leading characters fit the width, or -1 when one without advance comes first.
    virtual int32_t CountCharactersFittingWidth(FontImpl& font, const uint16_t* text, int32_t count, float width,
                                                int32_t fontSize, int32_t fontStyle) = 0;
};

// Nothing in the player sets it; when present it decides whether audio stays paused on a resume.
class ReservedInterface
{
public:
    virtual ~ReservedInterface() {}
    virtual bool AudioStaysPausedOnResume() = 0;
};

Physics2DInterface* GetPhysics2DInterface();
void SetPhysics2DInterface(Physics2DInterface* module);
ClothInterface* GetClothInterface();
void SetClothInterface(ClothInterface* module);
PhysicsInterface* GetPhysicsInterface();
void SetPhysicsInterface(PhysicsInterface* module);
TextRenderingInterface* GetTextRenderingInterface();
void SetTextRenderingInterface(TextRenderingInterface* module);
ReservedInterface* GetReservedInterface();
void SetReservedInterface(ReservedInterface* module);
GUIInterface* GetGUIInterface();
void SetGUIInterface(GUIInterface* module);
ZNetTransportInterface* GetZNetTransportInterface();
void SetZNetTransportInterface(ZNetTransportInterface* module);
OcclusionInterface* GetOcclusionInterface();
void SetOcclusionInterface(OcclusionInterface* module);
GIInterface* GetRealtimeGIInterface();
void SetRealtimeGIInterface(GIInterface* module);
ParticleRenderInterface* GetParticleRenderInterface();
void SetParticleRenderInterface(ParticleRenderInterface* module);
AudioInterface* GetAudioInterface();
void SetAudioInterface(AudioInterface* module);
AnimationBindingInterface* GetAnimationBindingInterface();
void SetAnimationBindingInterface(AnimationBindingInterface* module);
PhysicsRuntimeInterface* GetPhysicsRuntimeInterface();
void SetPhysicsRuntimeInterface(PhysicsRuntimeInterface* module);
VRDeviceInterface* GetVRInterface();
void SetVRInterface(VRDeviceInterface* module);
PhysicsQueryInterface* GetPhysicsQueryInterface();
void SetPhysicsQueryInterface(PhysicsQueryInterface* module);
ClusterInterface* GetClusterInterface();
void SetClusterInterface(ClusterInterface* module);
TerrainInterface* GetTerrainInterface();
void SetTerrainInterface(TerrainInterface* module);
AnimationInterface* GetAnimationInterface();
void SetAnimationInterface(AnimationInterface* module);
TerrainPhysicsInterface* GetTerrainPhysicsInterface();
void SetTerrainPhysicsInterface(TerrainPhysicsInterface* module);

// Four boxes side by side (lanes), as the physics queries keep them.
struct BoxLanes4
{
    float centerX[4];
    float centerY[4];
    float centerZ[4];
    float extentX[4];
    float extentY[4];
    float extentZ[4];
};

// True when some box of the list (six floats each: centre x, y, z, then extent x, y, z) overlaps
// some lane on all three axes: |centre difference| <= lane extent + box extent. Touching counts;
// an empty list answers false.
bool BoxesOverlapAny(const BoxLanes4& lanes, const float* boxes, int boxCount);
