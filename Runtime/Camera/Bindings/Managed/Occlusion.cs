// The occlusion components as scripts see them beside their generated externs: the area's box in
// its game object's local space, by address, so that reading it allocates nothing.
namespace ZanthEngine
{
    public sealed partial class OcclusionArea : Component
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }

        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    public sealed partial class OcclusionPortal : Component
    {
    }
}
