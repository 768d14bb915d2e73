namespace ZanthEngine
{
    // One animation: curves, events and settings; its members come with the animation bindings.
    public sealed partial class AnimationClip : Motion {}
}
