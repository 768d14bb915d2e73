namespace ZanthEngine
{
    // One camera as WebCamTexture.devices lists it: its name, unique within the list, and the
    // engine's flags word (bit 0: a front-facing camera).
    public struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name
        {
            get { return m_Name; }
        }

        public bool isFrontFacing
        {
            get { return (m_Flags & 1) == 1; }
        }
    }

    // A texture showing a camera's live picture. A new texture names the camera it will open (the
    // first listed one when no name is given); capture starts with Play. The requested size, frame
    // rate and name take effect at the next opening of the camera.
    public sealed partial class WebCamTexture : Texture
    {
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
        }

        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, 0);
        }

        public WebCamTexture(string deviceName)
        {
            Internal_CreateWebCamTexture(this, deviceName, 0, 0, 0);
        }

        public WebCamTexture(int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, "", requestedWidth, requestedHeight, requestedFPS);
        }

        public WebCamTexture(int requestedWidth, int requestedHeight)
        {
            Internal_CreateWebCamTexture(this, "", requestedWidth, requestedHeight, 0);
        }

        public WebCamTexture()
        {
            Internal_CreateWebCamTexture(this, "", 0, 0, 0);
        }

        public void Play()
        {
            INTERNAL_CALL_Play(this);
        }

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public Color GetPixel(int x, int y)
        {
            Color value;
            INTERNAL_CALL_GetPixel(this, x, y, out value);
            return value;
        }

        public Color[] GetPixels()
        {
            return GetPixels(0, 0, width, height);
        }

        public Color32[] GetPixels32()
        {
            return GetPixels32(null);
        }
    }
}
