// The natives of the managed NetworkView and BitStream. A view's natives receive the native view
// (the generated entry raises the empty NullReferenceException for a null or destroyed one); a
// bit stream holds the value packer in its first field only during the "OnSerializeNetworkView"
// call that handed it over, and refuses every use outside it with "CHECK_PTR".

#include "Runtime/Networking/Bindings/NetworkBindingSupport.h"
#include "Runtime/Networking/Bindings/NetworkBindings.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/ValuePacker.h"

using namespace NetworkBindingSupport;

namespace
{
ValuePacker& PackerOf(ScriptingObject* stream)
{
    void* packer = GetScriptingRecordPointer(stream);
    if (packer == nullptr)
        RaiseNullReferenceException("CHECK_PTR");
    return *static_cast<ValuePacker*>(packer);
}
} // namespace

void NetworkView_CUSTOM_Internal_RPC(NetworkView& self, ScriptingObject* name, int32_t mode, ScriptingObject* args)
{
    self.SendRPC(ManagedText(name).c_str(), mode, args);
}

void NetworkView_CUSTOM_INTERNAL_CALL_Internal_RPC_Target(NetworkView& self, ScriptingObject* name,
                                                          const int32_t* target, ScriptingObject* args)
{
    self.SendRPCToPlayer(ManagedText(name).c_str(), *target, args);
}

ScriptingObject* NetworkView_Get_Custom_PropObserved(NetworkView& self)
{
    return GetManagedWrapper(self.GetObserved());
}

void NetworkView_Set_Custom_PropObserved(NetworkView& self, ScriptingObject* value)
{
    self.SetObserved(static_cast<Component*>(GetScriptingObjectNativePointer(value)));
}

int32_t NetworkView_Get_Custom_PropStateSynchronization(NetworkView& self)
{
    return self.GetStateSynchronization();
}

void NetworkView_Set_Custom_PropStateSynchronization(NetworkView& self, int32_t value)
{
    self.SetStateSynchronization(value);
}

int32_t NetworkView_Get_Custom_PropGroup(NetworkView& self)
{
    return self.GetGroup();
}

void NetworkView_Set_Custom_PropGroup(NetworkView& self, int32_t value)
{
    self.SetGroup(value);
}

void NetworkView_CUSTOM_Internal_GetViewID(NetworkView& self, NetworkViewID* viewID)
{
    *viewID = self.GetViewID();
}

void NetworkView_CUSTOM_INTERNAL_CALL_Internal_SetViewID(NetworkView& self, const NetworkViewID* viewID)
{
    self.SetViewID(*viewID);
}

bool NetworkView_CUSTOM_INTERNAL_CALL_SetScope(NetworkView& self, const int32_t* player, uint8_t relevancy)
{
    return self.SetScope(*player, relevancy != 0);
}

ScriptingObject* NetworkView_CUSTOM_INTERNAL_CALL_Find(const NetworkViewID* viewID)
{
    return GetManagedWrapper(NetworkManagerOrRaise().FindNetworkView(*viewID));
}

bool BitStream_Get_Custom_PropIsReading(ScriptingObject* self)
{
    return PackerOf(self).IsReading();
}

bool BitStream_Get_Custom_PropIsWriting(ScriptingObject* self)
{
    return !PackerOf(self).IsReading();
}

void BitStream_CUSTOM_Serializeb(ScriptingObject* self, int32_t* value)
{
    ValuePacker& packer = PackerOf(self);
    bool flag = *value != 0;
    packer.SerializeBool(flag);
    *value = flag ? 1 : 0;
}

void BitStream_CUSTOM_Serializec(ScriptingObject* self, uint16_t* value)
{
    ValuePacker& packer = PackerOf(self);
    // The managed char's first byte; the second stays as it is.
    char low = static_cast<char>(*value & 0xFFu);
    packer.SerializeChar(low);
    *value = static_cast<uint16_t>((*value & 0xFF00u) | static_cast<uint8_t>(low));
}

void BitStream_CUSTOM_Serializes(ScriptingObject* self, int16_t* value)
{
    PackerOf(self).SerializeShort(*value);
}

void BitStream_CUSTOM_Serializei(ScriptingObject* self, int32_t* value)
{
    PackerOf(self).SerializeInt(*value);
}

void BitStream_CUSTOM_Serializef(ScriptingObject* self, float* value, float maximumDelta)
{
    PackerOf(self).SerializeFloat(*value, maximumDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializev(ScriptingObject* self, Vector3f* value, float maximumDelta)
{
    PackerOf(self).SerializeVector3(*value, maximumDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(ScriptingObject* self, Quaternionf* value, float maximumDelta)
{
    PackerOf(self).SerializeQuaternion(*value, maximumDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializen(ScriptingObject* self, NetworkViewID* viewID)
{
    PackerOf(self).SerializeViewID(*viewID);
}

void BitStream_CUSTOM_Serialize(ScriptingObject* self, ScriptingObject** value)
{
    ValuePacker& packer = PackerOf(self);
    if (packer.IsReading())
    {
        LabelledString text;
        packer.SerializeString(text);
        if (packer.IsReading())
            ScriptingStoreReference(value, NewManagedText(text));
        return;
    }
    LabelledString text(ManagedText(*value).c_str());
    packer.SerializeString(text);
}
