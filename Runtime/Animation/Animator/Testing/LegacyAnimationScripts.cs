// Scripts of the animation binding table tests: the legacy component, its states and its clips'
// events through their public members, each answering with text.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class LegacyAnimationNatives
    {
        static string Raised(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        static AnimationEvent Named(float time, string name)
        {
            AnimationEvent e = new AnimationEvent();
            e.time = time;
            e.functionName = name;
            return e;
        }

        static string Names(AnimationClip clip)
        {
            string names = "";
            foreach (AnimationEvent e in clip.events)
                names += e.functionName + " ";
            return names;
        }

        public static string EventsThroughTheClip(AnimationClip clip)
        {
            clip.events = new AnimationEvent[] { Named(2.0f, "late"), Named(0.5f, "early") };
            clip.AddEvent(Named(2.0f, "added"));
            string answer = Names(clip) + "|";
            answer += Raised(() => clip.events = new AnimationEvent[] { Named(0.0f, "a"), Named(1.0f, "b"), null }) + "|";
            answer += Names(clip) + "|";
            answer += Raised(() => clip.AddEvent(null)) + "|";
            answer += Names(clip);
            return answer;
        }

        // The state by name twice, and whether both are one object.
        public static string OneStateObject(Animation animation, string name)
        {
            AnimationState first = animation[name];
            AnimationState second = animation[name];
            if (first == null)
                return "null";
            return (ReferenceEquals(first, second) ? "same " : "different ") + first.name;
        }

        public static string QueuedClones(Animation animation, string name)
        {
            AnimationState queued = animation.PlayQueued(name);
            AnimationState faded = animation.CrossFadeQueued(name, 0.5f, QueueMode.PlayNow);
            AnimationState state = animation[name];
            int count = 0;
            foreach (AnimationState each in animation)
                count++;
            return queued.name + "|" + faded.name + "|"
                + (ReferenceEquals(queued, faded) || ReferenceEquals(queued, state) ? "shared" : "distinct") + "|" + count;
        }

        public static string StateMembers(Animation animation, string name)
        {
            AnimationState state = animation[name];
            state.time = 0.25f;
            state.speed = 2.0f;
            state.layer = 3;
            state.weight = 0.5f;
            state.blendMode = AnimationBlendMode.Additive;
            return state.time + " " + state.speed + " " + state.layer + " " + state.weight + " " + state.blendMode + " "
                + state.length + " " + (state.clip == null ? "no clip" : "clip");
        }

        public static AnimationClip ClipByName(Animation animation, string name)
        {
            return animation.GetClip(name);
        }

        // The walk's clip added again as "Stroll".
        public static string StrollAgain(Animation animation)
        {
            animation.AddClip(animation.GetClip("Walk"), "Stroll");
            return "added";
        }

        public static string NullClipRefusals(Animation animation)
        {
            return Raised(() => animation.AddClip(null, "x")) + "|" + Raised(() => animation.RemoveClip((AnimationClip)null));
        }

        // The benchmark's two loops: the state's time, and an internal call that does nothing with
        // the same argument.
        public static float TimeLoop(AnimationState state, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
                sum += state.time;
            return sum;
        }

        public static float EmptyLoop(AnimationState state, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; i++)
                sum += EmptyCall(state);
            return sum;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern float EmptyCall(AnimationState state);
    }
}
