namespace ZanthEngine
{
    // The legacy animation component; its members come with the animation bindings.
    public sealed partial class Animation : Behaviour {}
}
