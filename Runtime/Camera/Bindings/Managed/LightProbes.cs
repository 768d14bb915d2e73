// The light probe components and the probe value as scripts see them beside their generated
// externs: the proxy volume's box settings by address, its modes as enums, and the 27 floats of a
// probe with the operations that fill it.
namespace ZanthEngine
{
    public sealed partial class LightProbeProxyVolume : Behaviour
    {
        public enum ResolutionMode { Automatic = 0, Custom = 1 }
        public enum BoundingBoxMode { AutomaticLocal = 0, AutomaticWorld = 1, Custom = 2 }
        public enum ProbePositionMode { CellCorner = 0, CellCenter = 1 }
        public enum RefreshMode { Automatic = 0, EveryFrame = 1, ViaScripting = 2 }

        public Bounds boundsGlobal
        {
            get { Bounds value; INTERNAL_get_boundsGlobal(out value); return value; }
        }

        public Vector3 sizeCustom
        {
            get { Vector3 value; INTERNAL_get_sizeCustom(out value); return value; }
            set { INTERNAL_set_sizeCustom(ref value); }
        }

        public Vector3 originCustom
        {
            get { Vector3 value; INTERNAL_get_originCustom(out value); return value; }
            set { INTERNAL_set_originCustom(ref value); }
        }

    }

    public sealed partial class LightProbeGroup : Behaviour
    {
    }
}

namespace ZanthEngine.Rendering
{
    // Nine coefficients per channel, red, green, then blue: the layout the natives write through.
    public partial struct SphericalHarmonicsL2
    {
#pragma warning disable 169, 414, 649
        private float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        private float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        private float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;
#pragma warning restore 169, 414, 649
    }
}

namespace ZanthEngine
{
    public enum LightmapsMode { NonDirectional = 0, CombinedDirectional = 1, SeparateDirectional = 2 }
    public enum LightmapsModeLegacy { Single = 0, Dual = 1, Directional = 2 }

    // A lightmap pair as scripts see it. Native code writes the two references at the offsets the
    // runtime reports for the first two fields, so their order is part of the contract.
    public sealed partial class LightmapData
    {
#pragma warning disable 649
        internal Texture2D m_Lightmap;
        internal Texture2D m_IndirectLightmap;
#pragma warning restore 649

        public Texture2D lightmap { get { return m_Lightmap; } set { m_Lightmap = value; } }
        public Texture2D indirectLightmap { get { return m_IndirectLightmap; } set { m_IndirectLightmap = value; } }
    }

    public sealed partial class LightmapSettings : Object
    {
        LightmapSettings() {}
    }

    public sealed partial class LightProbes : Object
    {
        LightProbes() {}

        // The scene's probes sampled at the position, starting at the renderer's cell when one is given.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out Rendering.SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }
    }
}
