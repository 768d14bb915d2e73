namespace ZanthEngine
{
    // Friction and bounciness that 2D colliders and bodies share.
    public sealed partial class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D()
        {
            Internal_Create(this, null);
        }

        public PhysicsMaterial2D(string name)
        {
            Internal_Create(this, name);
        }
    }

    public partial class PhysicsUpdateBehaviour2D : Behaviour {}

    // Forces added to the body on its game object at every fixed step.
    public sealed partial class ConstantForce2D : PhysicsUpdateBehaviour2D
    {
        public Vector2 force
        {
            get { Vector2 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }

        // In the body's axes.
        public Vector2 relativeForce
        {
            get { Vector2 value; INTERNAL_get_relativeForce(out value); return value; }
            set { INTERNAL_set_relativeForce(ref value); }
        }
    }
}
