// The natives of the managed Ping. The managed object keeps the native ping in its first field:
// null before the constructor and after DestroyPing (which the finalizer calls too), so that the
// script's reference is released once.

#include "Runtime/Networking/Bindings/NetworkBindingSupport.h"
#include "Runtime/Networking/Bindings/NetworkBindings.h"

#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Ping.h"

using namespace NetworkBindingSupport;

void Ping_CUSTOM_Ping(ScriptingObject* self, ScriptingObject* address)
{
    NetworkManager& manager = NetworkManagerOrRaise();
    Ping* ping = Ping::Create(ManagedText(address).c_str());
    SetScriptingRecordPointer(self, ping);
    manager.StartPing(ping);
}

void Ping_CUSTOM_DestroyPing(ScriptingObject* self)
{
    Ping* ping = static_cast<Ping*>(GetScriptingRecordPointer(self));
    if (ping == nullptr)
        return;
    SetScriptingRecordPointer(self, nullptr);
    ping->Release();
}

bool Ping_Get_Custom_PropIsDone(ScriptingObject* self)
{
    Ping* ping = static_cast<Ping*>(GetScriptingRecordPointer(self));
    return ping != nullptr && ping->GetIsDone();
}

int32_t Ping_Get_Custom_PropTime(ScriptingObject* self)
{
    return NativeRecordOrRaise<Ping>(self).GetTime();
}

ScriptingObject* Ping_Get_Custom_PropIp(ScriptingObject* self)
{
    return NewManagedText(NativeRecordOrRaise<Ping>(self).GetIP());
}
