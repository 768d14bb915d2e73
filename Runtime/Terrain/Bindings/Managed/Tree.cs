// The tree component as scripts see it: whether it has SpeedTree wind, and the tree data the
// player never keeps. The bound members come from the binding manifest of area 74.
namespace ZanthEngine
{
    public sealed partial class Tree : Component
    {
    }
}
