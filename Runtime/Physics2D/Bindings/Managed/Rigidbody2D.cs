using System;

namespace ZanthEngine
{
    // How a 2D body moves: by the solver, only as scripts move it, or not at all.
    public enum RigidbodyType2D
    {
        Dynamic = 0,
        Kinematic = 1,
        Static = 2
    }

    [Flags]
    public enum RigidbodyConstraints2D
    {
        None = 0,
        FreezePositionX = 1,
        FreezePositionY = 2,
        FreezePosition = 3,
        FreezeRotation = 4,
        FreezeAll = 7
    }

    public enum RigidbodyInterpolation2D
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2
    }

    public enum RigidbodySleepMode2D
    {
        NeverSleep = 0,
        StartAwake = 1,
        StartAsleep = 2
    }

    public enum CollisionDetectionMode2D
    {
        Discrete = 0,
        Continuous = 1
    }

    // Force adds to the step's accumulator; Impulse changes the velocity at once.
    public enum ForceMode2D
    {
        Force = 0,
        Impulse = 1
    }

    public partial class Rigidbody2D
    {
        // The body's origin, not its centre of mass; setting it teleports the body.
        public Vector2 position
        {
            get { Vector2 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Vector2 velocity
        {
            get { Vector2 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        // In the body's own frame, relative to its origin.
        public Vector2 centerOfMass
        {
            get { Vector2 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }

        public Vector2 worldCenterOfMass
        {
            get { Vector2 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }

        // Carries the body to the target during the next simulation step.
        public void MovePosition(Vector2 position)
        {
            INTERNAL_CALL_MovePosition(this, ref position);
        }

        // Degrees; turns the body by the shortest way during the next simulation step.
        public void MoveRotation(float angle)
        {
            INTERNAL_CALL_MoveRotation(this, angle);
        }

        public bool IsTouchingLayers()
        {
            return IsTouchingLayers(Physics2D.AllLayers);
        }

        public bool OverlapPoint(Vector2 point)
        {
            return INTERNAL_CALL_OverlapPoint(this, ref point);
        }

        // Every collider of the body moved along the direction; the body's own colliders are never hit.
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, distance);
        }

        public void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D.Force)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }

        // The force in the body's axes.
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode = ForceMode2D.Force)
        {
            INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, mode);
        }

        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode = ForceMode2D.Force)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }

        public void AddTorque(float torque)
        {
            AddTorque(torque, ForceMode2D.Force);
        }

        // A world point in the body's space.
        public Vector2 GetPoint(Vector2 point)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(this, ref point, out value);
            return value;
        }

        // A point of the body's space in the world.
        public Vector2 GetRelativePoint(Vector2 relativePoint)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(this, ref relativePoint, out value);
            return value;
        }

        public Vector2 GetVector(Vector2 vector)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(this, ref vector, out value);
            return value;
        }

        public Vector2 GetRelativeVector(Vector2 relativeVector)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(this, ref relativeVector, out value);
            return value;
        }

        // The velocity of the body at a world point.
        public Vector2 GetPointVelocity(Vector2 point)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(this, ref point, out value);
            return value;
        }

        // The velocity of the body at a point of its own space.
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(this, ref relativePoint, out value);
            return value;
        }
    }
}
