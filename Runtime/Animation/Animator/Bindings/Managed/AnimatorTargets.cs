namespace ZanthEngine
{
    // The parts of a rig an Animator can match to a place or report the target of: its root, its
    // body, then the four IK goals.
    public enum AvatarTarget
    {
        Root = 0,
        Body = 1,
        LeftFoot = 2,
        RightFoot = 3,
        LeftHand = 4,
        RightHand = 5,
    }

    // How much of the remaining difference a target match takes: per position axis, and of the
    // rotation. Laid out as the Animator keeps it.
    public struct MatchTargetWeightMask
    {
        Vector3 m_PositionXYZWeight;
        float m_RotationWeight;

        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight)
        {
            m_PositionXYZWeight = positionXYZWeight;
            m_RotationWeight = rotationWeight;
        }

        public Vector3 positionXYZWeight { get { return m_PositionXYZWeight; } set { m_PositionXYZWeight = value; } }
        public float rotationWeight { get { return m_RotationWeight; } set { m_RotationWeight = value; } }
    }

    // The Animator's behaviour look-ups, feet pivot, target matching and targets as scripts use them.
    public partial class Animator
    {
        public T GetBehaviour<T>() where T : StateMachineBehaviour
        {
            return GetBehaviour(typeof(T)) as T;
        }

        // The array's element class is T already.
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour
        {
            return (T[])GetBehaviours(typeof(T));
        }

        public Vector3 pivotPosition
        {
            get { Vector3 value; INTERNAL_get_pivotPosition(out value); return value; }
        }

        public Vector3 targetPosition
        {
            get { Vector3 value; INTERNAL_get_targetPosition(out value); return value; }
        }

        public Quaternion targetRotation
        {
            get { Quaternion value; INTERNAL_get_targetRotation(out value); return value; }
        }

        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart,
                                MatchTargetWeightMask weightMask, float startNormalizedTime, float targetNormalizedTime)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask,
                                      startNormalizedTime, targetNormalizedTime);
        }
    }
}
