/* A VR plug-in for tests, loaded as a native plug-in. It registers two devices through the engine's
 * VR plug-in interface:
 * - "testhmd": a head-mounted display with 128 x 128 eyes in a ring of two separate sets, tracked
 *   eye nodes 0.064 m apart, a pause query, one controller and a hidden-area mesh, all driven by
 *   the test through the functions below; it records every event it receives.
 * - "nullhmd": a device whose initialisation always refuses.
 * The engine's plug-in interface registry is reached through its two-entry table, as every native
 * plug-in reaches it. */

#include "Runtime/VR/Module/VRPluginInterface.h"

#include <string.h>

#define VRTEST_EXPORT __attribute__((visibility("default")))

typedef struct PluginInterfaceID
{
    uint64_t first;
    uint64_t second;
} PluginInterfaceID;

typedef struct PluginInterfaceTable
{
    void* (*GetInterface)(const PluginInterfaceID* id);
    void (*RegisterInterface)(const PluginInterfaceID* id, void* pointer);
} PluginInterfaceTable;

enum
{
    kMaxEvents = 4096
};

static int32_t s_MainEvents[kMaxEvents];
static int32_t s_RenderEvents[kMaxEvents];
static int s_MainCount;
static int s_RenderCount;
static bool s_Paused;
static bool s_Present = true;
static ControllerRecord s_Controller;
static bool s_HasController;
static const float s_MeshVertices[6] = {0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.25f};
static const int32_t s_MeshIndices[3] = {0, 1, 2};
static int32_t s_MeshIndexCount;

static void MainThreadEvent(int32_t event, int32_t data)
{
    (void)data;
    if (s_MainCount < kMaxEvents)
        s_MainEvents[s_MainCount++] = event;
}

static void RenderThreadEvent(int32_t event, int32_t data)
{
    (void)data;
    if (s_RenderCount < kMaxEvents)
        s_RenderEvents[s_RenderCount++] = event;
}

static void FillNode(NodeRecord* record, const char* name, float x)
{
    memset(record, 0, sizeof(*record));
    strncpy(record->name, name, sizeof(record->name) - 1);
    record->position[0] = x;
    record->rotation[3] = 1.0f;
}

static bool QueryNode(int32_t index, NodeRecord* record)
{
    if (index == 0)
        FillNode(record, "HMD1_LeftEye", -0.032f);
    else if (index == 1)
        FillNode(record, "HMD1_RightEye", 0.032f);
    else
        return false;
    return true;
}

static bool QueryPause(void)
{
    return s_Paused;
}

static bool QueryHiddenAreaMesh(int32_t eye, const float** vertices, const int32_t** indices, int32_t* indexCount)
{
    (void)eye;
    *vertices = s_MeshVertices;
    *indices = s_MeshIndices;
    *indexCount = s_MeshIndexCount;
    return s_MeshIndexCount > 0;
}

static void QueryControllers(ControllerRecord* records, int32_t capacity)
{
    if (s_HasController && capacity > 0)
        records[0] = s_Controller;
}

static bool InitializeTestHeadset(VRDeviceInfo* info)
{
    strncpy(info->modelName, "Zanth Test HMD", sizeof(info->modelName) - 1);
    info->fieldOfView = 90.0f;
    info->hasFieldOfView = 1;
    info->eyeTextureDesc.supportedLayouts = kVREyeTextureSeparate;
    info->eyeTextureDesc.eyeWidth = 128;
    info->eyeTextureDesc.eyeHeight = 128;
    info->eyeTextureDesc.ringSize = 2;
    info->tracksNodes = 1;
    info->mainThreadEvent = &MainThreadEvent;
    info->renderThreadEvent = &RenderThreadEvent;
    info->nodeQuery = &QueryNode;
    info->pauseQuery = &QueryPause;
    info->hiddenAreaMeshQuery = &QueryHiddenAreaMesh;
    info->controllerQuery = &QueryControllers;
    return true;
}

static bool TestHeadsetIsPresent(void)
{
    return s_Present;
}

static bool InitializeNullHeadset(VRDeviceInfo* info)
{
    (void)info;
    return false;
}

static void Register(const VRPluginInterface* vr, const char* name, const char* description, bool (*initialize)(VRDeviceInfo*))
{
    VRDeviceDescriptor descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    strncpy(descriptor.name, name, sizeof(descriptor.name) - 1);
    strncpy(descriptor.description, description, sizeof(descriptor.description) - 1);
    descriptor.initialize = initialize;
    descriptor.isPresent = &TestHeadsetIsPresent;
    vr->RegisterVRDevice(descriptor);
}

VRTEST_EXPORT void ZanthPluginLoad(void* interfaces)
{
    const PluginInterfaceTable* table = (const PluginInterfaceTable*)interfaces;
    const uint32_t words[4] = ZANTH_VR_PLUGIN_INTERFACE_GUID_WORDS;
    PluginInterfaceID id;
    const VRPluginInterface* vr;
    if (table == NULL || table->GetInterface == NULL)
        return;
    memcpy(&id, words, sizeof(id));
    vr = (const VRPluginInterface*)table->GetInterface(&id);
    if (vr == NULL || vr->RegisterVRDevice == NULL)
        return;
    Register(vr, "testhmd", "Zanth test head-mounted display", &InitializeTestHeadset);
    Register(vr, "nullhmd", "Zanth test display that refuses", &InitializeNullHeadset);
}

/* What the test drives and reads. */
VRTEST_EXPORT int VRTestPlugin_GetMainEvents(const int32_t** events)
{
    *events = s_MainEvents;
    return s_MainCount;
}

VRTEST_EXPORT int VRTestPlugin_GetRenderEvents(const int32_t** events)
{
    *events = s_RenderEvents;
    return s_RenderCount;
}

VRTEST_EXPORT void VRTestPlugin_ClearEvents(void)
{
    s_MainCount = 0;
    s_RenderCount = 0;
}

VRTEST_EXPORT void VRTestPlugin_SetPaused(bool paused)
{
    s_Paused = paused;
}

VRTEST_EXPORT void VRTestPlugin_SetPresent(bool present)
{
    s_Present = present;
}

VRTEST_EXPORT void VRTestPlugin_SetHiddenAreaMeshIndexCount(int32_t count)
{
    s_MeshIndexCount = count < 0 ? 0 : (count > 3 ? 3 : count);
}

/* One controller under the name, its button pressed or released; null removes it. */
VRTEST_EXPORT void VRTestPlugin_SetController(const char* name, int32_t button, bool down)
{
    int i;
    s_HasController = name != NULL;
    if (name == NULL)
        return;
    memset(&s_Controller, 0, sizeof(s_Controller));
    strncpy(s_Controller.name, name, sizeof(s_Controller.name) - 1);
    for (i = 0; i < 28; ++i)
        s_Controller.axes[i] = 255.0f;
    memset(s_Controller.buttons, 255, sizeof(s_Controller.buttons));
    if (button >= 0 && button < 20)
        s_Controller.buttons[button] = down ? 1 : 0;
}
