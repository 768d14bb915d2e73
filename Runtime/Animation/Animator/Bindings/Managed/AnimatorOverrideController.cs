namespace ZanthEngine
{
    // Plays another controller's state machines with some of its clips replaced. A clip is named by
    // itself or by its name; the controller's clips are matched by name.
    public sealed partial class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController()
        {
            Internal_CreateAnimationSet(this);
        }

        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }

        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value, true); }
        }
    }
}
