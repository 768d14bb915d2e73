namespace ZanthEngine
{
    // What an Animator plays: the compiled state machine of a controller asset. Scripts can read the
    // clips it uses; its members come with the animation bindings.
    public partial class RuntimeAnimatorController : Object
    {
    }
}
