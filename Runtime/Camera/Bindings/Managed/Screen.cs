// The game's screen as scripts reach it: its size, resolutions, fullscreen state, orientation and
// sleep timeout (the bound members of area 11). A resolution travels as its three words, in this
// order.
namespace ZanthEngine
{
    public partial struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int refreshRate { get { return m_RefreshRate; } set { m_RefreshRate = value; } }

        public override string ToString()
        {
            return string.Format("{0} x {1} @ {2}Hz", m_Width, m_Height, m_RefreshRate);
        }
    }

    public sealed partial class Screen
    {
        Screen() {}

        // The refresh rate left to the screen (0).
        public static void SetResolution(int width, int height, bool fullscreen)
        {
            SetResolution(width, height, fullscreen, 0);
        }
    }
}
