/* A native plug-in for the plug-in preloading tests: it exports the load and unload entry points and
   the render event, and none of the others. */

void ZanthPluginLoad(void* interfaces)
{
    (void)interfaces;
}

void ZanthPluginUnload(void)
{
}

void ZanthRenderEvent(int eventID)
{
    (void)eventID;
}
