using System;
using ZanthEngine;

namespace ZanthTests
{
    // The cloth tests' readers: each call answers in text.
    public static class ClothCalls
    {
        static string F(float value) { return value.ToString(); }

        static string Try(Func<object> member)
        {
            try
            {
                object result = member();
                return result == null ? "none" : result.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
            }
        }

        public static string Settings(Cloth cloth, float frequency, float continuous)
        {
            cloth.solverFrequency = (int)frequency;
            cloth.useContinuousCollision = continuous;
            cloth.externalAcceleration = new Vector3 { x = 1, y = 2, z = 3 };
            cloth.selfCollision = true;
            return cloth.solverFrequency + " " + F(cloth.useContinuousCollision) + " " +
                   F(cloth.externalAcceleration.y) + " " + cloth.selfCollision + " " + cloth.vertices.Length + " " +
                   F(cloth.friction);
        }

        public static string Flags(Cloth cloth)
        {
            cloth.useGravity = false;
            string read = cloth.useGravity.ToString();
            cloth.useGravity = true;
            read += " " + cloth.useGravity;
            cloth.enabled = false;
            read += " " + cloth.enabled;
            cloth.enabled = true;
            return read + " " + cloth.enabled;
        }

        public static string Frequency(Cloth cloth)
        {
            return cloth.solverFrequency.ToString();
        }

        public static string Coefficients(Cloth cloth)
        {
            ClothSkinningCoefficient[] all = cloth.coefficients;
            all[0].maxDistance = 0.25f;
            cloth.coefficients = all;
            ClothSkinningCoefficient[] shorter = new ClothSkinningCoefficient[all.Length - 1];
            cloth.coefficients = shorter;
            return all.Length + " " + F(cloth.coefficients[0].maxDistance) + " " + F(cloth.coefficients[1].maxDistance);
        }

        public static string Colliders(Cloth cloth, SphereCollider sphere, CapsuleCollider capsule)
        {
            cloth.sphereColliders = new ClothSphereColliderPair[] { new ClothSphereColliderPair(sphere) };
            cloth.capsuleColliders = new CapsuleCollider[] { capsule, null };
            ClothSphereColliderPair[] pairs = cloth.sphereColliders;
            CapsuleCollider[] capsules = cloth.capsuleColliders;
            string nullArray = Try(() => { cloth.capsuleColliders = null; return null; }) + ";" +
                               Try(() => { cloth.sphereColliders = null; return null; });
            return pairs.Length + " " + (pairs[0].first == sphere) + " " + (pairs[0].second == null) + " " +
                   capsules.Length + " " + (capsules[0] == capsule) + " " + (capsules[1] == null) + " " + nullArray;
        }

        // Both collider lists of a cloth that never had any.
        public static string EmptyColliders(Cloth cloth)
        {
            return cloth.capsuleColliders.Length + " " + cloth.sphereColliders.Length;
        }

        // Members on a cloth whose native object is gone.
        public static string AfterDestroy(Cloth cloth)
        {
            return Try(() => cloth.sleepThreshold) + ";" + Try(() => cloth.selfCollision) + ";" +
                   Try(() => { cloth.selfCollision = true; return null; }) + ";" +
                   Try(() => { cloth.capsuleColliders = null; return null; }) + ";" +
                   Try(() => { cloth.capsuleColliders = new CapsuleCollider[0]; return null; }) + ";" +
                   Try(() => cloth.coefficients);
        }
    }
}
