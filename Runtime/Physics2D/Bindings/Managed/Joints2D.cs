namespace ZanthEngine
{
    // The 2D joints as scripts see them; their members come with the 2D joint bindings.
    public partial class Joint2D : Behaviour {}
    public partial class AnchoredJoint2D : Joint2D {}
    public sealed partial class DistanceJoint2D : AnchoredJoint2D {}
    public sealed partial class FixedJoint2D : AnchoredJoint2D {}
    public sealed partial class FrictionJoint2D : AnchoredJoint2D {}
    public sealed partial class HingeJoint2D : AnchoredJoint2D {}
    public sealed partial class SliderJoint2D : AnchoredJoint2D {}
    public sealed partial class SpringJoint2D : AnchoredJoint2D {}
    public sealed partial class WheelJoint2D : AnchoredJoint2D {}
    public sealed partial class RelativeJoint2D : Joint2D {}
    public sealed partial class TargetJoint2D : Joint2D {}
}
