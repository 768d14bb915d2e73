// The natives of area 68 for the hinge joint. A null or destroyed joint never reaches them (the
// registered entries raise first).
#include "Runtime/Physics2D/Joints/HingeJoint2D.h"

// Degrees, 0 without a solver joint.
float HingeJoint2D_Get_Custom_PropJointAngle(HingeJoint2D& self)
{
    return self.GetJointAngle();
}
