#pragma once
// Grab passes copy what has been drawn so far into a texture that later passes sample. An unnamed
// grab writes "_GrabTexture" and grabs anew each time it runs; a named grab grabs once while a
// camera renders and later grabs of that name reuse the picture until the camera's render ends.
// The textures are borrowed from the temporary pool ("GrabPass Temp") and all go back when the
// camera finishes (ReleaseGrabTextures).
//
// Two paths: pass application grabs at once (GrabPassTexture); the render loop that builds draw
// lists for render jobs reserves the texture and the rectangle first (PrepareGrabPass) and grabs
// only when the pass is drawn (ApplyPreparedGrab).
//
// The grab state belongs to the thread that renders; it has no lock.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Pass;
class RenderTexture;
struct CurrentCameraView;
struct RenderSurfaceBase;
struct ShaderPassContext;

enum : uint32_t
{
    // The unnamed grab: it grabs again at every application.
    kPreparedGrabDefault = 1,
    // The texture holds its picture already.
    kPreparedGrabTaken = 2,
};

// One grab pass reserved by the render loop: its sheet holds the grab texture under the grab's name.
class PreparedGrab : public ShaderPropertySheet
{
public:
    explicit PreparedGrab(MemoryLabel label) : ShaderPropertySheet(label) {}

    RenderSurfaceBase* colorSurface = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
};

// The render loop's prepared grabs of one camera, ordered by name index; the grabs are allocated
// with the map's label and destroyed by ClearPreparedGrabs (or the map's end).
class PreparedGrabs
{
public:
    explicit PreparedGrabs(MemoryLabel label) : m_Entries(label), m_Label(label) {}
    ~PreparedGrabs();
    PreparedGrabs(const PreparedGrabs&) = delete;
    PreparedGrabs& operator=(const PreparedGrabs&) = delete;

    PreparedGrab* Find(int32_t name) const;
    // The map owns the grab from here; a name held already keeps its first grab (the new one goes).
    void Insert(int32_t name, PreparedGrab* grab);
    size_t size() const { return m_Entries.size(); }
    MemoryLabel GetLabel() const { return m_Label; }
    void Clear();

private:
    struct Entry
    {
        int32_t name;
        PreparedGrab* grab;
    };
    dynamic_array<Entry> m_Entries;
    MemoryLabel m_Label;
};

// The name index of "_GrabTexture".
int32_t GetDefaultGrabName();

// A grab texture for the camera: the current render texture's size (or the camera's pixel viewport
// without one), format 9 for an HDR camera and 7 otherwise. The unnamed grab hands its previous
// texture back and borrows anew; a named one answers the texture it grabbed before with
// alreadyGrabbed set. A fresh texture is grabbed into at once when grabNow is set. Null when the
// pool has none.
RenderTexture* GetGrabTexture(const CurrentCameraView& camera, int32_t name, bool isDefault, bool grabNow,
                              bool& alreadyGrabbed);
// Pass application's grab (name -1: the unnamed one) with the current camera; the texture goes
// into the context's global properties with scale (1, 1) and offset (0, 0).
void GrabPassTexture(int32_t name, ShaderPassContext& context);
// Reserves the pass's grab for the camera's draw list: true when the draws may use it. The texture
// property goes into the global context's properties at once.
bool PrepareGrabPass(PreparedGrabs& grabs, const Pass& pass, const CurrentCameraView& camera);
// At draw time: grabs the recorded rectangle unless a named grab holds its picture already, and
// copies the texture into the context's global properties. Nothing for a name not prepared.
void ApplyPreparedGrab(int32_t name, ShaderPassContext& context, PreparedGrabs& grabs);
void ClearPreparedGrabs(PreparedGrabs& grabs);
// The camera's render is over: every grab texture goes back to the pool.
void ReleaseGrabTextures();
// The pool destroyed its textures: forget them without handing anything back.
void ResetGrabTextures();
