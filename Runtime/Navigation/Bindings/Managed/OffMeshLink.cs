// The manually placed off-mesh link component as scripts see it: its two end-point transforms, its
// area, cost and direction, and whether an agent is crossing it. The bound members come from the
// binding manifest of area 71.
namespace ZanthEngine.AI
{
    public sealed partial class OffMeshLink : Behaviour
    {
    }

    public partial struct OffMeshLinkData
    {
        // The link component the agent crosses; null for a link the mesh generated.
        public OffMeshLink offMeshLink { get { return GetOffMeshLinkInternal(m_InstanceID); } }
    }
}
