#pragma once
// The interface registry that native plug-ins and the VR modules exchange function tables through:
// two functions that map 128-bit identifiers to pointers. The engine registers its graphics
// interface there at start-up, which lets a plug-in learn the renderer and receive graphics-device
// events. The table is created by a runtime initialisation entry (order -1) and lives until the
// runtime cleanup; registered pointers are not owned. Main thread.

#include <cstdint>

struct PluginInterfaceGUID
{
    uint64_t first;
    uint64_t second;
};

// Ordered by the first half, then by the second.
inline bool operator<(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
{
    return a.first != b.first ? a.first < b.first : a.second < b.second;
}

// The table handed to plug-ins, in this order.
struct PluginInterfaceRegistry
{
    // The registered pointer, or null.
    void* (*GetInterface)(const PluginInterfaceGUID* guid);
    // Registers the pointer unless the identifier is registered already (the first one is kept).
    void (*RegisterInterface)(const PluginInterfaceGUID* guid, void* pointer);
};

typedef void (*GraphicsDeviceEventCallback)(int eventType);

// The engine's graphics interface, in this order.
struct GraphicsPluginInterface
{
    // The device type stored with the last device-initialise event; 4 (null) before any.
    int (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
    // Removes the first entry of the callback that carries no user data.
    void (*UnregisterDeviceEventCallback)(GraphicsDeviceEventCallback callback);
};

constexpr PluginInterfaceGUID kGraphicsPluginInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

// The table's address, filled once the registry exists (plug-ins get it with their load call).
PluginInterfaceRegistry* GetPluginInterfaceTable();

// The runtime initialisation entries and their cleanups.
void CreatePluginInterfaceRegistry();
void DestroyPluginInterfaceRegistry();
// Fills the graphics interface and registers it under its identifier.
void RegisterGraphicsPluginInterface();
// The caps-finalised callback that mirrors the caps' instancing support into
// SupportsInstancingMirror: registered by the module's initialisation, removed by its clean-up
// (the entries after it move down one place).
void RegisterCapsFlagCallback();
void UnregisterCapsFlagCallback();

// The device type the device-event dispatcher stores with each initialise event.
void SetPluginDeviceEventRenderer(int type);
// The render loops' copy of GraphicsCaps::hasInstancing, set when the caps are finalised.
bool SupportsInstancingMirror();

// --- Environment lighting for the ambient probe ---

class Material;

// The global-illumination runtime lies above the device layer: it installs the evaluation that
// renders a skybox material's environment and projects it into 27 coefficients (nine L2 harmonics
// per colour channel), answering a status word. Null removes it.
typedef int (*EnvironmentLightingEvaluator)(Material* skybox, float coefficients[27]);
void SetEnvironmentLightingEvaluator(EnvironmentLightingEvaluator evaluator);

// Zeroes the coefficients, then, with a skybox and an installed evaluation, fills them through it
// and answers its status; 0 otherwise.
int ComputeEnvironmentSH(Material* skybox, float coefficients[27]);
