// The effect components as scripts see them beside their generated externs: the lens flare's
// colour over the natives that take it by address.
namespace ZanthEngine
{
    public sealed partial class LensFlare : Behaviour
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
    }

    public sealed partial class Projector : Behaviour {}
}
