namespace ZanthEngine
{
    // The four limb goals of a human rig, in the engine's goal order.
    public enum AvatarIKGoal
    {
        LeftFoot = 0,
        RightFoot = 1,
        LeftHand = 2,
        RightHand = 3
    }

    // The middle joint of each goal's limb, numbered as its goal.
    public enum AvatarIKHint
    {
        LeftKnee = 0,
        RightKnee = 1,
        LeftElbow = 2,
        RightElbow = 3
    }

    // What a script sets on a human rig's pose before the IK step, mostly from OnAnimatorIK: the
    // body, the limb goals with their hints, the look-at and single bone rotations. Outside a bound
    // human rig, or for a goal other than the four, the reads give zero, the identity or 0 and the
    // writes are dropped; weights are kept as given and limited only where the IK step uses them.
    public partial class Animator
    {
        public Vector3 bodyPosition
        {
            get
            {
                Vector3 value;
                INTERNAL_CALL_GetBodyPositionInternal(this, out value);
                return value;
            }
            set { INTERNAL_CALL_SetBodyPositionInternal(this, ref value); }
        }

        public Quaternion bodyRotation
        {
            get
            {
                Quaternion value;
                INTERNAL_CALL_GetBodyRotationInternal(this, out value);
                return value;
            }
            set { INTERNAL_CALL_SetBodyRotationInternal(this, ref value); }
        }

        public Vector3 GetIKPosition(AvatarIKGoal goal)
        {
            Vector3 value;
            INTERNAL_CALL_GetIKPositionInternal(this, goal, out value);
            return value;
        }

        public void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition)
        {
            INTERNAL_CALL_SetIKPositionInternal(this, goal, ref goalPosition);
        }

        public Quaternion GetIKRotation(AvatarIKGoal goal)
        {
            Quaternion value;
            INTERNAL_CALL_GetIKRotationInternal(this, goal, out value);
            return value;
        }

        public void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation)
        {
            INTERNAL_CALL_SetIKRotationInternal(this, goal, ref goalRotation);
        }

        public float GetIKPositionWeight(AvatarIKGoal goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(AvatarIKGoal goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(AvatarIKGoal goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(AvatarIKGoal goal, float value) { SetIKRotationWeightInternal(goal, value); }

        public Vector3 GetIKHintPosition(AvatarIKHint hint)
        {
            Vector3 value;
            INTERNAL_CALL_GetIKHintPositionInternal(this, hint, out value);
            return value;
        }

        public void SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition)
        {
            INTERNAL_CALL_SetIKHintPositionInternal(this, hint, ref hintPosition);
        }

        public float GetIKHintPositionWeight(AvatarIKHint hint) { return GetHintWeightPositionInternal(hint); }
        public void SetIKHintPositionWeight(AvatarIKHint hint, float value) { SetIKHintPositionWeightInternal(hint, value); }

        public void SetLookAtPosition(Vector3 lookAtPosition)
        {
            INTERNAL_CALL_SetLookAtPositionInternal(this, ref lookAtPosition);
        }

        // Body, head and eyes are each scaled by weight; the clamp weight is taken as given. Left out,
        // the head turns alone (body 0, head 1, eyes 0) and the clamp is half way (0.5).
        public void SetLookAtWeight(float weight, float bodyWeight = 0.0f, float headWeight = 1.0f, float eyesWeight = 0.0f,
                                    float clampWeight = 0.5f)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
        }

        public void SetBoneLocalRotation(HumanBodyBones humanBoneId, Quaternion rotation)
        {
            SetBoneLocalRotation((int)humanBoneId, rotation);
        }

        // humanBoneId is a human bone id, 0-53; other ids and bones the avatar does not map are ignored.
        public void SetBoneLocalRotation(int humanBoneId, Quaternion rotation)
        {
            INTERNAL_CALL_SetBoneLocalRotationInternal(this, humanBoneId, ref rotation);
        }
    }
}
