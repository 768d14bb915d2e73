// The managed members of the axis-aligned box: its corners and size over the centre and extents
// the natives read, growing it and testing two boxes (the point and ray tests are bound,
// MathBindings.cs). Boxes are closed: touching faces intersect.
namespace ZanthEngine
{
    public partial struct Bounds
    {
        // The size is the whole box: the extents are half of it.
        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = size * 0.5f;
        }

        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }

        public Vector3 size
        {
            get { return m_Extents * 2f; }
            set { m_Extents = value * 0.5f; }
        }

        // Moving one corner keeps the other.
        public Vector3 min
        {
            get { return m_Center - m_Extents; }
            set { SetMinMax(value, max); }
        }

        public Vector3 max
        {
            get { return m_Center + m_Extents; }
            set { SetMinMax(min, value); }
        }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        // The smallest box that holds this one and the point.
        public void Encapsulate(Vector3 point)
        {
            SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point));
        }

        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.m_Center - bounds.m_Extents);
            Encapsulate(bounds.m_Center + bounds.m_Extents);
        }

        // The size grows by amount on every axis (half of it on each side); a negative amount shrinks.
        public void Expand(float amount)
        {
            amount *= 0.5f;
            m_Extents += new Vector3(amount, amount, amount);
        }

        public void Expand(Vector3 amount)
        {
            m_Extents += amount * 0.5f;
        }

        public bool Intersects(Bounds bounds)
        {
            Vector3 aMin = min, aMax = max, bMin = bounds.min, bMax = bounds.max;
            return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z && aMax.z >= bMin.z;
        }

        // Centres and extents compared as vectors are (within 0.00001); Equals stays exact.
        public static bool operator ==(Bounds lhs, Bounds rhs)
        {
            return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
        }

        public static bool operator !=(Bounds lhs, Bounds rhs)
        {
            return !(lhs == rhs);
        }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds that = (Bounds)other;
            return m_Center.Equals(that.m_Center) && m_Extents.Equals(that.m_Extents);
        }

        public override int GetHashCode()
        {
            return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2);
        }

        public override string ToString()
        {
            return "Center: " + m_Center + ", Extents: " + m_Extents;
        }
    }
}
