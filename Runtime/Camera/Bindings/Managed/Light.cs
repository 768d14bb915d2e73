// The light's managed side beside its generated externs: the enumerations scripts pass, and the
// colour property over the natives that take it by address.
namespace ZanthEngine
{
    public enum LightType
    {
        Spot = 0,
        Directional = 1,
        Point = 2,
        Area = 3,
    }

    public enum LightShadows
    {
        None = 0,
        Hard = 1,
        Soft = 2,
    }

    public enum LightRenderMode
    {
        Auto = 0,
        ForcePixel = 1,
        ForceVertex = 2,
    }

    namespace Rendering
    {
        public enum LightShadowResolution
        {
            FromQualitySettings = -1,
            Low = 0,
            Medium = 1,
            High = 2,
            VeryHigh = 3,
        }

        public enum LightEvent
        {
            BeforeShadowMap = 0,
            AfterShadowMap = 1,
            BeforeScreenspaceMask = 2,
            AfterScreenspaceMask = 3,
        }
    }

    public sealed partial class Flare : Object {}

    public sealed partial class Light : Behaviour
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
    }
}
