// The handlers of a script's web request: what it uploads and what becomes of what it downloads.
// Each managed handler owns the first reference of its native handler, whose address is its first
// field (0 once disposed); the native handler holds the managed one until then. A request holds its
// handlers for as long as it runs. The bound members come from the binding manifest of area 78.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace ZanthEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler()
        {
        }

        ~UploadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data
        {
            get { return GetData(); }
        }

        public string contentType
        {
            get { return GetContentType(); }
            set { SetContentType(value); }
        }

        public float progress
        {
            get { return GetProgress(); }
        }

        internal virtual byte[] GetData()
        {
            return null;
        }

        internal virtual string GetContentType()
        {
            return null;
        }

        internal virtual void SetContentType(string newContentType)
        {
        }

        internal virtual float GetProgress()
        {
            return 0.0f;
        }
    }

    // Sends a copy of the bytes given: none, or at least one.
    public sealed partial class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data)
        {
            InternalCreateRaw(data);
        }

        internal override byte[] GetData()
        {
            return InternalGetData();
        }

        internal override string GetContentType()
        {
            return InternalGetContentType();
        }

        internal override void SetContentType(string newContentType)
        {
            InternalSetContentType(newContentType);
        }

        internal override float GetProgress()
        {
            return InternalGetProgress();
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler()
        {
        }

        ~DownloadHandler()
        {
            InternalDestroy();
        }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data
        {
            get { return GetData(); }
        }

        public string text
        {
            get { return GetText(); }
        }

        protected virtual byte[] GetData()
        {
            return null;
        }

        protected virtual string GetText()
        {
            byte[] bytes = GetData();
            return bytes != null && bytes.Length > 0 ? Encoding.UTF8.GetString(bytes) : "";
        }

        // What a script handler overrides; the engine calls them on the main thread as the bytes come.
        protected virtual bool ReceiveData(byte[] data, int dataLength)
        {
            return true;
        }

        protected virtual void ReceiveContentLength(int contentLength)
        {
        }

        protected virtual void CompleteContent()
        {
        }

        protected virtual float GetProgress()
        {
            return 0.0f;
        }
    }

    // Keeps the body as bytes and text.
    public sealed partial class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer()
        {
            InternalCreateBuffer();
        }

        protected override byte[] GetData()
        {
            return InternalGetData();
        }

        protected override string GetText()
        {
            return InternalGetText();
        }
    }

    // Makes a texture of the body once it is complete.
    public sealed partial class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture()
        {
            InternalCreateTexture(true);
        }

        public DownloadHandlerTexture(bool readable)
        {
            InternalCreateTexture(readable);
        }

        public Texture2D texture
        {
            get { return InternalGetTexture(); }
        }

        protected override byte[] GetData()
        {
            return InternalGetData();
        }
    }

    // Plays the body as a clip of the audio module.
    public sealed partial class DownloadHandlerAudioClip : DownloadHandler
    {
        public DownloadHandlerAudioClip(string url, AudioType audioType)
        {
            InternalCreateAudioClip(url, (int)audioType);
        }

        protected override byte[] GetData()
        {
            return InternalGetData();
        }
    }

    // Loads the body as an asset bundle while it arrives, through the bundle cache with a version.
    public sealed partial class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc)
        {
            InternalCreateAssetBundle(url, crc);
        }

        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_InternalCreateAssetBundle(this, url, ref hash, crc);
        }
    }

    // Hands the body to the script's overrides as it arrives, in pieces of at most the preallocated
    // buffer's length when one is given.
    public abstract partial class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript()
        {
            InternalCreateScript();
        }

        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }
    }
}
