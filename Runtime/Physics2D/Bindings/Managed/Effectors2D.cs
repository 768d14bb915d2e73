namespace ZanthEngine
{
    // What a force effector pushes: the body's centre of mass or the centre of its touching colliders.
    public enum EffectorSelection2D
    {
        Rigidbody = 0,
        Collider = 1
    }

    // How the point effector's force falls off with distance.
    public enum EffectorForceMode2D
    {
        Constant = 0,
        InverseLinear = 1,
        InverseSquared = 2
    }

    public partial class Effector2D : Behaviour {}
    public sealed partial class AreaEffector2D : Effector2D {}
    public sealed partial class BuoyancyEffector2D : Effector2D {}
    public sealed partial class PointEffector2D : Effector2D {}
    public sealed partial class PlatformEffector2D : Effector2D {}
    public sealed partial class SurfaceEffector2D : Effector2D {}
}
