using System;

namespace ZanthEngine
{
    // One animation: curves, events and settings.
    public sealed partial class AnimationClip : Motion
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }

        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }

        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }

        public AnimationEvent[] events
        {
            get { return (AnimationEvent[])GetEventsInternal(); }
            set { SetEventsInternal(value); }
        }

        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }
    }
}
