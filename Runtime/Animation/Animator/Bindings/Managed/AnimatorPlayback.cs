namespace ZanthEngine
{
    // What an Animator does while the renderers under it are out of sight.
    public enum AnimatorCullingMode
    {
        AlwaysAnimate = 0,
        CullUpdateTransforms = 1,
        CullCompletely = 2,
    }

    // What an Animator's recorder is doing.
    public enum AnimatorRecorderMode
    {
        Offline = 0,
        Playback = 1,
        Record = 2,
    }

    // The human bone ids of an avatar: the 24 body bones, then the fifteen bones of the left hand
    // and of the right, finger by finger (thumb, index, middle, ring, little), each proximal,
    // intermediate and distal.
    public enum HumanBodyBones
    {
        Hips = 0,
        LeftUpperLeg = 1,
        RightUpperLeg = 2,
        LeftLowerLeg = 3,
        RightLowerLeg = 4,
        LeftFoot = 5,
        RightFoot = 6,
        Spine = 7,
        Chest = 8,
        Neck = 9,
        Head = 10,
        LeftShoulder = 11,
        RightShoulder = 12,
        LeftUpperArm = 13,
        RightUpperArm = 14,
        LeftLowerArm = 15,
        RightLowerArm = 16,
        LeftHand = 17,
        RightHand = 18,
        LeftToes = 19,
        RightToes = 20,
        LeftEye = 21,
        RightEye = 22,
        Jaw = 23,
        LeftThumbProximal = 24,
        LeftThumbIntermediate = 25,
        LeftThumbDistal = 26,
        LeftIndexProximal = 27,
        LeftIndexIntermediate = 28,
        LeftIndexDistal = 29,
        LeftMiddleProximal = 30,
        LeftMiddleIntermediate = 31,
        LeftMiddleDistal = 32,
        LeftRingProximal = 33,
        LeftRingIntermediate = 34,
        LeftRingDistal = 35,
        LeftLittleProximal = 36,
        LeftLittleIntermediate = 37,
        LeftLittleDistal = 38,
        RightThumbProximal = 39,
        RightThumbIntermediate = 40,
        RightThumbDistal = 41,
        RightIndexProximal = 42,
        RightIndexIntermediate = 43,
        RightIndexDistal = 44,
        RightMiddleProximal = 45,
        RightMiddleIntermediate = 46,
        RightMiddleDistal = 47,
        RightRingProximal = 48,
        RightRingIntermediate = 49,
        RightRingDistal = 50,
        RightLittleProximal = 51,
        RightLittleIntermediate = 52,
        RightLittleDistal = 53,
        LastBone = 54,
    }

    // The state changes and bone lookups by name: a state's name is hashed as the engine hashes it
    // (Animator.StringToHash), and a layer of -1 finds the state in any layer. Without a time the
    // state starts from its beginning, unless it is already the one playing.
    public partial class Animator
    {
        public void Play(string stateName)
        {
            Play(StringToHash(stateName), -1, float.NegativeInfinity);
        }

        public void Play(string stateName, int layer)
        {
            Play(StringToHash(stateName), layer, float.NegativeInfinity);
        }

        public void Play(string stateName, int layer, float normalizedTime)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }

        public void Play(int stateNameHash)
        {
            Play(stateNameHash, -1, float.NegativeInfinity);
        }

        public void Play(int stateNameHash, int layer)
        {
            Play(stateNameHash, layer, float.NegativeInfinity);
        }

        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
        }

        // A cross-fade of transitionDuration, in multiples of the state's length.
        public void CrossFade(string stateName, float transitionDuration)
        {
            CrossFade(StringToHash(stateName), transitionDuration, -1, float.NegativeInfinity);
        }

        public void CrossFade(string stateName, float transitionDuration, int layer)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, float.NegativeInfinity);
        }

        public void CrossFade(string stateName, float transitionDuration, int layer, float normalizedTime)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }

        public void CrossFade(int stateNameHash, float transitionDuration)
        {
            CrossFade(stateNameHash, transitionDuration, -1, float.NegativeInfinity);
        }

        public void CrossFade(int stateNameHash, float transitionDuration, int layer)
        {
            CrossFade(stateNameHash, transitionDuration, layer, float.NegativeInfinity);
        }

        // A cross-fade of transitionDuration seconds.
        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
        }

        // Null without a human avatar, or for a bone the avatar does not map.
        public Transform GetBoneTransform(HumanBodyBones humanBoneId)
        {
            return GetBoneTransform((int)humanBoneId);
        }
    }
}
