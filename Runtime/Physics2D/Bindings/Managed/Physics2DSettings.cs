namespace ZanthEngine
{
    // The project's 2D settings as scripts change them at run time; the other settings and switches
    // are properties and methods of their own bindings.
    public partial class Physics2D
    {
        // Setting a gravity other than zero wakes the sleeping bodies that gravity moves.
        public static Vector2 gravity
        {
            get { Vector2 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }

        public static Color colliderAwakeColor
        {
            get { Color value; INTERNAL_get_colliderAwakeColor(out value); return value; }
            set { INTERNAL_set_colliderAwakeColor(ref value); }
        }

        public static Color colliderAsleepColor
        {
            get { Color value; INTERNAL_get_colliderAsleepColor(out value); return value; }
            set { INTERNAL_set_colliderAsleepColor(ref value); }
        }

        public static Color colliderContactColor
        {
            get { Color value; INTERNAL_get_colliderContactColor(out value); return value; }
            set { INTERNAL_set_colliderContactColor(ref value); }
        }

        public static Color colliderAABBColor
        {
            get { Color value; INTERNAL_get_colliderAABBColor(out value); return value; }
            set { INTERNAL_set_colliderAABBColor(ref value); }
        }
    }
}
