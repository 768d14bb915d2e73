namespace ZanthEngine
{
    // The screen overlays that a camera's GUILayer draws above the scene: screen text and screen
    // textures derive from it.
    public partial class GUIElement : Behaviour
    {
        // The element's rectangle in screen pixels for the camera (the whole screen without one).
        public Rect GetScreenRect(Camera camera)
        {
            Rect result;
            INTERNAL_CALL_GetScreenRect(this, camera, out result);
            return result;
        }
        public Rect GetScreenRect() { return GetScreenRect(null); }

        // Whether the screen position lies in the element; z is ignored.
        public bool HitTest(Vector3 screenPosition, Camera camera) { return INTERNAL_CALL_HitTest(this, ref screenPosition, camera); }
        public bool HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition, null); }
    }

    public sealed partial class GUITexture : GUIElement
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
        public Rect pixelInset
        {
            get { Rect value; INTERNAL_get_pixelInset(out value); return value; }
            set { INTERNAL_set_pixelInset(ref value); }
        }
    }

    public sealed partial class GUILayer : Behaviour
    {
        // The topmost element under the screen position as this layer's camera sees it, or null.
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition); }
    }
}
