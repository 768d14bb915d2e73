// The rectangle scripts pass and read (texture read-back, atlases, screen and GUI areas): its
// corner (x, y) and size, with y growing the way the caller's space grows (up on the screen, down
// in the GUI). A negative size is kept: xMin is then the larger x.
using System.Globalization;

namespace ZanthEngine
{
    public partial struct Rect
    {
        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public Rect(Vector2 position, Vector2 size)
        {
            m_XMin = position.x;
            m_YMin = position.y;
            m_Width = size.x;
            m_Height = size.y;
        }

        public Rect(Rect source)
        {
            m_XMin = source.m_XMin;
            m_YMin = source.m_YMin;
            m_Width = source.m_Width;
            m_Height = source.m_Height;
        }

        public static Rect zero { get { return new Rect(0f, 0f, 0f, 0f); } }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
        {
            return new Rect(xmin, ymin, xmax - xmin, ymax - ymin);
        }

        public void Set(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public float x
        {
            get { return m_XMin; }
            set { m_XMin = value; }
        }

        public float y
        {
            get { return m_YMin; }
            set { m_YMin = value; }
        }

        public float width
        {
            get { return m_Width; }
            set { m_Width = value; }
        }

        public float height
        {
            get { return m_Height; }
            set { m_Height = value; }
        }

        // Moving the corner keeps the size.
        public Vector2 position
        {
            get { return new Vector2(m_XMin, m_YMin); }
            set { m_XMin = value.x; m_YMin = value.y; }
        }

        public Vector2 size
        {
            get { return new Vector2(m_Width, m_Height); }
            set { m_Width = value.x; m_Height = value.y; }
        }

        // Moving the centre keeps the size.
        public Vector2 center
        {
            get { return new Vector2(m_XMin + m_Width / 2f, m_YMin + m_Height / 2f); }
            set
            {
                m_XMin = value.x - m_Width / 2f;
                m_YMin = value.y - m_Height / 2f;
            }
        }

        // Each side moves alone: setting xMin keeps xMax, setting xMax keeps xMin.
        public float xMin
        {
            get { return m_XMin; }
            set
            {
                float oldXMax = xMax;
                m_XMin = value;
                m_Width = oldXMax - m_XMin;
            }
        }

        public float yMin
        {
            get { return m_YMin; }
            set
            {
                float oldYMax = yMax;
                m_YMin = value;
                m_Height = oldYMax - m_YMin;
            }
        }

        public float xMax
        {
            get { return m_Width + m_XMin; }
            set { m_Width = value - m_XMin; }
        }

        public float yMax
        {
            get { return m_Height + m_YMin; }
            set { m_Height = value - m_YMin; }
        }

        public Vector2 min
        {
            get { return new Vector2(xMin, yMin); }
            set { xMin = value.x; yMin = value.y; }
        }

        public Vector2 max
        {
            get { return new Vector2(xMax, yMax); }
            set { xMax = value.x; yMax = value.y; }
        }

        // Half open: the minimum edges are inside, the maximum edges outside, so that rectangles
        // side by side never both hold a point. A rectangle of negative size holds nothing unless
        // allowInverse takes it the other way round.
        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        public bool Contains(Vector3 point)
        {
            return Contains(new Vector2(point.x, point.y));
        }

        public bool Contains(Vector3 point, bool allowInverse)
        {
            if (!allowInverse)
                return Contains(point);
            return Ordered(this).Contains(point);
        }

        // Open on every side: rectangles that only touch do not overlap.
        public bool Overlaps(Rect other)
        {
            return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax;
        }

        public bool Overlaps(Rect other, bool allowInverse)
        {
            if (!allowInverse)
                return Overlaps(other);
            return Ordered(this).Overlaps(Ordered(other));
        }

        // The same area with a positive width and height.
        static Rect Ordered(Rect rect)
        {
            if (rect.m_Width < 0f)
            {
                rect.m_XMin += rect.m_Width;
                rect.m_Width = -rect.m_Width;
            }
            if (rect.m_Height < 0f)
            {
                rect.m_YMin += rect.m_Height;
                rect.m_Height = -rect.m_Height;
            }
            return rect;
        }

        // Exact, as a layout compares the rectangles it has handed out.
        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width && lhs.m_Height == rhs.m_Height;
        }

        public static bool operator !=(Rect lhs, Rect rhs)
        {
            return !(lhs == rhs);
        }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect that = (Rect)other;
            return m_XMin.Equals(that.m_XMin) && m_YMin.Equals(that.m_YMin) && m_Width.Equals(that.m_Width) && m_Height.Equals(that.m_Height);
        }

        public override int GetHashCode()
        {
            return m_XMin.GetHashCode() ^ (m_Width.GetHashCode() << 2) ^ (m_YMin.GetHashCode() >> 2) ^ (m_Height.GetHashCode() >> 1);
        }

        public override string ToString()
        {
            return "(x:" + Text(m_XMin) + ", y:" + Text(m_YMin) + ", width:" + Text(m_Width) + ", height:" + Text(m_Height) + ")";
        }

        static string Text(float value)
        {
            return value.ToString("F2", CultureInfo.InvariantCulture);
        }
    }
}
