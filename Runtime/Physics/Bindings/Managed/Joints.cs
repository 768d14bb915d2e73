namespace ZanthEngine
{
    // A 3D joint: ties its game object's rigid body to the connected one, or to the world.
    public partial class Joint : Component
    {
        public Vector3 axis
        {
            get { Vector3 value; INTERNAL_get_axis(out value); return value; }
            set { INTERNAL_set_axis(ref value); }
        }
        public Vector3 anchor
        {
            get { Vector3 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }
        public Vector3 connectedAnchor
        {
            get { Vector3 value; INTERNAL_get_connectedAnchor(out value); return value; }
            set { INTERNAL_set_connectedAnchor(ref value); }
        }
        // The force and torque the joint applied in the last step.
        public Vector3 currentForce { get { Vector3 value; INTERNAL_get_currentForce(out value); return value; } }
        public Vector3 currentTorque { get { Vector3 value; INTERNAL_get_currentTorque(out value); return value; } }
    }

    // Holds its body in the relative pose it had when the joint was made.
    public partial class FixedJoint : Joint {}
}
