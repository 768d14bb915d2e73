// The natives of the managed MasterServer, over the master server interface of manager slot 14.
// The host list goes to scripts as new HostData objects whose fields are filled by name.

#include "Runtime/Networking/Bindings/NetworkBindingSupport.h"
#include "Runtime/Networking/Bindings/NetworkBindings.h"

#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/MasterServerInterface.h"

#include <cstring>

using namespace NetworkBindingSupport;

namespace
{
// A game whose managers hold no master server interface raises in the script instead of crashing.
MasterServerInterface& Interface()
{
    MasterServerInterface* masterServer = GetMasterServerInterfaceIfExists();
    if (masterServer == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *masterServer;
}

class HostDataWriter
{
public:
    explicit HostDataWriter(ScriptingClassPtr klass) : m_Class(klass) {}

    void Int(ScriptingObjectPtr object, const char* name, int32_t value)
    {
        if (char* slot = Slot(object, name))
            memcpy(slot, &value, sizeof(value));
    }

    void Reference(ScriptingObjectPtr object, const char* name, ScriptingObjectPtr value)
    {
        if (char* slot = Slot(object, name))
            ScriptingStoreReference(slot, value);
    }

private:
    char* Slot(ScriptingObjectPtr object, const char* name)
    {
        ScriptingFieldPtr field = ScriptingClassGetFieldByName(m_Class, name);
        return field != nullptr ? reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field) : nullptr;
    }

    ScriptingClassPtr m_Class;
};

ScriptingObjectPtr NewAddressArray(const dynamic_array<LabelledString>& addresses)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), sizeof(ScriptingObjectPtr),
                                                   addresses.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < addresses.size(); ++i)
        SetScriptingArrayElementRef(array, i, NewManagedText(addresses[i]));
    return array;
}
} // namespace

ScriptingObject* MasterServer_Get_Custom_PropIpAddress()
{
    return NewAddressText(Interface().GetMasterServerAddress(), false);
}

void MasterServer_Set_Custom_PropIpAddress(ScriptingObject* value)
{
    SetAddressFromText(Interface().GetMasterServerAddress(), value);
}

int32_t MasterServer_Get_Custom_PropPort()
{
    return Interface().GetMasterServerAddress().port;
}

void MasterServer_Set_Custom_PropPort(int32_t value)
{
    SetAddressPort(Interface().GetMasterServerAddress(), value);
}

int32_t MasterServer_Get_Custom_PropUpdateRate()
{
    return Interface().GetUpdateRate();
}

void MasterServer_Set_Custom_PropUpdateRate(int32_t value)
{
    Interface().SetUpdateRate(value);
}

bool MasterServer_Get_Custom_PropDedicatedServer()
{
    return Interface().GetDedicatedServer();
}

void MasterServer_Set_Custom_PropDedicatedServer(uint8_t value)
{
    Interface().SetDedicatedServer(value != 0);
}

void MasterServer_CUSTOM_RegisterHost(ScriptingObject* gameTypeName, ScriptingObject* gameName, ScriptingObject* comment)
{
    const std::string type = ManagedText(gameTypeName);
    const std::string name = ManagedText(gameName);
    const std::string text = ManagedText(comment);
    Interface().RegisterHost(type.c_str(), name.c_str(), text.c_str());
}

void MasterServer_CUSTOM_UnregisterHost()
{
    Interface().UnregisterHost();
}

void MasterServer_CUSTOM_RequestHostList(ScriptingObject* gameTypeName)
{
    Interface().RequestHostList(ManagedText(gameTypeName).c_str());
}

void MasterServer_CUSTOM_ClearHostList()
{
    Interface().ClearHostList();
}

ScriptingObject* MasterServer_CUSTOM_PollHostList()
{
    const dynamic_array<HostData> hosts = Interface().PollHostList();
    ScriptingClassPtr hostClass = GetCoreManagedClasses().hostData;
    ScriptingArrayPtr array = CreateScriptingArray(hostClass, sizeof(ScriptingObjectPtr), hosts.size());
    if (array == nullptr)
        return nullptr;
    HostDataWriter writer(hostClass);
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        ScriptingObjectPtr object = ScriptingObjectNew(hostClass);
        if (object == nullptr)
            return array;
        // Stored in the array first, so that the collector sees the object while it is filled.
        SetScriptingArrayElementRef(array, i, object);
        writer.Int(object, "m_Nat", host.nat);
        writer.Reference(object, "m_GameType", NewManagedText(host.gameType));
        writer.Reference(object, "m_GameName", NewManagedText(host.gameName));
        writer.Int(object, "m_ConnectedPlayers", host.connectedPlayers);
        writer.Int(object, "m_PlayerLimit", host.playerLimit);
        writer.Reference(object, "m_IP", NewAddressArray(host.ipAddresses));
        writer.Int(object, "m_Port", host.port);
        writer.Int(object, "m_PasswordProtected", host.passwordProtected ? 1 : 0);
        writer.Reference(object, "m_Comment", NewManagedText(host.comment));
        writer.Reference(object, "m_GUID", NewManagedText(host.guid));
    }
    return array;
}
