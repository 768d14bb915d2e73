// The quality levels as scripts see them beside their generated externs (area 11): the level names,
// switching levels, and every setting of the level in force. The four-cascade split travels by
// address.
namespace ZanthEngine
{
    public enum ShadowQuality
    {
        Disable = 0,
        HardOnly = 1,
        All = 2,
    }

    public enum ShadowResolution
    {
        Low = 0,
        Medium = 1,
        High = 2,
        VeryHigh = 3,
    }

    public enum ShadowProjection
    {
        CloseFit = 0,
        StableFit = 1,
    }

    public enum BlendWeights
    {
        OneBone = 1,
        TwoBones = 2,
        FourBones = 4,
    }

    public enum ColorSpace
    {
        Uninitialized = -1,
        Gamma = 0,
        Linear = 1,
    }

    public sealed partial class QualitySettings : Object
    {
        QualitySettings() {}

        public static Vector3 shadowCascade4Split
        {
            get { Vector3 value; INTERNAL_get_shadowCascade4Split(out value); return value; }
            set { INTERNAL_set_shadowCascade4Split(ref value); }
        }
    }
}
