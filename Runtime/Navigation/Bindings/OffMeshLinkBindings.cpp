// The natives of the managed class OffMeshLink and of OffMeshLinkData's way back to the link: the
// link's settings read in place and set through the link, and its two end-point transforms, which
// go out as their wrappers and come in as objects. A null or destroyed link never reaches them (the
// registered entries raise first; the transform setters raise themselves, after reading the
// transform). Managed bools arrive as a byte, any non-zero one meaning true. Nothing here logs.
// Main thread.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"

#include <cstdint>

namespace
{
// The object of the id in memory, else loaded from its file; null for 0 or an id naming nothing.
Object* ResolveReference(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

// An unchanged end point (the same object, or none before and after) keeps a pending update
// pending; a changed one arms it only when the link follows its end points by itself.
void SetEndPoint(ScriptingObject* self, ScriptingObject* value, int32_t (OffMeshLink::*get)() const,
                 void (OffMeshLink::*set)(int32_t))
{
    Object* transform = GetScriptingObjectNativePointer(value);
    OffMeshLink& link = NativeObjectOrRaise<OffMeshLink>(self);
    if (ResolveReference((link.*get)()) == transform)
        return;
    (link.*set)(transform != nullptr ? transform->GetInstanceID() : 0);
}
} // namespace

ScriptingObject* OffMeshLinkData_CUSTOM_GetOffMeshLinkInternal(int32_t instanceID)
{
    Object* object = ResolveReference(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_OffMeshLinkClassRecord))
        return nullptr;
    return GetManagedWrapper(object);
}

bool OffMeshLink_Get_Custom_PropActivated(OffMeshLink& self)
{
    return self.GetActivated();
}

void OffMeshLink_Set_Custom_PropActivated(OffMeshLink& self, uint8_t value)
{
    self.SetActivated(value != 0);
}

bool OffMeshLink_Get_Custom_PropOccupied(OffMeshLink& self)
{
    return self.GetOccupied();
}

float OffMeshLink_Get_Custom_PropCostOverride(OffMeshLink& self)
{
    return self.GetCostOverride();
}

void OffMeshLink_Set_Custom_PropCostOverride(OffMeshLink& self, float value)
{
    self.SetCostOverride(value);
}

bool OffMeshLink_Get_Custom_PropBiDirectional(OffMeshLink& self)
{
    return self.GetBiDirectional();
}

void OffMeshLink_Set_Custom_PropBiDirectional(OffMeshLink& self, uint8_t value)
{
    self.SetBiDirectional(value != 0);
}

void OffMeshLink_CUSTOM_UpdatePositions(OffMeshLink& self)
{
    self.UpdatePositions();
}

int32_t OffMeshLink_Get_Custom_PropNavMeshLayer(OffMeshLink& self)
{
    return static_cast<int32_t>(self.GetArea());
}

void OffMeshLink_Set_Custom_PropNavMeshLayer(OffMeshLink& self, int32_t value)
{
    self.SetArea(static_cast<uint32_t>(value));
}

int32_t OffMeshLink_Get_Custom_PropArea(OffMeshLink& self)
{
    return static_cast<int32_t>(self.GetArea());
}

void OffMeshLink_Set_Custom_PropArea(OffMeshLink& self, int32_t value)
{
    self.SetArea(static_cast<uint32_t>(value));
}

bool OffMeshLink_Get_Custom_PropAutoUpdatePositions(OffMeshLink& self)
{
    return self.GetAutoUpdatePositions();
}

void OffMeshLink_Set_Custom_PropAutoUpdatePositions(OffMeshLink& self, uint8_t value)
{
    self.SetAutoUpdatePositions(value != 0);
}

ScriptingObject* OffMeshLink_Get_Custom_PropStartTransform(OffMeshLink& self)
{
    return GetManagedWrapper(ResolveReference(self.GetStartInstanceID()));
}

void OffMeshLink_Set_Custom_PropStartTransform(ScriptingObject* self, ScriptingObject* value)
{
    SetEndPoint(self, value, &OffMeshLink::GetStartInstanceID, &OffMeshLink::SetStartInstanceID);
}

ScriptingObject* OffMeshLink_Get_Custom_PropEndTransform(OffMeshLink& self)
{
    return GetManagedWrapper(ResolveReference(self.GetEndInstanceID()));
}

void OffMeshLink_Set_Custom_PropEndTransform(ScriptingObject* self, ScriptingObject* value)
{
    SetEndPoint(self, value, &OffMeshLink::GetEndInstanceID, &OffMeshLink::SetEndInstanceID);
}
