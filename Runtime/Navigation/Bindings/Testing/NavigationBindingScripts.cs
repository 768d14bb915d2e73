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

        static string H(NavMeshHit hit)
        {
            return V(hit.position) + " " + V(hit.normal) + " " + F(hit.distance) + " " + hit.mask + " " + (hit.hit ? "hit" : "miss");
        }

        // A sample exactly at its distance, a ray towards the gap and the nearest edge, with every
        // area admitted; then each of them with no area admitted.
        public static string Queries()
        {
            NavMeshHit hit;
            string text = (NavMesh.SamplePosition(Make(1.0f, 2.0f, 1.0f), out hit, 2.0f, NavMesh.AllAreas) ? "found " : "none ") + H(hit);
            text += " | " + (NavMesh.Raycast(Make(1.0f, 0.0f, 1.5f), Make(6.0f, 0.0f, 1.5f), out hit, NavMesh.AllAreas) ? "blocked " : "clear ") + H(hit);
            text += " | " + (NavMesh.FindClosestEdge(Make(1.0f, 0.0f, 1.2f), out hit, NavMesh.AllAreas) ? "edge " : "none ") + H(hit);
            text += " | " + (NavMesh.SamplePosition(Make(1.0f, 2.0f, 1.0f), out hit, 2.0f, 0) ? "found " : "none ") + H(hit);
            text += " | " + (NavMesh.Raycast(Make(1.0f, 0.0f, 1.5f), Make(6.0f, 0.0f, 1.5f), out hit, 0) ? "blocked " : "clear ") + H(hit);
            text += " | " + (NavMesh.FindClosestEdge(Make(1.0f, 0.0f, 1.2f), out hit, 0) ? "edge " : "none ") + H(hit);
            return text;
        }

        public static string PathTo(NavMeshPath path, float x, float y, float z)
        {
            bool found = NavMesh.CalculatePath(Make(0.5f, 0.0f, 0.5f), Make(x, y, z), NavMesh.AllAreas, path);
            return (found ? "found " : "none ") + Describe(path);
        }

        // A null path, then one whose record was destroyed.
        public static string PathRaises(NavMeshPath released)
        {
            typeof(NavMeshPath).GetMethod("DestroyNavMeshPath", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(released, null);
            Vector3 zero = Make(0.0f, 0.0f, 0.0f);
            Func<object>[] members = {
                () => NavMesh.CalculatePath(zero, zero, NavMesh.AllAreas, null),
                () => NavMesh.CalculatePath(zero, zero, NavMesh.AllAreas, released),
            };
            return DescribeRaises(members);
        }

        public static string Areas()
        {
            NavMesh.SetAreaCost(3, 4.5f);
            NavMesh.SetLayerCost(4, 0.5f);
            string text = F(NavMesh.GetAreaCost(3)) + " " + F(NavMesh.GetLayerCost(3)) + " " + F(NavMesh.GetAreaCost(4));
            NavMesh.SetAreaCost(32, 9.0f);
            NavMesh.SetAreaCost(-1, 9.0f);
            text += " " + F(NavMesh.GetAreaCost(32)) + " " + F(NavMesh.GetAreaCost(-1));
            text += " " + NavMesh.GetAreaFromName("Jump") + " " + NavMesh.GetNavMeshLayerFromName("Not Walkable");
            text += " " + NavMesh.GetAreaFromName("Default") + " " + NavMesh.GetAreaFromName("default");
            text += " " + NavMesh.GetAreaFromName(null);
            return text;
        }

        public static string CrowdSettings()
        {
            string text = F(NavMesh.avoidancePredictionTime) + " " + NavMesh.pathfindingIterationsPerFrame;
            NavMesh.avoidancePredictionTime = -1.0f;
            text += " " + F(NavMesh.avoidancePredictionTime);
            NavMesh.avoidancePredictionTime = float.NaN;
            text += " " + F(NavMesh.avoidancePredictionTime);
            NavMesh.avoidancePredictionTime = 3.0f;
            text += " " + F(NavMesh.avoidancePredictionTime);
            NavMesh.pathfindingIterationsPerFrame = -5;
            text += " " + NavMesh.pathfindingIterationsPerFrame;
            NavMesh.pathfindingIterationsPerFrame = 50;
            text += " " + NavMesh.pathfindingIterationsPerFrame;
            NavMesh.AddOffMeshLinks();
            NavMesh.RestoreNavMesh();
            return text;
        }

        static string Join(int[] values)
        {
            string text = "";
            foreach (int value in values)
                text += (text.Length > 0 ? "," : "") + value;
            return text;
        }

        // The object form's class, its arrays, and whether the out form gives the same arrays.
        public static string Triangles()
        {
            NavMeshTriangulation triangulation = NavMesh.CalculateTriangulation();
            if (triangulation == null)
                return "null";
            object[] arguments = { null, null };
            typeof(NavMesh).GetMethod("Triangulate", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
            Vector3[] vertices = (Vector3[])arguments[0];
            int[] indices = (int[])arguments[1];
            string text = triangulation.GetType().FullName + " " + triangulation.vertices.Length + " " + Join(triangulation.indices) +
                          " " + Join(triangulation.areas);
            bool same = vertices.Length == triangulation.vertices.Length && Join(indices) == Join(triangulation.indices);
            for (int i = 0; same && i < vertices.Length; ++i)
                same = V(vertices[i]) == V(triangulation.vertices[i]);
            foreach (Vector3 v in triangulation.vertices)
                text += " " + V(v);
            return text + (same ? " same" : " different");
        }

        // Each parameter set past its bounds and read back, then the masks both ways.
        public static string Steering(NavMeshAgent agent)
        {
            agent.speed = -1.0f;
            agent.angularSpeed = float.NaN;
            agent.acceleration = -3.0f;
            agent.avoidancePriority = 150;
            agent.radius = 0.0f;
            agent.height = -2.0f;
            agent.obstacleAvoidanceType = (ObstacleAvoidanceType)7;
            string text = F(agent.speed) + " " + F(agent.angularSpeed) + " " + F(agent.acceleration) + " " + agent.avoidancePriority +
                          " " + F(agent.radius) + " " + F(agent.height) + " " + (int)agent.obstacleAvoidanceType;
            agent.avoidancePriority = -4;
            text += " " + agent.avoidancePriority;
            agent.areaMask = 0x15;
            text += " " + agent.walkableMask;
            agent.walkableMask = 0x2A;
            text += " " + agent.areaMask;
            agent.autoBraking = false;
            agent.autoRepath = false;
            text += " " + agent.autoBraking + " " + agent.autoRepath;
            agent.speed = 5.0f;
            agent.updatePosition = false;
            agent.updateRotation = false;
            text += " " + agent.updatePosition + " " + agent.updateRotation + " " + F(agent.speed);
            agent.updatePosition = true;
            agent.updateRotation = true;
            return text + " " + agent.updatePosition + " " + agent.updateRotation;
        }

        // Every operation that needs a placed agent, then the path state of one that is not placed.
        public static string Unplaced(NavMeshAgent agent, NavMeshPath path)
        {
            Vector3 zero = Make(0.0f, 0.0f, 0.0f);
            NavMeshHit hit;
            agent.Move(zero);
            agent.Stop();
            agent.Resume();
            agent.ResetPath();
            string text = agent.SetPath(path) + " " + agent.FindClosestEdge(out hit) + " " + agent.Raycast(zero, out hit) + " " +
                          agent.CalculatePath(zero, path) + " " + agent.SamplePathPosition(-1, 1.0f, out hit);
            agent.SetAreaCost(1, 2.0f);
            agent.SetLayerCost(1, 2.0f);
            text += " " + F(agent.GetAreaCost(1)) + " " + F(agent.GetLayerCost(1));
            text += " " + (int)agent.pathStatus + " " + agent.hasPath + " " + agent.pathPending + " " + agent.isPathStale + " " +
                    V(agent.pathEndPosition);
            agent.CopyPathTo(path);
            return text + " | " + Describe(path);
        }

        public static string PlacedCosts(NavMeshAgent agent)
        {
            agent.SetAreaCost(3, 2.5f);
            agent.SetLayerCost(4, 0.5f);
            return F(agent.GetAreaCost(3)) + " " + F(agent.GetLayerCost(4)) + " " + F(agent.GetAreaCost(32)) + " " + F(agent.GetAreaCost(-1));
        }

        public static string NullPaths(NavMeshAgent agent)
        {
            Func<object>[] members = {
                () => agent.SetPath(null), () => { agent.CopyPathTo(null); return null; }, () => agent.speed,
            };
            return DescribeRaises(members);
        }

        public static string WarpTo(NavMeshAgent agent, float x, float y, float z)
        {
            bool placed = agent.Warp(Make(x, y, z));
            return placed + " " + agent.isOnNavMesh;
        }

        // Heights and sizes as full lengths, the clamps, a refit to the box's default and an unknown
        // shape.
        public static string Obstacle(NavMeshObstacle obstacle)
        {
            obstacle.height = 2.0f;
            string text = F(obstacle.height);
            obstacle.height = -1.0f;
            text += " " + F(obstacle.height);
            obstacle.radius = float.NaN;
            text += " " + F(obstacle.radius);
            obstacle.shape = NavMeshObstacleShape.Capsule;
            obstacle.center = Make(1.0f, 2.0f, 3.0f);
            obstacle.shape = NavMeshObstacleShape.Box;
            text += " " + (int)obstacle.shape + " " + V(obstacle.center) + " " + V(obstacle.size);
            obstacle.radius = 0.3f;
            text += " " + V(obstacle.size);
            obstacle.size = Make(2.0f, 4.0f, 6.0f);
            text += " " + V(obstacle.size) + " " + F(obstacle.radius) + " " + F(obstacle.height);
            obstacle.size = Make(-2.0f, 4.0f, 6.0f);
            text += " " + V(obstacle.size);
            obstacle.velocity = Make(0.5f, 0.0f, -0.5f);
            obstacle.carving = true;
            obstacle.carveOnlyStationary = false;
            obstacle.carvingMoveThreshold = 0.25f;
            obstacle.carvingTimeToStationary = -1.0f;
            text += " " + V(obstacle.velocity) + " " + obstacle.carving + " " + obstacle.carveOnlyStationary + " " +
                    F(obstacle.carvingMoveThreshold) + " " + F(obstacle.carvingTimeToStationary);
            obstacle.shape = (NavMeshObstacleShape)7;
            text += " " + (int)obstacle.shape + " " + V(obstacle.size);
            obstacle.FitExtents();
            return text + " " + V(obstacle.size);
        }

        public static string Link(OffMeshLink link, Transform start, Transform end)
        {
            link.activated = false;
            link.costOverride = -5.0f;
            link.biDirectional = false;
            link.area = 3;
            string text = link.activated + " " + F(link.costOverride) + " " + link.biDirectional + " " + link.area + " " + link.navMeshLayer;
            link.navMeshLayer = 4;
            text += " " + link.area + " " + link.occupied;
            text += " " + ReferenceEquals(link.startTransform, start) + " " + ReferenceEquals(link.endTransform, end);
            link.endTransform = null;
            text += " " + (link.endTransform == null);
            link.activated = true;
            return text + " " + link.activated;
        }

        public static string SameStart(OffMeshLink link, Transform start)
        {
            link.autoUpdatePositions = false;
            link.startTransform = start;
            return link.autoUpdatePositions.ToString();
        }

        public static string OtherStart(OffMeshLink link, Transform other)
        {
            link.startTransform = other;
            return ReferenceEquals(link.startTransform, other).ToString();
        }

        // The link behind ids: none, a transform's, the link's own.
        public static string LinksOf(float transformID, float linkID)
        {
            MethodInfo find = typeof(OffMeshLinkData).GetMethod("GetOffMeshLinkInternal", BindingFlags.NonPublic | BindingFlags.Static);
            Func<int, string> name = id => {
                OffMeshLink link = (OffMeshLink)find.Invoke(null, new object[] { id });
                return link == null ? "null" : "link";
            };
            return name(0) + " " + name((int)transformID) + " " + name((int)linkID);
        }

        public static string GoneMembers(NavMeshObstacle obstacle, OffMeshLink link)
        {
            Func<object>[] members = {
                () => obstacle.height, () => { obstacle.size = Make(1.0f, 1.0f, 1.0f); return null; }, () => { obstacle.FitExtents(); return null; },
                () => link.activated, () => { link.startTransform = null; return null; }, () => link.endTransform,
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

namespace ZanthTests
{
    // The scripted side of the navigation benchmarks.
    public static class NavigationBenchmarkLoops
    {
        // Samples from points spread over the sample mesh's 16 x 16 square; the number found.
        public static int SampleMany(int count)
        {
            int found = 0;
            NavMeshHit hit;
            for (int i = 0; i < count; ++i)
            {
                Vector3 point;
                point.x = -7.5f + (float)((i * 37) % 16);
                point.y = 0.0f;
                point.z = -7.5f + (float)((i * 53) % 16);
                if (NavMesh.SamplePosition(point, out hit, 5.0f, NavMesh.AllAreas))
                    ++found;
            }
            return found;
        }
    }
}
