// RectTransform: the Transform of user-interface elements, placed by anchors, a pivot, an anchored
// position and a size delta inside its parent's rectangle. The layout members go through the
// bindings of area 51: a value within a few units in the last place of the stored one changes
// nothing, anything else is stored and the rectangle updated at once. The player keeps no driven
// properties; their members answer null and 0.
namespace ZanthEngine
{
    public partial class RectTransform : Transform
    {
        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(this, out value); return value; }
        }

        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(this, out value); return value; }
            set { INTERNAL_set_anchorMin(this, ref value); }
        }

        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(this, out value); return value; }
            set { INTERNAL_set_anchorMax(this, ref value); }
        }

        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(this, out value); return value; }
            set { INTERNAL_set_anchoredPosition(this, ref value); }
        }

        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(this, out value); return value; }
            set { INTERNAL_set_sizeDelta(this, ref value); }
        }

        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(this, out value); return value; }
            set { INTERNAL_set_pivot(this, ref value); }
        }

        public Object drivenByObject
        {
            get { return get_drivenByObject(this); }
            set { set_drivenByObject(this, value); }
        }

        public int drivenProperties
        {
            get { return get_drivenProperties(this); }
            set { set_drivenProperties(this, value); }
        }

        // Called by the engine after a RectTransform's layout was read or its game object deactivated;
        // nothing in the player drives layout properties.
        static void SendReapplyDrivenProperties(RectTransform driven) {}
    }

    // Records which layout properties an object drives; the player records nothing.
    public partial struct DrivenRectTransformTracker {}
}
