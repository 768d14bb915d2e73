// Scripts of the animation playable binding tests: the mixer, layer mixer, clip and offset
// playables made and driven through their managed handles, each call answering with text (a raised
// exception as its type and message).
using System;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Experimental.Director;

namespace ZanthTests
{
    public static class AnimationPlayableCalls
    {
        static string Guard(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                // A call made through reflection raises the binding's exception wrapped.
                if (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string Text(Vector3 v) { return v.x + " " + v.y + " " + v.z; }
        static string Text(Quaternion q) { return q.x + " " + q.y + " " + q.z + " " + q.w; }

        public static AnimationMixerPlayable CreateMixer() { return AnimationMixerPlayable.Create(); }
        public static AnimationLayerMixerPlayable CreateLayerMixer() { return AnimationLayerMixerPlayable.Create(); }
        public static AnimationOffsetPlayable CreateOffset() { return AnimationOffsetPlayable.Create(); }
        public static AnimationClipPlayable CreateClip(AnimationClip clip) { return AnimationClipPlayable.Create(clip); }

        public static string ClipDefaults(AnimationClipPlayable playable, AnimationClip expected)
        {
            AnimationClip clip = playable.clip;
            string bound = clip == null ? "none" : (ReferenceEquals(clip, expected) ? "same" : "other");
            return bound + " " + playable.speed + " " + playable.applyFootIK + " " + playable.removeStartOffset;
        }

        // Speeds are stored as given; the flags read back what was set.
        public static string ClipSettings(AnimationClipPlayable playable)
        {
            string text = "";
            foreach (float speed in new float[] { -2.5f, 0f, float.NaN })
            {
                playable.speed = speed;
                text += playable.speed + " ";
            }
            playable.applyFootIK = false;
            text += playable.applyFootIK + " ";
            playable.applyFootIK = true;
            playable.removeStartOffset = true;
            return text + playable.applyFootIK + " " + playable.removeStartOffset;
        }

        public static string Offset(AnimationOffsetPlayable playable)
        {
            string text = Text(playable.position) + " | " + Text(playable.rotation);
            Vector3 position;
            position.x = 1.5f;
            position.y = -2f;
            position.z = 3.25f;
            playable.position = position;
            text += " | " + Text(playable.position);
            Quaternion rotation;
            rotation.x = 0f;
            rotation.y = 0f;
            rotation.z = 0f;
            rotation.w = 2f;
            playable.rotation = rotation;
            text += " | " + Text(playable.rotation);
            rotation.w = 0f;
            playable.rotation = rotation;
            return text + " | " + Text(playable.rotation);
        }

        // Every clip and offset call on a handle, in the order of their tables.
        public static string BadClipCalls(AnimationClipPlayable playable)
        {
            string[] answers =
            {
                Guard(() => playable.clip == null ? "null" : "clip"),
                Guard(() => playable.speed.ToString()),
                Guard(() => { playable.speed = 3f; return "-"; }),
                Guard(() => playable.applyFootIK.ToString()),
                Guard(() => { playable.applyFootIK = false; return "-"; }),
                Guard(() => playable.removeStartOffset.ToString()),
                Guard(() => { playable.removeStartOffset = true; return "-"; }),
            };
            return string.Join("\n", answers);
        }

        public static string BadOffsetCalls(AnimationOffsetPlayable playable)
        {
            Vector3 position = new Vector3();
            Quaternion rotation = new Quaternion();
            string[] answers =
            {
                Guard(() => Text(playable.position)),
                Guard(() => { playable.position = position; return "-"; }),
                Guard(() => Text(playable.rotation)),
                Guard(() => { playable.rotation = rotation; return "-"; }),
            };
            return string.Join("\n", answers);
        }

        // Every controller playable call that takes a handle, one answer a line.
        public static string EveryControllerCall(AnimatorControllerPlayable p)
        {
            var clips = new System.Collections.Generic.List<AnimatorClipInfo>();
            Func<string>[] calls =
            {
                () => p.animatorController == null ? "null" : "controller",
                () => p.layerCount.ToString(),
                () => p.GetLayerName(0),
                () => p.GetLayerIndex("Base").ToString(),
                () => p.GetLayerWeight(0).ToString(),
                () => { p.SetLayerWeight(0, 1f); return "-"; },
                () => p.GetCurrentAnimatorStateInfo(0).ToString(),
                () => p.GetNextAnimatorStateInfo(0).ToString(),
                () => p.GetAnimatorTransitionInfo(0).ToString(),
                () => p.GetCurrentAnimatorClipInfo(0).Length.ToString(),
                () => { p.GetCurrentAnimatorClipInfo(0, clips); return "-"; },
                () => p.GetCurrentAnimatorClipInfoCount(0).ToString(),
                () => p.GetNextAnimatorClipInfo(0).Length.ToString(),
                () => p.ResolveHash(5),
                () => p.IsInTransition(0).ToString(),
                () => p.parameterCount.ToString(),
                () => p.parameters.Length.ToString(),
                () => { p.CrossFadeInFixedTime(5, 0.5f); return "-"; },
                () => { p.CrossFade(5, 0.5f); return "-"; },
                () => { p.PlayInFixedTime(5); return "-"; },
                () => { p.Play(5); return "-"; },
                () => p.HasState(0, 5).ToString(),
                () => { p.SetFloat("Speed", 1f); return "-"; },
                () => { p.SetFloat(5, 1f); return "-"; },
                () => p.GetFloat("Speed").ToString(),
                () => p.GetFloat(5).ToString(),
                () => { p.SetBool("Flag", true); return "-"; },
                () => { p.SetBool(5, true); return "-"; },
                () => p.GetBool("Flag").ToString(),
                () => p.GetBool(5).ToString(),
                () => { p.SetInteger("Count", 1); return "-"; },
                () => { p.SetInteger(5, 1); return "-"; },
                () => p.GetInteger("Count").ToString(),
                () => p.GetInteger(5).ToString(),
                () => { p.SetTrigger("Jump"); return "-"; },
                () => { p.SetTrigger(5); return "-"; },
                () => { p.ResetTrigger("Jump"); return "-"; },
                () => { p.ResetTrigger(5); return "-"; },
                () => p.IsParameterControlledByCurve("Speed").ToString(),
                () => p.IsParameterControlledByCurve(5).ToString(),
            };
            string[] answers = new string[calls.Length];
            for (int i = 0; i < calls.Length; ++i)
                answers[i] = Guard(calls[i]);
            return string.Join("\n", answers);
        }

        // The graph's own calls take the base handle, which scripts reach through its two fields.
        static Playable AsPlayable(object handle)
        {
            FieldInfo node = handle.GetType().GetField("node", BindingFlags.Instance | BindingFlags.NonPublic);
            FieldInfo version = handle.GetType().GetField("version", BindingFlags.Instance | BindingFlags.NonPublic);
            object playable = new Playable();
            typeof(Playable).GetField("node", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(playable, node.GetValue(handle));
            typeof(Playable).GetField("version", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(playable, version.GetValue(handle));
            return (Playable)playable;
        }

        static object Invoke(Type type, string method, params object[] arguments)
        {
            return type.GetMethod(method, BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public).Invoke(null, arguments);
        }

        // A feeds B, then B is offered to A: the second connection is refused, and setting the
        // time on either still returns.
        public static string Cycle(AnimationMixerPlayable a, AnimationMixerPlayable b)
        {
            return Guard(() => CycleCalls(a, b));
        }

        static string CycleCalls(AnimationMixerPlayable a, AnimationMixerPlayable b)
        {
            object[] first = { AsPlayable(a), AsPlayable(b), 0, -1 };
            bool connected = (bool)Invoke(typeof(Playables), "INTERNAL_CALL_ConnectInternal", first);
            object[] back = { AsPlayable(b), AsPlayable(a), 0, -1 };
            bool cyclic = (bool)Invoke(typeof(Playables), "INTERNAL_CALL_ConnectInternal", back);
            object[] setA = { AsPlayable(a), 1.5 };
            Invoke(typeof(Playable), "INTERNAL_CALL_SetTimeInternal", setA);
            object[] setB = { AsPlayable(b), 2.5 };
            Invoke(typeof(Playable), "INTERNAL_CALL_SetTimeInternal", setB);
            return connected + " " + cyclic;
        }
    }
}
