// The natives of area 67 for the spring joint's five values: each getter reads the stored field,
// each setter is the component's, with its clamp. A null or destroyed joint never reaches them
// (the registered entries raise first).
#include "Runtime/Physics/SpringJoint.h"

float SpringJoint_Get_Custom_PropSpring(SpringJoint& self)
{
    return self.GetSpring();
}

void SpringJoint_Set_Custom_PropSpring(SpringJoint& self, float value)
{
    self.SetSpring(value);
}

float SpringJoint_Get_Custom_PropDamper(SpringJoint& self)
{
    return self.GetDamper();
}

void SpringJoint_Set_Custom_PropDamper(SpringJoint& self, float value)
{
    self.SetDamper(value);
}

float SpringJoint_Get_Custom_PropMinDistance(SpringJoint& self)
{
    return self.GetMinDistance();
}

void SpringJoint_Set_Custom_PropMinDistance(SpringJoint& self, float value)
{
    self.SetMinDistance(value);
}

float SpringJoint_Get_Custom_PropMaxDistance(SpringJoint& self)
{
    return self.GetMaxDistance();
}

void SpringJoint_Set_Custom_PropMaxDistance(SpringJoint& self, float value)
{
    self.SetMaxDistance(value);
}

float SpringJoint_Get_Custom_PropTolerance(SpringJoint& self)
{
    return self.GetTolerance();
}

void SpringJoint_Set_Custom_PropTolerance(SpringJoint& self, float value)
{
    self.SetTolerance(value);
}
