// The wind zone as scripts see it beside its generated externs: its two kinds.
namespace ZanthEngine
{
    public enum WindZoneMode { Directional = 0, Spherical = 1 }

    public sealed partial class WindZone : Component
    {
    }
}
