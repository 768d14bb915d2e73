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
