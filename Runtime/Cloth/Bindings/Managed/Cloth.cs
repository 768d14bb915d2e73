using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // The per-vertex constraint of a cloth: how far the vertex may move from its skinned position,
    // and how far it may sink behind the skinned surface. The layout is the native record's.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    // One sphere collider, or two joined into a (tapered) capsule.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSphereColliderPair
    {
        public SphereCollider first;
        public SphereCollider second;

        public ClothSphereColliderPair(SphereCollider a)
        {
            first = a;
            second = null;
        }

        public ClothSphereColliderPair(SphereCollider a, SphereCollider b)
        {
            first = a;
            second = b;
        }
    }

    public sealed partial class Cloth : Component
    {
        public Vector3 externalAcceleration
        {
            get { Vector3 value; INTERNAL_get_externalAcceleration(out value); return value; }
            set { INTERNAL_set_externalAcceleration(ref value); }
        }
        public Vector3 randomAcceleration
        {
            get { Vector3 value; INTERNAL_get_randomAcceleration(out value); return value; }
            set { INTERNAL_set_randomAcceleration(ref value); }
        }

        public void ClearTransformMotion()
        {
            INTERNAL_CALL_ClearTransformMotion(this);
        }
    }
}
