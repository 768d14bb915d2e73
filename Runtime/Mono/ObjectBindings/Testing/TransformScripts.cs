// What the Transform binding tests run on the real runtime: calls of the managed Transform members
// with the transforms the tests made, answering values as float arrays and refusals as
// "ExceptionClass:message" ("done" when nothing was raised).
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Reflection.Emit;
using System.Runtime.CompilerServices;
using ZanthEngine;

namespace ZanthTests
{
    // Counts the engine's messages about a game object's place in the tree.
    public class HierarchyMessageRecorder : MonoBehaviour
    {
        public static List<string> s_Received = new List<string>();

        void OnTransformChildrenChanged() { s_Received.Add("OnTransformChildrenChanged"); }
        void OnTransformParentChanged() { s_Received.Add("OnTransformParentChanged"); }
    }

    public static class TransformCalls
    {
        public static string Outcome(Action action)
        {
            try
            {
                action();
                return "done";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ":" + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static Vector3 Vec(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        public static Quaternion Quat(float x, float y, float z, float w)
        {
            Quaternion q;
            q.x = x;
            q.y = y;
            q.z = z;
            q.w = w;
            return q;
        }

        public static float[] Floats(Vector3 v) { return new float[] { v.x, v.y, v.z }; }
        public static float[] Floats(Quaternion q) { return new float[] { q.x, q.y, q.z, q.w }; }
        public static float[] Floats(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                                 m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
        }

        public static string TakeMessages()
        {
            string all = string.Join(",", HierarchyMessageRecorder.s_Received.ToArray());
            HierarchyMessageRecorder.s_Received.Clear();
            return all;
        }

        // Poses.
        public static float[] GetPosition(Transform t) { return Floats(t.position); }
        public static float[] GetLocalPosition(Transform t) { return Floats(t.localPosition); }
        public static float[] GetRotation(Transform t) { return Floats(t.rotation); }
        public static float[] GetLocalRotation(Transform t) { return Floats(t.localRotation); }
        public static float[] GetLocalScale(Transform t) { return Floats(t.localScale); }
        public static float[] GetLossyScale(Transform t) { return Floats(t.lossyScale); }
        public static float[] GetLocalEulerAngles(Transform t, int order) { return Floats(t.GetLocalEulerAngles(order)); }
        // localEulerAngles, then eulerAngles: six floats.
        public static float[] GetBothEulerAngles(Transform t)
        {
            Vector3 local = t.localEulerAngles, world = t.eulerAngles;
            return new float[] { local.x, local.y, local.z, world.x, world.y, world.z };
        }
        public static float[] GetLocalToWorld(Transform t) { return Floats(t.localToWorldMatrix); }
        public static float[] GetWorldToLocal(Transform t) { return Floats(t.worldToLocalMatrix); }

        public static string SetPosition(Transform t, float x, float y, float z) { return Outcome(() => t.position = Vec(x, y, z)); }
        public static string SetLocalPosition(Transform t, float x, float y, float z) { return Outcome(() => t.localPosition = Vec(x, y, z)); }
        public static string SetRotation(Transform t, float x, float y, float z, float w) { return Outcome(() => t.rotation = Quat(x, y, z, w)); }
        public static string SetLocalRotation(Transform t, float x, float y, float z, float w) { return Outcome(() => t.localRotation = Quat(x, y, z, w)); }
        public static string SetLocalScale(Transform t, float x, float y, float z) { return Outcome(() => t.localScale = Vec(x, y, z)); }
        public static string SetLocalEulerAngles(Transform t, float x, float y, float z, int order) { return Outcome(() => t.SetLocalEulerAngles(Vec(x, y, z), order)); }

        // Space conversions, with the result written over the input's own storage.
        public static float[] Convert(Transform t, string which, float x, float y, float z)
        {
            Vector3 v = Vec(x, y, z);
            switch (which)
            {
                case "TransformDirection": v = t.TransformDirection(v); break;
                case "InverseTransformDirection": v = t.InverseTransformDirection(v); break;
                case "TransformVector": v = t.TransformVector(v); break;
                case "InverseTransformVector": v = t.InverseTransformVector(v); break;
                case "TransformPoint": v = t.TransformPoint(v); break;
                case "InverseTransformPoint": v = t.InverseTransformPoint(v); break;
                default: throw new ArgumentException(which);
            }
            return Floats(v);
        }

        // Rotations.
        public static string LookAt(Transform t, float x, float y, float z, float upX, float upY, float upZ)
        {
            return Outcome(() => t.LookAt(Vec(x, y, z), Vec(upX, upY, upZ)));
        }
        public static string RotateAround(Transform t, string which, float x, float y, float z, float angle)
        {
            return Outcome(() =>
            {
                if (which == "RotateAround")
                    t.RotateAround(Vec(x, y, z), angle);
                else if (which == "RotateAroundInternal")
                    t.RotateAroundInternal(Vec(x, y, z), angle);
                else
                    t.RotateAroundLocal(Vec(x, y, z), angle);
            });
        }

        // The conveniences over the bound members: the named move or turn, then the world position
        // and rotation (seven floats).
        public static float[] Convenience(Transform t, string which)
        {
            switch (which)
            {
                case "Translate self": t.Translate(0f, 0f, 2f); break;
                case "Translate world": t.Translate(new Vector3(0f, 0f, 2f), Space.World); break;
                case "Translate relative to the parent": t.Translate(new Vector3(0f, 0f, 2f), t.parent); break;
                case "Translate relative to nothing": t.Translate(0f, 0f, 2f, (Transform)null); break;
                case "Rotate Euler self": t.Rotate(90f, 0f, 0f); break;
                case "Rotate Euler world": t.Rotate(new Vector3(90f, 0f, 0f), Space.World); break;
                case "Rotate axis self": t.Rotate(Vector3.right, 90f); break;
                case "Rotate axis world": t.Rotate(Vector3.right, 90f, Space.World); break;
                case "RotateAround a point": t.RotateAround(new Vector3(10f, 0f, 5f), Vector3.up, 90f); break;
                case "SetPositionAndRotation": t.SetPositionAndRotation(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, Vector3.forward)); break;
                case "set forward": t.forward = new Vector3(0f, 0f, -3f); break;
                case "set right": t.right = Vector3.forward; break;
                case "set up": t.up = Vector3.right; break;
                case "set eulerAngles": t.eulerAngles = new Vector3(0f, 0f, 90f); break;
                default: throw new ArgumentException(which);
            }
            Vector3 p = t.position;
            Quaternion q = t.rotation;
            return new float[] { p.x, p.y, p.z, q.x, q.y, q.z, q.w };
        }

        // forward, right, up and eulerAngles, twelve floats.
        public static float[] Axes(Transform t)
        {
            Vector3 f = t.forward, r = t.right, u = t.up, e = t.eulerAngles;
            return new float[] { f.x, f.y, f.z, r.x, r.y, r.z, u.x, u.y, u.z, e.x, e.y, e.z };
        }

        // The tree.
        public static string SetParent(Transform t, Transform parent, bool worldPositionStays)
        {
            return Outcome(() => t.SetParent(parent, worldPositionStays));
        }
        public static string SetParentProperty(Transform t, Transform parent) { return Outcome(() => t.parent = parent); }
        public static Transform GetParent(Transform t) { return t.parent; }
        public static Transform GetRoot(Transform t) { return t.root; }
        public static string DetachChildren(Transform t) { return Outcome(() => t.DetachChildren()); }
        public static string Sibling(Transform t, string which, int index)
        {
            return Outcome(() =>
            {
                if (which == "first")
                    t.SetAsFirstSibling();
                else if (which == "last")
                    t.SetAsLastSibling();
                else
                    t.SetSiblingIndex(index);
            });
        }
        public static int GetSiblingIndex(Transform t) { return t.GetSiblingIndex(); }
        public static int[] Counts(Transform t) { return new int[] { t.childCount, t.GetChildCount(), t.hierarchyCount }; }
        public static Transform Find(Transform t, string path) { return t.Find(path); }
        public static string GetChild(Transform t, int index)
        {
            Transform found = null;
            string outcome = Outcome(() => found = t.GetChild(index));
            return outcome == "done" ? (found == null ? "null" : "found") : outcome;
        }
        public static Transform GetChildTransform(Transform t, int index) { return t.GetChild(index); }
        public static string IsChildOf(Transform t, Transform parent)
        {
            bool result = false;
            string outcome = Outcome(() => result = t.IsChildOf(parent));
            return outcome == "done" ? (result ? "true" : "false") : outcome;
        }
        // The children as the enumerator walks them.
        public static Transform[] Children(Transform t)
        {
            List<Transform> children = new List<Transform>();
            foreach (Transform child in t)
                children.Add(child);
            return children.ToArray();
        }

        // Changed flags and the hierarchy's storage.
        public static bool GetHasChanged(Transform t) { return t.hasChanged; }
        public static void SetHasChanged(Transform t, bool value) { t.hasChanged = value; }
        public static int GetHierarchyCapacity(Transform t) { return t.hierarchyCapacity; }
        public static string SetHierarchyCapacity(Transform t, int capacity) { return Outcome(() => t.hierarchyCapacity = capacity); }

        // Every bound member, through the public members, on a transform whose engine object is gone:
        // each must raise the empty NullReferenceException.
        // Answers the members that did otherwise, "name=outcome" joined by ";", empty when none did.
        public static string EveryMemberOnAMissingTransform(Transform gone, Transform live)
        {
            var calls = new List<KeyValuePair<string, Action>>();
            Action<string, Action> add = (name, action) => calls.Add(new KeyValuePair<string, Action>(name, action));
            Vector3 v = Vec(1, 2, 3);
            add("INTERNAL_get_position", () => { var x = gone.position; });
            add("INTERNAL_set_position", () => gone.position = v);
            add("INTERNAL_get_localPosition", () => { var x = gone.localPosition; });
            add("INTERNAL_set_localPosition", () => gone.localPosition = v);
            add("INTERNAL_CALL_GetLocalEulerAngles", () => { var x = gone.localEulerAngles; });
            add("INTERNAL_CALL_SetLocalEulerAngles", () => gone.localEulerAngles = v);
            add("INTERNAL_get_rotation", () => { var x = gone.rotation; });
            add("INTERNAL_set_rotation", () => gone.rotation = Quat(0, 0, 0, 1));
            add("INTERNAL_get_localRotation", () => { var x = gone.localRotation; });
            add("INTERNAL_set_localRotation", () => gone.localRotation = Quat(0, 0, 0, 1));
            add("INTERNAL_get_localScale", () => { var x = gone.localScale; });
            add("INTERNAL_set_localScale", () => gone.localScale = v);
            add("get_parentInternal", () => { var x = gone.parent; });
            add("set_parentInternal", () => gone.parent = live);
            add("SetParent", () => gone.SetParent(live, false));
            add("INTERNAL_get_worldToLocalMatrix", () => { var x = gone.worldToLocalMatrix; });
            add("INTERNAL_get_localToWorldMatrix", () => { var x = gone.localToWorldMatrix; });
            add("INTERNAL_CALL_RotateAroundInternal", () => gone.RotateAroundInternal(v, 1));
            add("INTERNAL_CALL_LookAt", () => gone.LookAt(v, Vec(0, 1, 0)));
            add("INTERNAL_CALL_TransformDirection", () => gone.TransformDirection(v));
            add("INTERNAL_CALL_InverseTransformDirection", () => gone.InverseTransformDirection(v));
            add("INTERNAL_CALL_TransformVector", () => gone.TransformVector(v));
            add("INTERNAL_CALL_InverseTransformVector", () => gone.InverseTransformVector(v));
            add("INTERNAL_CALL_TransformPoint", () => gone.TransformPoint(v));
            add("INTERNAL_CALL_InverseTransformPoint", () => gone.InverseTransformPoint(v));
            add("get_root", () => { var x = gone.root; });
            add("get_childCount", () => { var x = gone.childCount; });
            add("DetachChildren", () => gone.DetachChildren());
            add("SetAsFirstSibling", () => gone.SetAsFirstSibling());
            add("SetAsLastSibling", () => gone.SetAsLastSibling());
            add("SetSiblingIndex", () => gone.SetSiblingIndex(0));
            add("GetSiblingIndex", () => gone.GetSiblingIndex());
            add("Find", () => gone.Find("x"));
            add("INTERNAL_get_lossyScale", () => { var x = gone.lossyScale; });
            add("IsChildOf", () => gone.IsChildOf(live));
            add("IsChildOf(other)", () => live.IsChildOf(gone));
            add("IsChildOf(null)", () => live.IsChildOf(null));
            add("get_hasChanged", () => { var x = gone.hasChanged; });
            add("set_hasChanged", () => gone.hasChanged = false);
            add("INTERNAL_CALL_RotateAround", () => gone.RotateAround(v, 1));
            add("INTERNAL_CALL_RotateAroundLocal", () => gone.RotateAroundLocal(v, 1));
            add("GetChild", () => gone.GetChild(0));
            add("GetChildCount", () => gone.GetChildCount());
            add("get_hierarchyCapacity", () => { var x = gone.hierarchyCapacity; });
            add("set_hierarchyCapacity", () => gone.hierarchyCapacity = 1);
            add("get_hierarchyCount", () => { var x = gone.hierarchyCount; });

            List<string> wrong = new List<string>();
            foreach (var call in calls)
            {
                string outcome = Outcome(call.Value);
                if (outcome != "NullReferenceException:")
                    wrong.Add(call.Key + "=" + outcome);
            }
            return string.Join(";", wrong.ToArray());
        }

        // Every internal call the class itself declares, called with a null self (the managed `this`
        // of an instance member, the first argument of a static one) and zero or null for the rest,
        // through a method that calls it without the managed null test. Answers the members that did
        // not raise the empty NullReferenceException, "name=outcome" joined by ";", and "count=N" when
        // the class does not declare `expected` internal calls.
        public static string EveryInternalCallWithANullSelf(string className, int expected)
        {
            Type type = typeof(Transform).Assembly.GetType("ZanthEngine." + className);
            List<string> wrong = new List<string>();
            int count = 0;
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                                          BindingFlags.Static | BindingFlags.DeclaredOnly))
            {
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) == 0)
                    continue;
                ++count;
                DynamicMethod caller = new DynamicMethod("Call" + method.Name, typeof(void), Type.EmptyTypes, typeof(TransformCalls), true);
                ILGenerator il = caller.GetILGenerator();
                ParameterInfo[] parameters = method.GetParameters();
                if (!method.IsStatic)
                    il.Emit(OpCodes.Ldnull);
                for (int i = 0; i < parameters.Length; ++i)
                {
                    Type parameter = parameters[i].ParameterType;
                    if (parameter.IsByRef)
                    {
                        LocalBuilder local = il.DeclareLocal(parameter.GetElementType());
                        il.Emit(OpCodes.Ldloca, local);
                    }
                    else if (parameter == typeof(float))
                        il.Emit(OpCodes.Ldc_R4, 0.0f);
                    else if (parameter.IsValueType)
                        il.Emit(OpCodes.Ldc_I4_0);
                    else
                        il.Emit(OpCodes.Ldnull);
                }
                il.Emit(OpCodes.Call, method);
                if (method.ReturnType != typeof(void))
                    il.Emit(OpCodes.Pop);
                il.Emit(OpCodes.Ret);
                string outcome = Outcome(() => caller.Invoke(null, null));
                if (outcome != "NullReferenceException:")
                    wrong.Add(method.Name + "=" + outcome);
            }
            if (count != expected)
                wrong.Add("count=" + count);
            return string.Join(";", wrong.ToArray());
        }

        // Reads and writes of the position from script, for the benchmarks; nothing is kept.
        public static float GetAndSetPositions(Transform t, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                Vector3 p = t.position;
                sum += p.x;
                t.position = p;
            }
            return sum;
        }

        public static float GetPositions(Transform t, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += t.position.x;
            return sum;
        }

        public static void SetPositions(Transform t, int count)
        {
            Vector3 p = t.position;
            for (int i = 0; i < count; ++i)
                t.position = p;
        }
    }

    // The anchor of the position benchmarks: an internal call of a position getter's shape (the
    // transform and a vector's address) whose native does nothing; registered by the benchmarks.
    public static class TransformBenchAnchor
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptyPosition(Transform self, out Vector3 value);

        public static float EmptyCalls(Transform t, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                Vector3 p;
                EmptyPosition(t, out p);
                sum += p.x;
            }
            return sum;
        }

        public static float EmptyCallPairs(Transform t, int count)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                Vector3 p;
                EmptyPosition(t, out p);
                sum += p.x;
                EmptyPosition(t, out p);
            }
            return sum;
        }
    }
}
