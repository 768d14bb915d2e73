// The rectangle's constructor and sides, for the scripts that pass and read rectangles (texture
// read-back and atlases).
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
    }
}
