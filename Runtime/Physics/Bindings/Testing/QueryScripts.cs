using System;
using System.Globalization;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    // What scripts see of the scene queries and the settings; each call answers a line of text.
    public static class QueryCalls
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }

        static Quaternion Unturned()
        {
            Quaternion q;
            q.x = 0.0f;
            q.y = 0.0f;
            q.z = 0.0f;
            q.w = 1.0f;
            return q;
        }

        static string Error(Exception e)
        {
            return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
        }

        // Every ray and cast form along +z from the origin with a direction of the given length:
        // the single form's distance (or "miss"), then the counts of the other forms.
        public static string AlongZ(float length)
        {
            Vector3 origin = V(0, 0, 0);
            Vector3 direction = V(0, 0, length);
            Vector3 half = V(0.1f, 0.1f, 0.1f);
            Vector3 below = V(0, -0.1f, 0);
            Vector3 above = V(0, 0.1f, 0);
            RaycastHit hit;
            RaycastHit[] room = new RaycastHit[8];
            string ray = Physics.Raycast(origin, direction, out hit) ? F(hit.distance) : "miss";
            string test = Physics.Raycast(origin, direction) ? "hit" : "miss";
            string box = Physics.BoxCast(origin, half, direction, out hit) ? F(hit.distance) : "miss";
            string capsule = Physics.CapsuleCast(below, above, 0.1f, direction, out hit) ? F(hit.distance) : "miss";
            return ray + " " + test + " " + box + " " + capsule + " " +
                   Physics.RaycastAll(origin, direction).Length + " " +
                   Physics.RaycastNonAlloc(origin, direction, room) + " " +
                   Physics.BoxCastAll(origin, half, direction).Length + " " +
                   Physics.BoxCastNonAlloc(origin, half, direction, room) + " " +
                   Physics.CapsuleCastAll(below, above, 0.1f, direction).Length + " " +
                   Physics.CapsuleCastNonAlloc(below, above, 0.1f, direction, room);
        }

        // Sphere casts along +z: from the origin with radius 0.25, then from (0.55, 0, 0), beside the
        // box's side at x = 0.5, where a ray misses and a sphere of radius 0.1 still touches the
        // box's edge (to four places).
        public static string Spheres()
        {
            RaycastHit hit;
            RaycastHit[] room = new RaycastHit[4];
            Vector3 forward = V(0, 0, 1);
            string centred = Physics.SphereCast(V(0, 0, 0), 0.25f, forward, out hit) ? F(hit.distance) : "miss";
            string ray = Physics.SphereCast(new Ray(V(0, 0, 0), forward), 0.25f, out hit, 10f) ? F(hit.distance) : "miss";
            string test = Physics.SphereCast(new Ray(V(0, 0, 0), forward), 0.25f, 3f) ? "hit" : "miss";
            string beside = Physics.SphereCast(V(0.55f, 0, 0), 0.1f, forward, out hit) ? hit.distance.ToString("F4", CultureInfo.InvariantCulture) : "miss";
            string besideRay = Physics.Raycast(V(0.55f, 0, 0), forward) ? "hit" : "miss";
            return centred + " " + ray + " " + test + " " + beside + " " + besideRay + " " +
                   Physics.SphereCastAll(V(0, 0, 0), 0.25f, forward).Length + " " +
                   Physics.SphereCastAll(new Ray(V(0.55f, 0, 0), forward), 0.1f).Length + " " +
                   Physics.SphereCastNonAlloc(V(0, 0, 0), 0.25f, forward, room);
        }

        // Ten colliders ahead: an array of 4 takes 4, each with its collider; a null array none; a
        // longer one keeps the elements past the count as they were; an array of one takes one
        // with its collider, and an empty one none.
        public static string NonAlloc()
        {
            RaycastHit[] four = new RaycastHit[4];
            int count = Physics.RaycastNonAlloc(V(0, 0, 0), V(0, 0, 1), four);
            int withCollider = 0;
            foreach (RaycastHit h in four)
                withCollider += h.collider != null ? 1 : 0;
            int none = Physics.RaycastNonAlloc(V(0, 0, 0), V(0, 0, 1), null);
            RaycastHit[] twelve = new RaycastHit[12];
            twelve[10].distance = 77.0f;
            int all = Physics.RaycastNonAlloc(V(0, 0, 0), V(0, 0, 1), twelve);
            RaycastHit[] one = new RaycastHit[1];
            int single = Physics.RaycastNonAlloc(V(0, 0, 0), V(0, 0, 1), one);
            int empty = Physics.RaycastNonAlloc(V(0, 0, 0), V(0, 0, 1), new RaycastHit[0]);
            return count + " " + withCollider + " " + none + " " + all + " " + F(twelve[10].distance) + " " + single + " " +
                   (one[0].collider != null) + " " + empty;
        }

        // A hit first, then a miss with the same record: the collider cleared, the rest kept.
        public static string MissKeepsTheRecord()
        {
            RaycastHit hit;
            bool first = Physics.Raycast(V(0, 0, 0), V(0, 0, 1), out hit);
            string before = hit.collider != null ? "collider" : "null";
            bool second = Physics.Raycast(V(0, 50, 0), V(0, 1, 0), out hit);
            return first + " " + before + " " + second + " " + (hit.collider == null ? "null" : "kept") + " " + F(hit.distance);
        }

        public static string Overlaps()
        {
            Collider[] found = Physics.OverlapCapsule(V(0, 0, 0), V(0, 0, 4.5f), 0.5f);
            Collider[] room = new Collider[2];
            int spheres = Physics.OverlapSphereNonAlloc(V(0, 0, 2), 1.2f, room);
            int boxes = Physics.OverlapBoxNonAlloc(V(0, 0, 3), V(1, 1, 1), new Collider[0]);
            Collider[] one = new Collider[1];
            int single = Physics.OverlapSphereNonAlloc(V(0, 0, 2), 1.2f, one);
            return found.Length + " " + (found.Length > 0 ? found[0].GetType().Name : "") + " " + spheres + " " +
                   (room[0] != null ? room[0].GetType().Name : "null") + " " + boxes + " " + single + " " +
                   (one[0] != null ? one[0].GetType().Name : "null") + " " +
                   Physics.CheckSphere(V(0, 0, 2), 0.5f) + " " +
                   Physics.CheckBox(V(0, 0, 30), V(1, 1, 1)) + " " +
                   Physics.CheckCapsule(V(0, 0, 1), V(0, 0, 3), 0.5f);
        }

        static string B(bool hit) { return hit ? "1" : "0"; }
        static string B(int count) { return count.ToString(CultureInfo.InvariantCulture); }

        // Every query's QueryTriggerInteraction form against a trigger box at (0, 0, 5) (the rays and
        // casts from the origin along +z, the overlaps and checks around its centre) and a body at
        // (20, 0, 0) swept along +z towards a trigger box at (20, 0, 5), one answer a form: whether it
        // hit (with a hit's collider) or how many it found. The rays, casts and sweeps reach as far
        // as asked, and every form but the sweeps, which take none, looks at the layers asked.
        static string AllTriggerForms(Rigidbody body, QueryTriggerInteraction q, float reach, int layers)
        {
            Vector3 o = V(0, 0, 0);
            Vector3 d = V(0, 0, 1);
            Vector3 below = V(0, -0.1f, 0);
            Vector3 above = V(0, 0.1f, 0);
            Vector3 half = V(0.1f, 0.1f, 0.1f);
            Vector3 c = V(0, 0, 5);
            Vector3 c1 = V(0, 0.2f, 5);
            Vector3 one = V(1, 1, 1);
            Quaternion turn = Unturned();
            Ray ray = new Ray(o, d);
            RaycastHit hit;
            RaycastHit[] room = new RaycastHit[4];
            Collider[] found = new Collider[4];
            StringBuilder text = new StringBuilder();
            text.Append(B(Physics.Raycast(o, d, out hit, reach, layers, q) && hit.collider != null));
            text.Append(B(Physics.Raycast(o, d, reach, layers, q)));
            text.Append(B(Physics.Raycast(ray, out hit, reach, layers, q) && hit.collider != null));
            text.Append(B(Physics.RaycastAll(o, d, reach, layers, q).Length));
            text.Append(B(Physics.RaycastAll(ray, reach, layers, q).Length));
            text.Append(B(Physics.RaycastNonAlloc(o, d, room, reach, layers, q)));
            text.Append(B(Physics.RaycastNonAlloc(ray, room, reach, layers, q)));
            text.Append(' ');
            text.Append(B(Physics.CapsuleCast(below, above, 0.1f, d, out hit, reach, layers, q) && hit.collider != null));
            text.Append(B(Physics.CapsuleCastAll(below, above, 0.1f, d, reach, layers, q).Length));
            text.Append(B(Physics.CapsuleCastNonAlloc(below, above, 0.1f, d, room, reach, layers, q)));
            text.Append(B(Physics.SphereCast(o, 0.1f, d, out hit, reach, layers, q) && hit.collider != null));
            text.Append(B(Physics.SphereCast(ray, 0.1f, reach, layers, q)));
            text.Append(B(Physics.SphereCast(ray, 0.1f, out hit, reach, layers, q) && hit.collider != null));
            text.Append(B(Physics.SphereCastAll(o, 0.1f, d, reach, layers, q).Length));
            text.Append(B(Physics.SphereCastAll(ray, 0.1f, reach, layers, q).Length));
            text.Append(B(Physics.SphereCastNonAlloc(o, 0.1f, d, room, reach, layers, q)));
            text.Append(B(Physics.BoxCast(o, half, d, out hit, turn, reach, layers, q) && hit.collider != null));
            text.Append(B(Physics.BoxCastAll(o, half, d, turn, reach, layers, q).Length));
            text.Append(B(Physics.BoxCastNonAlloc(o, half, d, room, turn, reach, layers, q)));
            text.Append(' ');
            text.Append(B(Physics.OverlapSphere(c, 1f, layers, q).Length));
            text.Append(B(Physics.OverlapBox(c, one, turn, layers, q).Length));
            text.Append(B(Physics.OverlapSphereNonAlloc(c, 1f, found, layers, q)));
            text.Append(B(Physics.OverlapBoxNonAlloc(c, one, found, turn, layers, q)));
            text.Append(B(Physics.OverlapCapsule(c, c1, 1f, layers, q).Length));
            text.Append(B(Physics.OverlapCapsuleNonAlloc(c, c1, 1f, found, layers, q)));
            text.Append(B(Physics.CheckSphere(c, 1f, layers, q)));
            text.Append(B(Physics.CheckBox(c, one, turn, layers, q)));
            text.Append(B(Physics.CheckCapsule(c, c1, 1f, layers, q)));
            text.Append(' ');
            text.Append(B(body.SweepTest(d, out hit, reach, q) && hit.collider != null));
            text.Append(B(body.SweepTestAll(d, reach, q).Length));
            return text.ToString();
        }

        // With the project's switch set not to hit triggers, so that UseGlobal would miss: the forms
        // ignoring triggers, then colliding with them, reaching short of them (3, where the nearest
        // face lies 4 or more away) and looking at a layer they are not on (8), then the QueryTriggerMode forms (with the
        // argument, named, and without it, which is the switch's) beside them, and a literal 0, which
        // either enum takes as UseGlobal.
        public static string TriggerInteractions(Rigidbody body)
        {
            bool hitTriggers = Physics.queriesHitTriggers;
            Physics.queriesHitTriggers = false;
            Vector3 o = V(0, 0, 0);
            Vector3 d = V(0, 0, 1);
            const int everyLayer = Physics.DefaultRaycastLayers;
            string text = AllTriggerForms(body, QueryTriggerInteraction.Ignore, 10f, everyLayer) + " | " +
                          AllTriggerForms(body, QueryTriggerInteraction.Collide, 10f, everyLayer) + " | " +
                          AllTriggerForms(body, QueryTriggerInteraction.Collide, 3f, everyLayer) + " | " +
                          AllTriggerForms(body, QueryTriggerInteraction.Collide, 10f, 1 << 8) + " | " +
                          B(Physics.Raycast(o, d, 10f, Physics.DefaultRaycastLayers, QueryTriggerMode.Collide)) +
                          B(Physics.Raycast(o, d, queryTriggerMode: QueryTriggerMode.Collide)) +
                          B(Physics.Raycast(o, d, 10f)) + B(Physics.Raycast(o, d)) +
                          B(Physics.Raycast(o, d, 10f, Physics.DefaultRaycastLayers, 0));
            Physics.queriesHitTriggers = hitTriggers;
            return text;
        }

        public static string SweepOf(Rigidbody body, float length)
        {
            try
            {
                RaycastHit[] hits = body.SweepTestAll(V(0, 0, length));
                return hits.Length.ToString(CultureInfo.InvariantCulture) + (hits.Length > 0 ? " " + F(hits[0].distance) : "");
            }
            catch (Exception e)
            {
                return Error(e);
            }
        }

        public static string ColliderRay(Collider collider)
        {
            try
            {
                RaycastHit hit;
                bool hitIt = collider.Raycast(new Ray(V(0, 0, 0), V(0, 0, 1)), out hit, 100.0f);
                return hitIt + " " + F(hit.distance) + " " + (hit.collider == collider);
            }
            catch (Exception e)
            {
                return Error(e);
            }
        }

        public static string ClosestPoint(Collider collider)
        {
            try
            {
                Vector3 p = collider.ClosestPointOnBounds(V(0, 0, 0));
                return F(p.z);
            }
            catch (Exception e)
            {
                return Error(e);
            }
        }

        public static string Settings()
        {
            Physics.defaultSolverIterations = 0;
            int low = Physics.defaultSolverIterations;
            Physics.defaultSolverIterations = 300;
            int high = Physics.defaultSolverIterations;
            Physics.IgnoreLayerCollision(3, 32, true);
            float offset = Physics.defaultContactOffset;
            Physics.defaultContactOffset = 0.0f;
            return low + " " + high + " " + (Physics.defaultContactOffset == offset);
        }

        // A ray of length 100 along +z from (x, y): where the hit lies in the first and the second texture
        // coordinates, or "miss".
        public static string TexCoords(float x, float y)
        {
            RaycastHit hit;
            if (!Physics.Raycast(V(x, y, 0), V(0, 0, 1), out hit, 100.0f))
                return "miss";
            return F(hit.textureCoord.x) + " " + F(hit.textureCoord.y) + " " + F(hit.textureCoord2.x) + " " +
                   F(hit.textureCoord2.y);
        }

        // The triangle a ray from (x, y, z) along (dx, dy, dz) hits and the first texture
        // coordinates there.
        public static string TexCoordsAlong(float x, float y, float z, float dx, float dy, float dz)
        {
            RaycastHit hit;
            if (!Physics.Raycast(V(x, y, z), V(dx, dy, dz), out hit, 100.0f))
                return "miss";
            return hit.triangleIndex + " " + F(hit.textureCoord.x) + " " + F(hit.textureCoord.y);
        }

        // The body a collider on it and a collider without one name, and the body of a hit on each:
        // the first collider is ahead along +z from the origin, the second beyond it from z = 7.
        public static string AttachedBodies(Collider onBody, Collider alone, Rigidbody body)
        {
            string text = (onBody.attachedRigidbody == body) + " " + (alone.attachedRigidbody == null);
            RaycastHit hit;
            if (!Physics.Raycast(V(0, 0, 0), V(0, 0, 1), out hit, 100.0f))
                return text + " miss";
            text += " " + (hit.collider == onBody) + " " + (hit.rigidbody == body);
            if (!Physics.Raycast(V(0, 0, 7), V(0, 0, 1), out hit, 100.0f))
                return text + " miss";
            return text + " " + (hit.collider == alone) + " " + (hit.rigidbody == null);
        }

        // Whether the first collider hands out its own material; the other two take new materials,
        // one named and one not.
        public static string Materials(Collider own, Collider named, Collider unnamed)
        {
            PhysicMaterial material = own.material;
            named.material = new PhysicMaterial("Ice");
            unnamed.material = new PhysicMaterial();
            return (material != null).ToString();
        }

        // A mesh collider's members: its mesh as the wrapper handed in and back to none, its
        // switches, and the skin width clamped to its floor.
        public static string MeshColliderMembers(MeshCollider collider, Mesh mesh)
        {
            string before = (collider.sharedMesh == null) + " " + collider.convex + " " + collider.inflateMesh + " " +
                            F(collider.skinWidth);
            collider.sharedMesh = mesh;
            bool same = ReferenceEquals(collider.sharedMesh, mesh);
            collider.convex = true;
            collider.inflateMesh = true;
            collider.skinWidth = 0.0f;
            string after = same + " " + collider.convex + " " + collider.inflateMesh + " " + F(collider.skinWidth);
            collider.sharedMesh = null;
            return before + " | " + after + " | " + (collider.sharedMesh == null);
        }
    }
}
