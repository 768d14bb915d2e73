// The navigation obstacle component as scripts see it: a capsule or box that agents avoid and that
// can carve holes into the mesh. The bound members come from the binding manifest of area 71.
namespace ZanthEngine.AI
{
    public enum NavMeshObstacleShape
    {
        Capsule = 0,
        Box = 1,
    }

    public sealed partial class NavMeshObstacle : Behaviour
    {
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }

        // Full lengths; the obstacle keeps half of each.
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }
}
