// What scripts see of the 2D queries: each call answers one line of text.
using System;
using System.Globalization;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class Physics2DQueryCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static Vector2 V2(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static Vector3 V3(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string N(ZanthEngine.Object o) { return o == null ? "null" : Physics2DRecords.NameOf(o); }

        static string Hits(RaycastHit2D[] hits, int count)
        {
            if (hits == null)
                return "null";
            StringBuilder s = new StringBuilder();
            s.Append(count);
            for (int i = 0; i < count; ++i)
                s.Append(" ").Append(N(hits[i].collider)).Append("@").Append(F((float)Math.Round(hits[i].distance, 2)));
            return s.ToString();
        }

        static string Colliders(Collider2D[] colliders, int count)
        {
            if (colliders == null)
                return "null";
            StringBuilder s = new StringBuilder();
            s.Append(count);
            for (int i = 0; i < count; ++i)
                s.Append(" ").Append(N(colliders[i]));
            return s.ToString();
        }

        public static string RaycastAllDown(float x, float y)
        {
            RaycastHit2D[] hits = Physics2D.RaycastAll(V2(x, y), V2(0, -1));
            return Hits(hits, hits == null ? 0 : hits.Length);
        }

        public static string RaycastSingle(float x, float y)
        {
            RaycastHit2D hit = Physics2D.Raycast(V2(x, y), V2(0, -1), 20);
            return N(hit.collider) + " " + F(hit.fraction) + " " + F(hit.normal.y);
        }

        static RaycastHit2D s_KeptHit;

        // A hit and a miss as the bools scripts test them by; the hit is kept for KeptHit.
        public static string HitsAsBools(float x, float y)
        {
            RaycastHit2D hit = Physics2D.Raycast(V2(x, y), V2(0, -1), 20);
            RaycastHit2D miss = Physics2D.Raycast(V2(x + 20, y), V2(0, -1), 20);
            s_KeptHit = hit;
            return (bool)hit + " " + !hit + " " + (bool)miss + " " + !miss;
        }

        public static string KeptHit()
        {
            return s_KeptHit ? "kept" : "gone";
        }

        // A one-element array gets the nearest hit; a null array nothing.
        public static string RaycastNonAlloc(float x, float y)
        {
            RaycastHit2D[] one = new RaycastHit2D[1];
            int count = Physics2D.RaycastNonAlloc(V2(x, y), V2(0, -1), one);
            int none = Physics2D.RaycastNonAlloc(V2(x, y), V2(0, -1), null);
            return Hits(one, count) + " null=" + none;
        }

        public static string OverlapPointAll(float x, float y)
        {
            Collider2D[] found = Physics2D.OverlapPointAll(V2(x, y));
            return Colliders(found, found == null ? 0 : found.Length);
        }

        // The element past the count keeps what the script put there.
        public static string OverlapPointNonAlloc(Collider2D sentinel, float x, float y)
        {
            Collider2D[] found = new Collider2D[] { sentinel, sentinel, sentinel };
            int count = Physics2D.OverlapPointNonAlloc(V2(x, y), found);
            return Colliders(found, count) + " then " + N(found[count]);
        }

        public static string OverlapAreaAll(float ax, float ay, float bx, float by, float z)
        {
            Collider2D[] found = Physics2D.OverlapAreaAll(V2(ax, ay), V2(bx, by), Physics2D.AllLayers, z, z);
            return Colliders(found, found.Length) + " single=" + N(Physics2D.OverlapArea(V2(ax, ay), V2(bx, by), Physics2D.AllLayers, z, z));
        }

        public static string PickThroughDepth(float x, float y)
        {
            RaycastHit2D[] hits = Physics2D.GetRayIntersectionAll(new Ray(V3(x, y, -10), V3(0, 0, 1)));
            RaycastHit2D first = Physics2D.GetRayIntersection(new Ray(V3(x, y, -10), V3(0, 0, 1)));
            return Hits(hits, hits.Length) + " first=" + N(first.collider);
        }

        public static string CastCollider(Collider2D collider)
        {
            RaycastHit2D[] hits = new RaycastHit2D[4];
            try
            {
                int count = collider.Cast(V2(0, -1), hits, 20);
                return Hits(hits, count);
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + (e.Message.Length == 0 ? "empty" : e.Message);
            }
        }
    }
}
