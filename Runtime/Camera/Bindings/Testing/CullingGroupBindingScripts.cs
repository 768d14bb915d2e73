// Scripts that drive the CullingGroup bindings and answer in text; the native tests read the native
// group and the log, and run the culling of a camera.
using System;
using System.Collections.Generic;
using ZanthEngine;

namespace ZanthTests
{
    public static class CullingGroupCalls
    {
        static readonly List<string> s_Events = new List<string>();
        // The groups and their sphere arrays stay alive while the tests use them.
        static readonly List<object> s_Kept = new List<object>();

        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

        static string Outcome(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static CullingGroup New()
        {
            CullingGroup group = new CullingGroup();
            s_Kept.Add(group);
            return group;
        }

        // count spheres of radius 1 along x at 0, 10, 20 ...
        public static BoundingSphere[] Spheres(CullingGroup group, int count)
        {
            BoundingSphere[] spheres = new BoundingSphere[count];
            for (int i = 0; i < count; ++i)
                spheres[i] = new BoundingSphere(V(i * 10, 0, 0), 1);
            group.SetBoundingSpheres(spheres);
            group.SetBoundingSphereCount(count);
            s_Kept.Add(spheres);
            return spheres;
        }

        public static string Fresh(CullingGroup group)
        {
            string enabled = group.enabled.ToString();
            group.enabled = true;
            return enabled + " " + group.enabled + " " + ((object)group.targetCamera == null ? "null" : "camera");
        }

        public static string Disposed(CullingGroup group)
        {
            group.Dispose();
            group.Dispose();
            List<string> outcomes = new List<string>();
            outcomes.Add(Outcome(() => group.QueryIndices(true, null, -1)));
            outcomes.Add(Outcome(() => group.QueryIndices(true, null, 0)));
            outcomes.Add(Outcome(() => group.IsVisible(-1)));
            outcomes.Add(Outcome(() => group.IsVisible(0)));
            outcomes.Add(Outcome(() => { bool e = group.enabled; }));
            return string.Join(" | ", outcomes.ToArray());
        }

        public static string Indices(CullingGroup group, int length, int first)
        {
            int[] result = length < 0 ? null : new int[length];
            int found = 0;
            string outcome = Outcome(() => found = group.QueryIndices(0, result, first));
            if (outcome != "ok")
                return outcome;
            List<string> written = new List<string>();
            for (int i = 0; result != null && i < found; ++i)
                written.Add(result[i].ToString());
            return found + ":" + string.Join(",", written.ToArray());
        }

        public static string SphereIndex(CullingGroup group, int index)
        {
            string visible = Outcome(() => group.IsVisible(index));
            string distance = Outcome(() => group.GetDistance(index));
            return visible + " " + distance;
        }

        public static void Distances(CullingGroup group, float first, float second)
        {
            group.SetBoundingDistances(new float[] { first, second });
        }

        public static void Listen(CullingGroup group)
        {
            group.onStateChanged = e => s_Events.Add(e.index + (e.isVisible ? "v" : "i") + e.currentDistance);
        }

        public static void Move(BoundingSphere[] spheres, int index, float x, float y, float z)
        {
            spheres[index].position = V(x, y, z);
        }

        public static string TakeEvents()
        {
            string text = string.Join(",", s_Events.ToArray());
            s_Events.Clear();
            return text;
        }

        public static void Forget()
        {
            foreach (object kept in s_Kept)
            {
                CullingGroup group = kept as CullingGroup;
                if (group != null)
                    group.Dispose();
            }
            s_Kept.Clear();
        }
    }
}

namespace ZanthTests
{
    // The loop of the query benchmark: one group of spheres kept by the class, queried into one
    // array per call.
    public static class CullingGroupBench
    {
        static CullingGroup s_Group;
        static int[] s_Result;

        public static CullingGroup Make(int count)
        {
            s_Group = new CullingGroup();
            BoundingSphere[] spheres = new BoundingSphere[count];
            for (int i = 0; i < count; ++i)
                spheres[i].radius = 1;
            s_Group.SetBoundingSpheres(spheres);
            s_Group.SetBoundingSphereCount(count);
            s_Result = new int[count];
            return s_Group;
        }

        public static int Query()
        {
            return s_Group.QueryIndices(false, s_Result, 0);
        }
    }
}
