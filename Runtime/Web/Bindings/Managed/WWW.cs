// A download as scripts make it: the managed object owns one reference of its native download,
// whose address is the first field (native code reads it there; 0 once disposed or when no download
// could be made, and every query then raises). The bound members come from the binding manifest of
// area 58.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace ZanthEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, new string[0]);
        }

        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, new string[0]);
        }

        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            InitWWW(url, postData, Flattened(headers));
        }

        // A POST of the form's data under its content type. A form without fields has no data to post,
        // and the download fails as every empty post does.
        public WWW(string url, WWWForm form)
        {
            if (form == null)
                throw new ArgumentNullException("form");
            InitWWW(url, form.data, Flattened(form.headers));
        }

        static string[] Flattened(Dictionary<string, string> headers)
        {
            string[] flattened = new string[headers == null ? 0 : headers.Count * 2];
            int i = 0;
            if (headers != null)
            {
                foreach (KeyValuePair<string, string> header in headers)
                {
                    flattened[i++] = header.Key;
                    flattened[i++] = header.Value;
                }
            }
            return flattened;
        }

        public static string EscapeURL(string s)
        {
            return WWWTranscoder.Escape(s, Encoding.UTF8);
        }

        public static string EscapeURL(string s, Encoding e)
        {
            return WWWTranscoder.Escape(s, e);
        }

        public static string UnEscapeURL(string s)
        {
            return WWWTranscoder.Unescape(s, Encoding.UTF8);
        }

        public static string UnEscapeURL(string s, Encoding e)
        {
            return WWWTranscoder.Unescape(s, e);
        }

        // A download through the asset-bundle cache: its data is read only as an asset bundle.
        public WWW(string url, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_WWW(this, url, ref hash, crc);
        }

        // Cancels the transfer; the native download goes away in the background.
        public void Dispose()
        {
            DestroyWWW(true);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        public byte[] bytes
        {
            get { return get_bytes(this); }
        }

        public string text
        {
            get
            {
                byte[] data = get_bytes(this);
                return data == null ? null : Encoding.UTF8.GetString(data);
            }
        }

        // A new texture of the downloaded image each time (the fallback image while the data cannot
        // be read).
        public Texture2D texture
        {
            get { return GetTexture(false); }
        }

        public Texture2D textureNonReadable
        {
            get { return GetTexture(true); }
        }

        // A new clip that plays the downloaded sound (null without an audio module or when none could
        // be made). The audio type 0 lets the clip tell it from the URL's extension.
        public AudioClip audioClip
        {
            get { return GetAudioClip(true); }
        }

        public AudioClip GetAudioClip(bool threeD)
        {
            return GetAudioClip(threeD, false);
        }

        public AudioClip GetAudioClip(bool threeD, bool stream)
        {
            return GetAudioClip(threeD, stream, AudioType.UNKNOWN);
        }

        public AudioClip GetAudioClip(bool threeD, bool stream, AudioType audioType)
        {
            return GetAudioClipInternal(threeD, stream, (int)audioType);
        }

        // A new movie texture that plays from the download; null without an audio module.
        public MovieTexture movie
        {
            get { return get_movie(this); }
        }

        public int size
        {
            get { return get_size(this); }
        }

        public string error
        {
            get { return get_error(this); }
        }

        public bool isDone
        {
            get { return get_isDone(this); }
        }

        public float progress
        {
            get { return get_progress(this); }
        }

        public float uploadProgress
        {
            get { return get_uploadProgress(this); }
        }

        public int bytesDownloaded
        {
            get { return get_bytesDownloaded(this); }
        }

        public string url
        {
            get { return get_url(this); }
        }

        public string responseHeadersString
        {
            get { return get_responseHeadersString(this); }
        }

        // The headers of the last response (after redirects, the final one's) by their names in upper
        // case, looked up in any case; its status line under "STATUS". A name given twice holds both
        // values, joined by ", ".
        public Dictionary<string, string> responseHeaders
        {
            get { return ParseResponseHeaders(get_responseHeadersString(this)); }
        }

        static Dictionary<string, string> ParseResponseHeaders(string text)
        {
            Dictionary<string, string> headers = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
            if (text == null)
                return headers;
            foreach (string rawLine in text.Split('\n'))
            {
                string line = rawLine.TrimEnd('\r');
                // Every response's block starts with its status line.
                if (line.StartsWith("HTTP/", StringComparison.Ordinal))
                {
                    headers.Clear();
                    headers["STATUS"] = line;
                    continue;
                }
                int colon = line.IndexOf(':');
                if (colon <= 0)
                    continue;
                string name = line.Substring(0, colon).Trim().ToUpperInvariant();
                string value = line.Substring(colon + 1).Trim();
                string earlier;
                headers[name] = headers.TryGetValue(name, out earlier) ? earlier + ", " + value : value;
            }
            return headers;
        }

        // The bundle the download carries once it is done; null for none.
        public AssetBundle assetBundle
        {
            get { return get_assetBundle(this); }
        }

        public ThreadPriority threadPriority
        {
            get { return (ThreadPriority)get_threadPriority(this); }
            set { set_threadPriority(this, (int)value); }
        }
    }

    // The bundle class as far as downloads hand it out; its own members come with its bindings.
    public partial class AssetBundle : Object
    {
    }

    // The kinds of sound data a clip made from a download can hold, by the sound kit's numbers.
    public enum AudioType
    {
        UNKNOWN = 0,
        IT = 10,
        MOD = 12,
        MPEG = 13,
        OGGVORBIS = 14,
        S3M = 17,
        WAV = 20,
        XM = 21,
    }

    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }
}
