namespace ZanthEngine
{
    // A legacy Animation component's playing record of one clip; its members come with the legacy
    // animation bindings.
    public sealed partial class AnimationState {}
}
