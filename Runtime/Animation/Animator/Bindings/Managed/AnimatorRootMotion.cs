namespace ZanthEngine
{
    // When the Animator updates and by which clock: with the frame, on the physics steps, or by
    // the unscaled clock.
    public enum AnimatorUpdateMode
    {
        Normal = 0,
        AnimatePhysics = 1,
        UnscaledTime = 2,
    }

    public partial class Animator
    {
        public Vector3 deltaPosition
        {
            get { Vector3 value; INTERNAL_get_deltaPosition(out value); return value; }
        }

        public Quaternion deltaRotation
        {
            get { Quaternion value; INTERNAL_get_deltaRotation(out value); return value; }
        }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
        }

        public Vector3 angularVelocity
        {
            get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; }
        }

        public Vector3 rootPosition
        {
            get { Vector3 value; INTERNAL_get_rootPosition(out value); return value; }
            set { INTERNAL_set_rootPosition(ref value); }
        }

        public Quaternion rootRotation
        {
            get { Quaternion value; INTERNAL_get_rootRotation(out value); return value; }
            set { INTERNAL_set_rootRotation(ref value); }
        }
    }
}
