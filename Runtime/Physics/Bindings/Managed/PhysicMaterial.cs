namespace ZanthEngine
{
    // How a collider's surface behaves in contact: two frictions, a bounciness and the rules by
    // which two touching surfaces combine them.
    public partial class PhysicMaterial : Object
    {
        public PhysicMaterial() { Internal_CreateDynamicsMaterial(this, null); }
        public PhysicMaterial(string name) { Internal_CreateDynamicsMaterial(this, name); }
    }

    // Pushes the rigid body of its game object in every fixed step.
    public partial class ConstantForce : Behaviour
    {
        public Vector3 force
        {
            get { Vector3 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }
        public Vector3 relativeForce
        {
            get { Vector3 value; INTERNAL_get_relativeForce(out value); return value; }
            set { INTERNAL_set_relativeForce(ref value); }
        }
        public Vector3 torque
        {
            get { Vector3 value; INTERNAL_get_torque(out value); return value; }
            set { INTERNAL_set_torque(ref value); }
        }
        public Vector3 relativeTorque
        {
            get { Vector3 value; INTERNAL_get_relativeTorque(out value); return value; }
            set { INTERNAL_set_relativeTorque(ref value); }
        }
    }
}
