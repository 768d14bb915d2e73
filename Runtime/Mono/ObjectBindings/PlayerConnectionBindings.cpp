// The natives of the managed class Diagnostics.PlayerConnection. The player keeps no connection to
// a development tool: it is never connected, and files sent over it go nowhere. The members stay
// registered so that scripts written against the full class library bind and run.

#include <cstdint>

struct ScriptingObject;

bool PlayerConnection_Get_Custom_PropConnected()
{
    return false;
}

void PlayerConnection_CUSTOM_SendFile(ScriptingObject*, ScriptingObject*)
{
}
