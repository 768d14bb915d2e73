#pragma once
// The SpeedTree wind manager: one shared wind per loaded wind asset (the asset registers it after
// loading and removes it before destruction), a local wind of its own for a tree that spherical
// zones reach, one advance a frame for only the winds trees asked for, and the shader property
// sheets the trees draw with. Each tree keeps its own clocks (WindInstanceState), so a tree that
// moves between the shared wind and a local one does not jump.
//
// The wind module's start-up (a runtime initialisation of order 1) makes the manager and its pool
// of local winds and installs the per-frame update at player-loop position 50, just before the
// behaviours' Update. Main thread: nothing here takes a lock.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool;
class ShaderPropertySheet;
class SpeedTreeWindAsset;

// Per-tree wind clocks: the time stamp of the last accumulation, then ten clocks. The second float
// is the wind word billboards are drawn with.
struct WindInstanceState
{
    float values[11];
};

void ResetWindInstanceState(WindInstanceState& state);

// A tree's own wind while spherical zones reach it: the tree's world box at its last request, the
// wind, and whether the tree asked for it since the last update.
struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool inUse;
};

class SpeedTreeWindManager
{
public:
    SpeedTreeWindManager();

    // A wind registered already is left as it is; a new one gets its neutral shader values and its
    // last time first.
    void AddWind(SpeedTreeWind* wind);
    // The first entry of the wind, the others keeping their order; local copies stay.
    void RemoveWind(SpeedTreeWind* wind);
    // The wind the tree draws with, or null (the state then reset to zeros). slot is the tree's
    // own local-wind slot, which the manager fills and empties; the clocks of state take the wind's
    // last increments once per manager time.
    SpeedTreeWind* GetWindForTree(WindInstanceState* state, SpeedTreeLocalWind** slot, const AABB* bounds,
                                  SpeedTreeWindAsset* asset);
    // The choice of wind inside GetWindForTree: the tree's local wind while it is still needed,
    // else the asset's shared wind when it blows, else null.
    SpeedTreeWind* AcquireLocalWind(const AABB& bounds, SpeedTreeLocalWind** slot, SpeedTreeWindAsset& asset);
    // Returns a local wind to the pool; null, and one this manager does not hold (given back
    // already), do nothing.
    void ReleaseLocalWind(SpeedTreeLocalWind* local);
    // The per-frame step at time t (seconds): advances the winds asked for since the last update,
    // moves the last time of the others.
    void Update(float t);

    float GetCurrentTime() const { return m_CurrentTime; }
    size_t GetRegisteredWindCount() const { return m_Winds.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }

    // Frees both arrays (start-up and shutdown only).
    void FreeMemory();

private:
    struct RegisteredWind
    {
        SpeedTreeWind* wind;
        bool dirty;
    };

    // The directional zones' sum, computed at most once for each current time.
    const Vector3f& GetGlobalWind();
    SpeedTreeLocalWind* CreateLocalWind(SpeedTreeWindAsset& asset, const RegisteredWind* candidate,
                                        const Vector3f& target);

    dynamic_array<RegisteredWind> m_Winds;
    // Sorted by address, each live local wind once.
    dynamic_array<SpeedTreeLocalWind*> m_LocalWinds;
    Vector3f m_GlobalWind;
    float m_GlobalWindTime;
    bool m_GlobalWindValid;
    float m_CurrentTime;
};

// Null before the wind module's start-up and after its shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();

// The module's start-up and shutdown (the runtime initialisation table runs them); the shutdown
// leaves the player-loop hook installed, which then finds no manager.
void InitializeSpeedTreeWind();
void CleanupSpeedTreeWind();
// The player-loop hook: Update with the time manager's current time.
void UpdateSpeedTreeWinds();
// The pool local winds come from; null outside the module's lifetime.
MemoryPool* GetSpeedTreeLocalWindPool();

// Wind property sheets. Full: "_WindEnabled" and the 15 shader vectors; reduced (billboards):
// "_WindEnabled", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences". Values lie in
// that order and are written by position.
void SetupWindProperties(ShaderPropertySheet& sheet, bool reduced);
// The wind's values with the state's clocks (or, without a wind, zeros unless the sheet already
// holds the neutral values of its layout); the hash is recomputed when anything was written. A
// sheet not set up for the layout is set up first.
void FillWindProperties(ShaderPropertySheet& sheet, bool reduced, const SpeedTreeWind* wind,
                        const WindInstanceState* state);
// A reduced sheet from a full one, with "_ST_WindGlobal".x 0; the destination's hash is left to
// the caller.
void CopyReducedWindProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& source);
// The hash of a freshly set-up sheet of the layout (all values 0).
uint32_t GetNeutralWindHash(bool reduced);
