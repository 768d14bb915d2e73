using System;
using System.Globalization;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.AI;

namespace ZanthTests
{
    // What scripts see of paths and agents; each call answers a line of text.
    public static class NavigationChecks
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")";
        }

        static Vector3 Make(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        // The owner's instance id, which scripts reach only through the link object.
        static int OwnerID(OffMeshLinkData data)
        {
            FieldInfo field = typeof(OffMeshLinkData).GetField("m_InstanceID", BindingFlags.NonPublic | BindingFlags.Instance);
            return (int)field.GetValue(data);
        }

        public static NavMeshPath NewPath()
        {
            return new NavMeshPath();
        }

        // Status, then the corners both ways.
        public static string Describe(NavMeshPath path)
        {
            Vector3[] buffer = new Vector3[8];
            int count = path.GetCornersNonAlloc(buffer);
            Vector3[] corners = path.corners;
            string text = ((int)path.status).ToString() + " " + corners.Length + " " + count;
            foreach (Vector3 corner in corners)
                text += " " + V(corner);
            return text;
        }

        // The count into arrays of the given lengths, each filled with a marker first, and every
        // element afterwards.
        public static string NonAlloc(NavMeshPath path, float length)
        {
            Vector3[] buffer = new Vector3[(int)length];
            for (int i = 0; i < buffer.Length; ++i)
                buffer[i] = Make(-7.0f, -7.0f, -7.0f);
            string text = path.GetCornersNonAlloc(buffer).ToString();
            foreach (Vector3 v in buffer)
                text += " " + V(v);
            return text;
        }

        public static string NullArray(NavMeshPath path)
        {
            return path.GetCornersNonAlloc(null).ToString();
        }

        public static string Clear(NavMeshPath path)
        {
            path.ClearCorners();
            return Describe(path);
        }

        // Destroys the record twice, as Dispose and then the finalizer would, then reads the status.
        public static string DestroyTwice(NavMeshPath path)
        {
            MethodInfo destroy = typeof(NavMeshPath).GetMethod("DestroyNavMeshPath", BindingFlags.NonPublic | BindingFlags.Instance);
            destroy.Invoke(path, null);
            destroy.Invoke(path, null);
            Func<object>[] members = {
                () => path.status, () => path.GetCornersNonAlloc(new Vector3[4]), () => path.corners,
                () => { path.ClearCorners(); return null; },
            };
            return DescribeRaises(members);
        }

        public static string Agent(NavMeshAgent agent)
        {
            string text = (agent.isOnNavMesh ? "on" : "off") + " " + (agent.autoTraverseOffMeshLink ? "auto" : "manual");
            agent.autoTraverseOffMeshLink = false;
            text += " " + (agent.autoTraverseOffMeshLink ? "auto" : "manual");
            agent.autoTraverseOffMeshLink = true;
            agent.stoppingDistance = 0.25f;
            agent.baseOffset = 0.5f;
            text += " " + F(agent.stoppingDistance) + " " + F(agent.baseOffset);
            text += " " + (agent.SetDestination(Make(6.5f, 0.0f, 1.5f)) ? "queued" : "refused");
            text += " " + V(agent.destination);
            text += " " + V(agent.nextPosition) + " " + (agent.isOnOffMeshLink ? "link" : "ground");
            OffMeshLinkData data = agent.currentOffMeshLinkData;
            text += " " + (data.valid ? "valid" : "none");
            return text;
        }

        // The agent after one frame of walking.
        public static string Walking(NavMeshAgent agent)
        {
            return V(agent.steeringTarget) + " " + F(agent.remainingDistance) + " " + V(agent.desiredVelocity) + " " + V(agent.velocity);
        }

        public static string Link(NavMeshAgent agent)
        {
            OffMeshLinkData data = agent.currentOffMeshLinkData;
            string text = (agent.isOnOffMeshLink ? "link" : "ground") + " " + (data.valid ? "valid" : "none") + " " +
                          (data.activated ? "on" : "off") + " " + OwnerID(data) + " " + V(data.endPos);
            agent.ActivateCurrentOffMeshLink(false);
            text += " " + (agent.currentOffMeshLinkData.activated ? "on" : "off");
            agent.ActivateCurrentOffMeshLink(true);
            text += " " + (agent.currentOffMeshLinkData.activated ? "on" : "off");
            agent.CompleteOffMeshLink();
            return text + " " + (agent.isOnOffMeshLink ? "link" : "ground");
        }

        public static string Next(NavMeshAgent agent)
        {
            OffMeshLinkData data = agent.nextOffMeshLinkData;
            return (data.valid ? "valid" : "none") + " " + OwnerID(data) + " " + (int)data.linkType;
        }

        // All 22 members, so that an agent whose native object is gone raises in each.
        public static string AfterDestroy(NavMeshAgent agent)
        {
            Vector3 zero = Make(0.0f, 0.0f, 0.0f);
            Func<object>[] members = {
                () => agent.SetDestination(zero), () => agent.destination, () => { agent.destination = zero; return null; },
                () => agent.stoppingDistance, () => { agent.stoppingDistance = 1.0f; return null; }, () => agent.velocity,
                () => { agent.velocity = zero; return null; }, () => agent.nextPosition,
                () => { agent.nextPosition = zero; return null; }, () => agent.steeringTarget, () => agent.desiredVelocity,
                () => agent.remainingDistance, () => agent.baseOffset, () => { agent.baseOffset = 1.0f; return null; },
                () => agent.isOnOffMeshLink, () => { agent.ActivateCurrentOffMeshLink(true); return null; },
                () => agent.currentOffMeshLinkData, () => agent.nextOffMeshLinkData,
                () => { agent.CompleteOffMeshLink(); return null; }, () => agent.autoTraverseOffMeshLink,
                () => { agent.autoTraverseOffMeshLink = true; return null; }, () => agent.isOnNavMesh,
            };
            return DescribeRaises(members);
        }

        // Each member's exception (its class and message, "empty" for none) or "none", in order.
        static string DescribeRaises(Func<object>[] members)
        {
            string text = "";
            foreach (Func<object> member in members)
            {
                string entry = "none";
                try
                {
                    member();
                }
                catch (Exception e)
                {
                    entry = e.GetType().Name + ":" + (e.Message.Length == 0 ? "empty" : e.Message);
                }
                text += (text.Length > 0 ? " " : "") + entry;
            }
            return text;
        }
    }
}
