// An origin and a direction, kept as given: the natives read the two as a ray (Bounds.IntersectRay)
// and measure distances along it in multiples of the direction, and GetPoint takes them so too.

namespace ZanthEngine
{
    public partial struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = direction;
        }

        public Vector3 origin { get { return m_Origin; } set { m_Origin = value; } }
        public Vector3 direction { get { return m_Direction; } set { m_Direction = value; } }

        public Vector3 GetPoint(float distance)
        {
            return m_Origin + m_Direction * distance;
        }

        public override string ToString()
        {
            return "Origin: " + m_Origin + ", Dir: " + m_Direction;
        }
    }
}
