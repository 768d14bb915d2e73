namespace ZanthEngine
{
    // One legacy particle as scripts see it: angles in degrees, the colour as four floats.
    public struct Particle
    {
        private Vector3 m_Position;
        private Vector3 m_Velocity;
        private float m_Size;
        private float m_Rotation;
        private float m_AngularVelocity;
        private float m_Energy;
        private float m_StartEnergy;
        private Color m_Color;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
        public float energy { get { return m_Energy; } set { m_Energy = value; } }
        public float startEnergy { get { return m_StartEnergy; } set { m_StartEnergy = value; } }
        public float size { get { return m_Size; } set { m_Size = value; } }
        public float rotation { get { return m_Rotation; } set { m_Rotation = value; } }
        public float angularVelocity { get { return m_AngularVelocity; } set { m_AngularVelocity = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
    }

    public enum ParticleRenderMode
    {
        Billboard = 0,
        Stretch = 3,
        SortedBillboard = 2,
        HorizontalBillboard = 4,
        VerticalBillboard = 5
    }
}
