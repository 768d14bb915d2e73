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
            get { Rect value; INTERNAL_get_rect(out value); return value; }
        }

        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; }
            set { INTERNAL_set_anchorMin(ref value); }
        }

        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; }
            set { INTERNAL_set_anchorMax(ref value); }
        }

        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }

        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; }
            set { INTERNAL_set_sizeDelta(ref value); }
        }

        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }

        // Called by the engine after a RectTransform's layout was read or its game object deactivated;
        // nothing in the player drives layout properties.
        static void SendReapplyDrivenProperties(RectTransform driven) {}
    }

    // Records which layout properties an object drives; the player records nothing.
    public partial struct DrivenRectTransformTracker {}
}
