// What scripts read and set of the 2D colliders, the 2D material and the constant force: each call
// answers one line of text.
using System;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class Collider2DCalls
    {
        static string F(float value) { return Rigidbody2DCalls.F(value); }
        static string V(Vector2 v) { return Rigidbody2DCalls.V(v); }
        static Vector2 V2(float x, float y) { return Rigidbody2DCalls.V2(x, y); }

        static string Points(Vector2[] points)
        {
            if (points == null)
                return "null";
            StringBuilder s = new StringBuilder();
            s.Append(points.Length);
            foreach (Vector2 p in points)
                s.Append(" ").Append(V(p));
            return s.ToString();
        }

        // A call's exception as "class:message", or "none".
        static string Raises(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
            }
        }

        // Every member of the base collider and of its five kinds once; run on destroyed ones, each
        // must raise.
        public static string AfterDestroy(Collider2D c, CircleCollider2D circle, BoxCollider2D box, EdgeCollider2D edge,
                                          CapsuleCollider2D capsule, PolygonCollider2D polygon)
        {
            Vector2 p = V2(1, 2);
            RaycastHit2D[] hits = new RaycastHit2D[2];
            Vector2[] points = { V2(0, 0), V2(1, 0), V2(0, 1) };
            Func<object>[] members = {
                () => c.density, () => { c.density = 1; return null; }, () => c.isTrigger, () => { c.isTrigger = true; return null; },
                () => c.usedByEffector, () => { c.usedByEffector = true; return null; }, () => c.offset,
                () => { c.offset = p; return null; }, () => c.attachedRigidbody, () => c.shapeCount, () => c.bounds,
                () => c.errorState, () => c.sharedMaterial, () => { c.sharedMaterial = null; return null; }, () => c.friction,
                () => c.bounciness, () => c.IsTouching(null), () => c.IsTouchingLayers(1), () => c.OverlapPoint(p),
                () => c.Raycast(p, hits), () => c.Cast(p, hits),
                () => circle.radius, () => { circle.radius = 1; return null; }, () => box.size, () => { box.size = p; return null; },
                () => { edge.Reset(); return null; }, () => edge.edgeCount, () => edge.pointCount, () => edge.points,
                () => { edge.points = points; return null; }, () => capsule.size, () => { capsule.size = p; return null; },
                () => capsule.direction, () => { capsule.direction = Capsule2DDirection.Horizontal; return null; },
                () => polygon.points, () => { polygon.points = points; return null; }, () => polygon.GetPath(0),
                () => { polygon.SetPath(0, points); return null; }, () => polygon.pathCount,
                () => { polygon.pathCount = 1; return null; }, () => polygon.GetTotalPointCount(),
                () => { polygon.CreatePrimitive(4); return null; },
            };
            return members.Length + " " + Rigidbody2DCalls.DescribeRaises(members);
        }

        public static string Booleans(Collider2D c, float raw)
        {
            bool value = Rigidbody2DCalls.B((byte)raw);
            c.isTrigger = value;
            c.usedByEffector = value;
            return Rigidbody2DCalls.Raw(c.isTrigger) + " " + Rigidbody2DCalls.Raw(c.usedByEffector);
        }

        public static string Bounds(Collider2D c)
        {
            Bounds b = c.bounds;
            return F(b.center.x) + " " + F(b.center.y) + " " + F(b.center.z) + " " + F(b.extents.x) + " " + F(b.extents.y) +
                   " " + F(b.extents.z);
        }

        public static string Settings(Collider2D c)
        {
            string text = c.shapeCount + " " + (int)c.errorState + " " + c.isTrigger;
            c.offset = V2(0.000005f, 0);
            text += " " + V(c.offset);
            c.offset = V2(0.5f, 0);
            c.isTrigger = true;
            return text + " " + V(c.offset) + " " + c.isTrigger + " " + c.shapeCount;
        }

        public static string Density(Collider2D c, float density)
        {
            c.density = density;
            return F(c.density);
        }

        public static string Material(Collider2D c)
        {
            string text = F(c.friction) + " " + F(c.bounciness) + " " + (c.sharedMaterial == null);
            PhysicsMaterial2D material = new PhysicsMaterial2D();
            material.friction = 0.7f;
            c.sharedMaterial = material;
            return text + " " + F(c.friction) + " " + (c.sharedMaterial == material);
        }

        public static string Attached(Collider2D c, Rigidbody2D expected)
        {
            Rigidbody2D found = c.attachedRigidbody;
            return found == null ? "null" : (found == expected).ToString();
        }

        public static string Touching(Collider2D c, Collider2D other)
        {
            return c.IsTouching(other) + " " + c.IsTouching(c) + " " + c.IsTouching(null) + " " + c.IsTouchingLayers(1) +
                   " " + c.IsTouchingLayers(0);
        }

        // A ray from the collider down, into arrays of one and of three and into none.
        public static string Raycast(Collider2D c, float x, float y)
        {
            RaycastHit2D[] one = new RaycastHit2D[1];
            RaycastHit2D[] three = new RaycastHit2D[3];
            int first = c.Raycast(V2(0, -1), one);
            int all = c.Raycast(V2(0, -1), three, 20);
            StringBuilder s = new StringBuilder();
            s.Append(first).Append(" ").Append(all);
            for (int i = 0; i < all; ++i)
                s.Append(" ").Append(F((float)Math.Round(three[i].distance, 2)));
            return s.Append(" ").Append(c.Raycast(V2(0, -1), null)).Append(" ").Append(c.OverlapPoint(V2(x, y))).ToString();
        }

        public static string Shapes(CircleCollider2D circle, BoxCollider2D box, CapsuleCollider2D capsule)
        {
            circle.radius = 0;
            string text = F(circle.radius);
            circle.radius = 5000000;
            text += " " + F(circle.radius);
            box.size = V2(0, -3);
            text += " " + V(box.size);
            capsule.direction = (Capsule2DDirection)7;
            capsule.size = V2(2, 1);
            return text + " " + (int)capsule.direction + " " + V(capsule.size);
        }

        public static string EdgePoints(EdgeCollider2D edge, float x)
        {
            edge.points = new Vector2[] { V2(0, 0), V2(x, 1), V2(2, 0) };
            string text = Points(edge.points) + " " + edge.pointCount + " " + edge.edgeCount;
            edge.points = new Vector2[] { V2(5, 5) };
            text += " | " + Points(edge.points);
            edge.points = null;
            text += " | " + Points(edge.points);
            edge.Reset();
            return text + " | " + Points(edge.points) + " " + (edge.points != edge.points);
        }

        public static string Paths(PolygonCollider2D polygon)
        {
            polygon.pathCount = 0;
            string text = polygon.pathCount + " " + Points(polygon.points) + " " + Raises(() => polygon.GetPath(0));
            polygon.SetPath(0, new Vector2[] { V2(0, 0), V2(1, 0), V2(0, 1) });
            text += " | " + polygon.pathCount + " " + Points(polygon.GetPath(0)) + " " + (int)polygon.errorState;
            polygon.SetPath(3, null);
            text += " | " + polygon.pathCount + " " + Raises(() => polygon.GetPath(-1));
            polygon.pathCount = 3;
            polygon.SetPath(2, new Vector2[] { V2(4, 4) });
            text += " | " + polygon.pathCount + " " + polygon.GetTotalPointCount() + " " + Points(polygon.points);
            polygon.SetPath(1, null);
            polygon.points = new Vector2[0];
            return text + " | " + polygon.pathCount + " " + polygon.GetTotalPointCount() + " " + Points(polygon.GetPath(0));
        }

        public static string NegativePath(PolygonCollider2D polygon)
        {
            return Raises(() => polygon.SetPath(-1, null)) + " | " + Raises(() => polygon.SetPath(-2, new Vector2[0])) + " | " +
                   Raises(() => polygon.SetPath(0, null));
        }

        public static string PolygonPoints(PolygonCollider2D polygon)
        {
            return Points(polygon.points);
        }

        public static string PathCount(PolygonCollider2D polygon, float count)
        {
            polygon.pathCount = (int)count;
            return polygon.pathCount.ToString();
        }

        public static string Primitive(PolygonCollider2D polygon, float sides, float scaleX, float scaleY)
        {
            string text = Raises(() => polygon.CreatePrimitive((int)sides, V2(scaleX, scaleY)));
            string points = "gone";
            try
            {
                points = Points(polygon.points);
            }
            catch (NullReferenceException)
            {
            }
            return text + " " + points;
        }

        public static string NewMaterial(float friction, float bounciness)
        {
            PhysicsMaterial2D material = new PhysicsMaterial2D("Ice");
            string text = F(material.friction) + " " + F(material.bounciness) + " " + Physics2DRecords.NameOf(material);
            material.friction = friction;
            material.bounciness = bounciness;
            return text + " " + F(material.friction) + " " + F(material.bounciness);
        }

        public static string MaterialAfterDestroy(PhysicsMaterial2D material)
        {
            Func<object>[] members = {
                () => material.friction, () => { material.friction = 1; return null; }, () => material.bounciness,
                () => { material.bounciness = 1; return null; },
            };
            return Rigidbody2DCalls.DescribeRaises(members);
        }

        public static string Force(ConstantForce2D force)
        {
            force.force = V2(1, 2);
            force.relativeForce = V2(3, float.NaN);
            force.torque = -4;
            return V(force.force) + " " + V(force.relativeForce) + " " + F(force.torque);
        }

        public static string ForceAfterDestroy(ConstantForce2D force)
        {
            Func<object>[] members = {
                () => force.force, () => { force.force = V2(1, 1); return null; }, () => force.relativeForce,
                () => { force.relativeForce = V2(1, 1); return null; }, () => force.torque, () => { force.torque = 1; return null; },
            };
            return Rigidbody2DCalls.DescribeRaises(members);
        }
    }
}
