// The scene's environment as scripts see it beside its generated externs: the fog and ambient
// enumerations, and the colour and probe properties over the natives that take them by address.
// Nothing is kept here: every call reaches the active scene's settings.
namespace ZanthEngine
{
    public enum FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 }

    public sealed partial class RenderSettings : Object
    {
        RenderSettings() {}

        public static Color ambientSkyColor
        {
            get { Color value; INTERNAL_get_ambientSkyColor(out value); return value; }
            set { INTERNAL_set_ambientSkyColor(ref value); }
        }

        public static Color ambientLight
        {
            get { Color value; INTERNAL_get_ambientLight(out value); return value; }
            set { INTERNAL_set_ambientLight(ref value); }
        }

        public static Color ambientEquatorColor
        {
            get { Color value; INTERNAL_get_ambientEquatorColor(out value); return value; }
            set { INTERNAL_set_ambientEquatorColor(ref value); }
        }

        public static Color ambientGroundColor
        {
            get { Color value; INTERNAL_get_ambientGroundColor(out value); return value; }
            set { INTERNAL_set_ambientGroundColor(ref value); }
        }

        // Inlined, so that a read and write back cost the two internal calls and no extra copy.
        public static Rendering.SphericalHarmonicsL2 ambientProbe
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
            get { Rendering.SphericalHarmonicsL2 value; INTERNAL_get_ambientProbe(out value); return value; }
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
            set { INTERNAL_set_ambientProbe(ref value); }
        }

        public static Color fogColor
        {
            get { Color value; INTERNAL_get_fogColor(out value); return value; }
            set { INTERNAL_set_fogColor(ref value); }
        }
    }

    public sealed partial class Skybox : Behaviour {}
}

namespace ZanthEngine.Rendering
{
    public enum AmbientMode { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 }
    public enum DefaultReflectionMode { Skybox = 0, Custom = 1 }
}
