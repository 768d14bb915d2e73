namespace ZanthEngine
{
    // A character rig as the animation system knows it; the queries and edits come with the
    // animation bindings. The per-bone rotations reach the engine through static calls that take the
    // avatar first.
    public sealed partial class Avatar : Object
    {
        internal Quaternion GetPreRotation(int humanId)
        {
            Quaternion value;
            INTERNAL_CALL_GetPreRotation(this, humanId, out value);
            return value;
        }

        internal Quaternion GetPostRotation(int humanId)
        {
            Quaternion value;
            INTERNAL_CALL_GetPostRotation(this, humanId, out value);
            return value;
        }

        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out value);
            return value;
        }

        internal Quaternion GetZYRoll(int humanId, Vector3 uvw)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out value);
            return value;
        }

        internal Vector3 GetLimitSign(int humanId)
        {
            Vector3 value;
            INTERNAL_CALL_GetLimitSign(this, humanId, out value);
            return value;
        }
    }
}
