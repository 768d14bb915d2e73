// Levels of detail as scripts see them beside the generated externs of area 30: a level is its
// screen-relative transition height, its fade transition width and its renderers.
namespace ZanthEngine
{
    public enum LODFadeMode
    {
        None = 0,
        CrossFade = 1,
        Percentage = 2,
    }

    public partial struct LOD
    {
        public float screenRelativeTransitionHeight;
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
        {
            this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
            this.fadeTransitionWidth = 0;
            this.renderers = renderers;
        }
    }

    public partial class LODGroup : Component
    {
        public Vector3 localReferencePoint
        {
            get { Vector3 value; INTERNAL_get_localReferencePoint(out value); return value; }
            set { INTERNAL_set_localReferencePoint(ref value); }
        }
    }
}
