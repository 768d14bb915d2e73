// Scripts of the Animator's body, IK goal, hint, look-at and bone-rotation tests: writes with the
// values the tests give, reads answered as text (floats in their round-trip form), the weights an
// OnAnimatorIK handler sets, every call on an animator whose engine object is gone, and the
// benchmark's loops.
using System;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class AnimatorIKCalls
    {
        internal static Vector3 Vec(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        internal static Quaternion Quat(float x, float y, float z, float w)
        {
            Quaternion q;
            q.x = x;
            q.y = y;
            q.z = z;
            q.w = w;
            return q;
        }

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")";
        }

        static string Q(Quaternion q)
        {
            return "(" + F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w) + ")";
        }

        static string Raised(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().FullName + ": " + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        // Position, rotation, position weight, rotation weight, hint position, hint weight.
        public static string ReadGoal(Animator animator, int goal)
        {
            AvatarIKGoal g = (AvatarIKGoal)goal;
            AvatarIKHint h = (AvatarIKHint)goal;
            return V(animator.GetIKPosition(g)) + " " + Q(animator.GetIKRotation(g)) + " " + F(animator.GetIKPositionWeight(g))
                + " " + F(animator.GetIKRotationWeight(g)) + " " + V(animator.GetIKHintPosition(h)) + " "
                + F(animator.GetIKHintPositionWeight(h));
        }

        public static void WriteGoal(Animator animator, int goal, float x, float y, float z, float w, float weight)
        {
            AvatarIKGoal g = (AvatarIKGoal)goal;
            AvatarIKHint h = (AvatarIKHint)goal;
            animator.SetIKPosition(g, Vec(x, y, z));
            animator.SetIKRotation(g, Quat(x, y, z, w));
            animator.SetIKPositionWeight(g, weight);
            animator.SetIKRotationWeight(g, weight);
            animator.SetIKHintPosition(h, Vec(z, y, x));
            animator.SetIKHintPositionWeight(h, weight);
        }

        public static string ReadBody(Animator animator)
        {
            return V(animator.bodyPosition) + " " + Q(animator.bodyRotation);
        }

        public static void WriteBody(Animator animator, float x, float y, float z, float w)
        {
            animator.bodyPosition = Vec(x, y, z);
            animator.bodyRotation = Quat(x, y, z, w);
        }

        public static string SetGoalRotation(Animator animator, int goal, float x, float y, float z, float w)
        {
            animator.SetIKRotation((AvatarIKGoal)goal, Quat(x, y, z, w));
            return Q(animator.GetIKRotation((AvatarIKGoal)goal));
        }

        // The three weights of one goal written alone, then the four goals' three weights read.
        public static string Weights(Animator animator, int goal, float position, float rotation, float hint)
        {
            animator.SetIKPositionWeight((AvatarIKGoal)goal, position);
            animator.SetIKRotationWeight((AvatarIKGoal)goal, rotation);
            animator.SetIKHintPositionWeight((AvatarIKHint)goal, hint);
            StringBuilder text = new StringBuilder();
            for (int g = 0; g < 4; ++g)
            {
                if (g > 0)
                    text.Append(" | ");
                text.Append(F(animator.GetIKPositionWeight((AvatarIKGoal)g)) + " " + F(animator.GetIKRotationWeight((AvatarIKGoal)g))
                    + " " + F(animator.GetIKHintPositionWeight((AvatarIKHint)g)));
            }
            return text.ToString();
        }

        public static void LookAt(Animator animator, float x, float y, float z, float weight, float body, float head, float eyes,
                                  float clamp)
        {
            animator.SetLookAtPosition(Vec(x, y, z));
            animator.SetLookAtWeight(weight, body, head, eyes, clamp);
        }

        // The weight alone, the other four left to their defaults.
        public static void LookAtWeightOnly(Animator animator, float weight)
        {
            animator.SetLookAtWeight(weight);
        }

        public static void BoneRotation(Animator animator, int bone, float x, float y, float z, float w)
        {
            animator.SetBoneLocalRotation(bone, Quat(x, y, z, w));
        }

        // What an OnAnimatorIK handler sets: every goal, hint and look-at weight to weight, and the
        // left hand's goal moved by (0, lift, 0) from where the pass put it; the stored weights read
        // back.
        public static string SetAllWeights(Animator animator, float weight, float lift)
        {
            for (int g = 0; g < 4; ++g)
            {
                animator.SetIKPositionWeight((AvatarIKGoal)g, weight);
                animator.SetIKRotationWeight((AvatarIKGoal)g, weight);
                animator.SetIKHintPositionWeight((AvatarIKHint)g, weight);
            }
            Vector3 hand = animator.GetIKPosition(AvatarIKGoal.LeftHand);
            animator.SetIKPosition(AvatarIKGoal.LeftHand, Vec(hand.x, hand.y + lift, hand.z));
            animator.SetLookAtPosition(Vec(0.0f, 1.5f, 2.0f));
            animator.SetLookAtWeight(weight, 1.0f, 1.0f, 1.0f, weight);
            return F(animator.GetIKPositionWeight(AvatarIKGoal.LeftFoot)) + " " + F(animator.GetIKRotationWeight(AvatarIKGoal.RightHand))
                + " " + F(animator.GetIKHintPositionWeight(AvatarIKHint.LeftElbow));
        }

        // Every member once, each answering with what it raised.
        public static string EveryCall(Animator animator)
        {
            Vector3 v = Vec(1.0f, 2.0f, 3.0f);
            Quaternion q = Quat(0.0f, 0.0f, 0.0f, 1.0f);
            Action[] calls = {
                () => animator.bodyPosition.ToString(),
                () => animator.bodyPosition = v,
                () => animator.bodyRotation.ToString(),
                () => animator.bodyRotation = q,
                () => animator.GetIKPosition(AvatarIKGoal.LeftFoot),
                () => animator.SetIKPosition(AvatarIKGoal.LeftFoot, v),
                () => animator.GetIKRotation(AvatarIKGoal.LeftFoot),
                () => animator.SetIKRotation(AvatarIKGoal.LeftFoot, q),
                () => animator.GetIKPositionWeight(AvatarIKGoal.LeftFoot),
                () => animator.SetIKPositionWeight(AvatarIKGoal.LeftFoot, 1.0f),
                () => animator.GetIKRotationWeight(AvatarIKGoal.LeftFoot),
                () => animator.SetIKRotationWeight(AvatarIKGoal.LeftFoot, 1.0f),
                () => animator.GetIKHintPosition(AvatarIKHint.LeftKnee),
                () => animator.SetIKHintPosition(AvatarIKHint.LeftKnee, v),
                () => animator.GetIKHintPositionWeight(AvatarIKHint.LeftKnee),
                () => animator.SetIKHintPositionWeight(AvatarIKHint.LeftKnee, 1.0f),
                () => animator.SetLookAtPosition(v),
                () => animator.SetLookAtWeight(1.0f, 1.0f, 1.0f, 1.0f, 1.0f),
                () => animator.SetBoneLocalRotation(0, q),
            };
            return Join(calls);
        }

        // The static internal calls, which take the animator as an argument, given a null one.
        public static string NullAnimator()
        {
            string[] names = {
                "INTERNAL_CALL_GetBodyPositionInternal", "INTERNAL_CALL_SetBodyPositionInternal",
                "INTERNAL_CALL_GetBodyRotationInternal", "INTERNAL_CALL_SetBodyRotationInternal",
                "INTERNAL_CALL_GetIKPositionInternal", "INTERNAL_CALL_SetIKPositionInternal",
                "INTERNAL_CALL_GetIKRotationInternal", "INTERNAL_CALL_SetIKRotationInternal",
                "INTERNAL_CALL_GetIKHintPositionInternal", "INTERNAL_CALL_SetIKHintPositionInternal",
                "INTERNAL_CALL_SetLookAtPositionInternal", "INTERNAL_CALL_SetBoneLocalRotationInternal",
            };
            Action[] calls = new Action[names.Length];
            for (int i = 0; i < names.Length; ++i)
            {
                MethodInfo method = typeof(Animator).GetMethod(names[i], BindingFlags.Static | BindingFlags.NonPublic);
                calls[i] = () => {
                    if (method == null)
                        throw new MissingMethodException("no such method");
                    ParameterInfo[] parameters = method.GetParameters();
                    object[] arguments = new object[parameters.Length];
                    for (int p = 1; p < parameters.Length; ++p)
                    {
                        Type type = parameters[p].ParameterType.IsByRef ? parameters[p].ParameterType.GetElementType()
                                                                        : parameters[p].ParameterType;
                        arguments[p] = Activator.CreateInstance(type);
                    }
                    method.Invoke(null, arguments);
                };
            }
            return Join(calls);
        }

        static string Join(Action[] calls)
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < calls.Length; ++i)
                text.Append(i + " " + Raised(calls[i]) + "\n");
            return text.ToString();
        }
    }

    // The benchmark's loops: the goal position set through the Animator's member, beside an
    // internal call of the same arguments that does nothing.
    public static class AnimatorIKBench
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySetIKPosition(Animator self, AvatarIKGoal goal, ref Vector3 goalPosition);

        public static float SetIKPositionLoop(Animator animator, int count)
        {
            Vector3 position = AnimatorIKCalls.Vec(0.0f, 1.0f, 0.0f);
            for (int i = 0; i < count; ++i)
            {
                position.x = i;
                animator.SetIKPosition(AvatarIKGoal.LeftHand, position);
            }
            return position.x;
        }

        public static float EmptyLoop(Animator animator, int count)
        {
            Vector3 position = AnimatorIKCalls.Vec(0.0f, 1.0f, 0.0f);
            for (int i = 0; i < count; ++i)
            {
                position.x = i;
                EmptySetIKPosition(animator, AvatarIKGoal.LeftHand, ref position);
            }
            return position.x;
        }
    }
}
