using System;

namespace ZanthEngine.Experimental.Director
{
    // Handles to the native animation playables a script builds graphs from: the graph's node and
    // the node version each was made for, laid out as every playable handle is. A default value
    // names nothing and every call on it raises.
    public partial struct AnimationMixerPlayable
    {
        internal IntPtr node;
        internal int version;

        public static AnimationMixerPlayable Create()
        {
            AnimationMixerPlayable handle;
            InternalCreate(out handle);
            return handle;
        }
    }

    public partial struct AnimationLayerMixerPlayable
    {
        internal IntPtr node;
        internal int version;

        public static AnimationLayerMixerPlayable Create()
        {
            AnimationLayerMixerPlayable handle;
            InternalCreate(out handle);
            return handle;
        }
    }

    // Plays one clip; its duration is the clip's length.
    public partial struct AnimationClipPlayable
    {
        internal IntPtr node;
        internal int version;

        public static AnimationClipPlayable Create(AnimationClip clip)
        {
            AnimationClipPlayable handle;
            InternalCreate(clip, out handle);
            return handle;
        }

        public AnimationClip clip { get { return GetAnimationClip(ref this); } }
        public float speed { get { return GetSpeed(ref this); } set { SetSpeed(ref this, value); } }
        public bool applyFootIK { get { return GetApplyFootIK(ref this); } set { SetApplyFootIK(ref this, value); } }
        public bool removeStartOffset { get { return GetRemoveStartOffset(ref this); } set { SetRemoveStartOffset(ref this, value); } }

        // The same node as a plain playable, for the calls every playable takes (a player's Play).
        public static implicit operator Playable(AnimationClipPlayable playable)
        {
            Playable plain;
            plain.node = playable.node;
            plain.version = playable.version;
            return plain;
        }
    }

    // Moves and turns the root its inputs evaluate.
    public partial struct AnimationOffsetPlayable
    {
        internal IntPtr node;
        internal int version;

        public static AnimationOffsetPlayable Create()
        {
            AnimationOffsetPlayable handle;
            InternalCreate(out handle);
            return handle;
        }

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_CALL_GetPosition(ref this, out value); return value; }
            set { INTERNAL_CALL_SetPosition(ref this, ref value); }
        }

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_CALL_GetRotation(ref this, out value); return value; }
            set { INTERNAL_CALL_SetRotation(ref this, ref value); }
        }
    }
}
