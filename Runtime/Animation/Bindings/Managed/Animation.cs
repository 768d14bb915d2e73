using System.Collections;

namespace ZanthEngine
{
    public enum PlayMode
    {
        StopSameLayer = 0,
        StopAll = 4,
    }

    public enum QueueMode
    {
        CompleteOthers = 0,
        PlayNow = 2,
    }

    public enum AnimationBlendMode
    {
        Blend = 0,
        Additive = 1,
    }

    // The two bounds-based kinds are kept as renderer-based by the engine.
    public enum AnimationCullingType
    {
        AlwaysAnimate = 0,
        BasedOnRenderers = 1,
        BasedOnClipBounds = 2,
        BasedOnUserBounds = 3,
    }

    // The legacy animation component: its clips by name, their states and how they play.
    public sealed partial class Animation : Behaviour, IEnumerable
    {
        public void Stop() { INTERNAL_CALL_Stop(this); }
        public void Stop(string name) { Internal_StopByName(name); }
        public void Rewind() { INTERNAL_CALL_Rewind(this); }
        public void Rewind(string name) { Internal_RewindByName(name); }
        public void Sample() { INTERNAL_CALL_Sample(this); }
        public void SyncLayer(int layer) { INTERNAL_CALL_SyncLayer(this, layer); }

        public bool Play() { return PlayDefaultAnimation(PlayMode.StopSameLayer); }
        public bool Play(PlayMode mode) { return PlayDefaultAnimation(mode); }
        public bool Play(string animation) { return Play(animation, PlayMode.StopSameLayer); }

        public void CrossFade(string animation) { CrossFade(animation, 0.3f, PlayMode.StopSameLayer); }
        public void CrossFade(string animation, float fadeLength) { CrossFade(animation, fadeLength, PlayMode.StopSameLayer); }
        public void Blend(string animation) { Blend(animation, 1.0f, 0.3f); }
        public void Blend(string animation, float targetWeight) { Blend(animation, targetWeight, 0.3f); }

        public AnimationState CrossFadeQueued(string animation)
        {
            return CrossFadeQueued(animation, 0.3f, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState CrossFadeQueued(string animation, float fadeLength)
        {
            return CrossFadeQueued(animation, fadeLength, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue)
        {
            return CrossFadeQueued(animation, fadeLength, queue, PlayMode.StopSameLayer);
        }
        public AnimationState PlayQueued(string animation)
        {
            return PlayQueued(animation, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState PlayQueued(string animation, QueueMode queue)
        {
            return PlayQueued(animation, queue, PlayMode.StopSameLayer);
        }

        public void AddClip(AnimationClip clip, string newName) { AddClip(clip, newName, int.MinValue, int.MaxValue, false); }
        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame)
        {
            AddClip(clip, newName, firstFrame, lastFrame, false);
        }
        public void RemoveClip(string clipName) { RemoveClip2(clipName); }

        public AnimationState this[string name] { get { return GetState(name); } }

        // The clip of the state of that name; null when the component has no such state.
        public AnimationClip GetClip(string name)
        {
            AnimationState state = GetState(name);
            return state == null ? null : state.clip;
        }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }

        public IEnumerator GetEnumerator() { return new Enumerator(this); }

        // Walks the states by index, so states added while walking are seen.
        private sealed class Enumerator : IEnumerator
        {
            private readonly Animation m_Outer;
            private int m_CurrentIndex = -1;

            internal Enumerator(Animation outer) { m_Outer = outer; }
            public object Current { get { return m_Outer.GetStateAtIndex(m_CurrentIndex); } }
            public bool MoveNext()
            {
                m_CurrentIndex++;
                return m_CurrentIndex < m_Outer.GetStateCount();
            }
            public void Reset() { m_CurrentIndex = -1; }
        }
    }
}
