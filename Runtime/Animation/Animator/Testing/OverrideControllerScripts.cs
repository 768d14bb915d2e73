// Scripts of the override controller binding tests: creation, the controller property, the
// indexers and the clip lists as a script sees them, each answering with text.
using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class OverrideControllerNatives
    {
        const BindingFlags kInternal = BindingFlags.Instance | BindingFlags.NonPublic;

        // The controller's internal members, as the engine's own managed code calls them.
        static object Call(AnimatorOverrideController overrides, string method, params object[] arguments)
        {
            try
            {
                return typeof(AnimatorOverrideController).GetMethod(method, kInternal).Invoke(overrides, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static AnimatorOverrideController Create(RuntimeAnimatorController controller)
        {
            var overrides = new AnimatorOverrideController();
            overrides.runtimeAnimatorController = controller;
            return overrides;
        }

        public static RuntimeAnimatorController Controller(AnimatorOverrideController overrides)
        {
            return overrides.runtimeAnimatorController;
        }

        public static void Nest(AnimatorOverrideController overrides, AnimatorOverrideController other)
        {
            overrides.runtimeAnimatorController = other;
        }

        public static void SetByName(AnimatorOverrideController overrides, string name, AnimationClip clip)
        {
            overrides[name] = clip;
        }

        public static void SetByClip(AnimatorOverrideController overrides, AnimationClip original, AnimationClip clip)
        {
            overrides[original] = clip;
        }

        public static AnimationClip GetByName(AnimatorOverrideController overrides, string name, bool effective)
        {
            return (AnimationClip)Call(overrides, "Internal_GetClipByName", name, effective);
        }

        public static AnimationClip GetByClip(AnimatorOverrideController overrides, AnimationClip original, bool effective)
        {
            return (AnimationClip)Call(overrides, "Internal_GetClip", original, effective);
        }

        public static AnimationClip[] Original(AnimatorOverrideController overrides)
        {
            return (AnimationClip[])Call(overrides, "GetOriginalClips");
        }

        public static AnimationClip[] Overrides(AnimatorOverrideController overrides)
        {
            return (AnimationClip[])Call(overrides, "GetOverrideClips");
        }

        public static AnimationClip[] Effective(AnimatorOverrideController overrides)
        {
            return overrides.animationClips;
        }

        // Every member on a controller whose native object is gone: each raise as its type and
        // message, one line per member.
        public static string Refusals(AnimatorOverrideController overrides, AnimationClip clip)
        {
            var answers = new System.Text.StringBuilder();
            Action[] calls =
            {
                () => { var c = overrides.runtimeAnimatorController; },
                () => overrides.runtimeAnimatorController = null,
                () => Call(overrides, "Internal_GetClipByName", "A", true),
                () => Call(overrides, "Internal_SetClipByName", "A", clip),
                () => Call(overrides, "Internal_GetClip", clip, true),
                () => Call(overrides, "Internal_SetClip", clip, clip, true),
                () => Call(overrides, "Internal_SetDirty"),
                () => Call(overrides, "GetOriginalClips"),
                () => Call(overrides, "GetOverrideClips"),
            };
            foreach (Action call in calls)
            {
                try
                {
                    call();
                    answers.Append("none\n");
                }
                catch (Exception e)
                {
                    answers.Append(e.GetType().Name + ": " + e.Message + "\n");
                }
            }
            return answers.ToString();
        }
    }
}
