/* A native plug-in with all five entry points for the plug-in table tests: each call is counted and
   its arguments kept, for the tests to read back through ZanthTestPluginCalls. */

struct ZanthTestPluginCalls
{
    int loads;
    void* loadInterfaces;
    int deviceEvents;
    void* lastDevice;
    int lastDeviceType;
    int lastDeviceEvent;
    int renderEvents;
    int lastRenderEvent;
};

static struct ZanthTestPluginCalls g_Calls;
static int g_EffectDefinitions[3];

struct ZanthTestPluginCalls* ZanthTestPluginCalls(void)
{
    return &g_Calls;
}

void ZanthPluginLoad(void* interfaces)
{
    ++g_Calls.loads;
    g_Calls.loadInterfaces = interfaces;
}

void ZanthPluginUnload(void)
{
}

void ZanthSetGraphicsDevice(void* device, int deviceType, int event)
{
    ++g_Calls.deviceEvents;
    g_Calls.lastDevice = device;
    g_Calls.lastDeviceType = deviceType;
    g_Calls.lastDeviceEvent = event;
}

void ZanthRenderEvent(int eventID)
{
    ++g_Calls.renderEvents;
    g_Calls.lastRenderEvent = eventID;
}

int ZanthGetAudioEffectDefinitions(void** definitions)
{
    *definitions = g_EffectDefinitions;
    return 3;
}
