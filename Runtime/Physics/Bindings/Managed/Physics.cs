namespace ZanthEngine
{
    // The physics settings: gravity and the thresholds the bodies start with, the solver's default
    // iteration counts, what queries hit, and which layers collide (the bound members of area 67).
    public partial class Physics
    {
        public static Vector3 gravity
        {
            get { Vector3 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }
    }
}
