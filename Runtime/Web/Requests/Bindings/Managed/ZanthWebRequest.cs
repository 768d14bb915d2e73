// A script's web request. The managed object owns the first reference of its native request, whose
// address is its first field (0 once destroyed, and every bound member then raises). Set up the URL,
// method, headers and handlers, then Send; the operation it answers is done when the request is.
// The bound members come from the binding manifest of area 78.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace ZanthEngine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class ZanthWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        // The method numbers of the native request.
        const int kMethodGet = 0;
        const int kMethodPost = 1;
        const int kMethodPut = 2;
        const int kMethodHead = 3;
        const int kMethodCustom = 4;

        public ZanthWebRequest()
        {
            InternalCreate();
        }

        public ZanthWebRequest(string url)
        {
            InternalCreate();
            this.url = url;
        }

        public ZanthWebRequest(string url, string method)
        {
            InternalCreate();
            this.url = url;
            this.method = method;
        }

        public ZanthWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler)
        {
            InternalCreate();
            this.url = url;
            this.method = method;
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~ZanthWebRequest()
        {
            InternalDestroy();
        }

        // The usual requests, made ready to send: the body goes from a raw upload handler (an empty
        // body from one without data) and the answer into a buffer handler; DELETE and HEAD have
        // neither.
        public static ZanthWebRequest Get(string uri)
        {
            return new ZanthWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public static ZanthWebRequest Delete(string uri)
        {
            return new ZanthWebRequest(uri, kHttpVerbDELETE);
        }

        public static ZanthWebRequest Head(string uri)
        {
            return new ZanthWebRequest(uri, kHttpVerbHEAD);
        }

        public static ZanthWebRequest Put(string uri, byte[] bodyData)
        {
            return new ZanthWebRequest(uri, kHttpVerbPUT, new DownloadHandlerBuffer(), Body(bodyData, null));
        }

        // The text as UTF-8.
        public static ZanthWebRequest Put(string uri, string bodyData)
        {
            return Put(uri, Encoding.UTF8.GetBytes(bodyData));
        }

        // The text goes as it is, in UTF-8, as form data: the caller escapes what its fields need.
        public static ZanthWebRequest Post(string uri, string postData)
        {
            return new ZanthWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(),
                                       Body(Encoding.UTF8.GetBytes(postData), WWWForm.kUrlEncodedType));
        }

        public static ZanthWebRequest Post(string uri, WWWForm formData)
        {
            if (formData == null)
                throw new ArgumentNullException("formData");
            return new ZanthWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(),
                                       Body(formData.data, formData.headers["Content-Type"]));
        }

        // The fields url-encoded, in the dictionary's order.
        public static ZanthWebRequest Post(string uri, Dictionary<string, string> formFields)
        {
            if (formFields == null)
                throw new ArgumentNullException("formFields");
            WWWForm form = new WWWForm();
            foreach (KeyValuePair<string, string> field in formFields)
                form.AddField(field.Key, field.Value);
            return Post(uri, form);
        }

        static UploadHandlerRaw Body(byte[] bytes, string contentType)
        {
            UploadHandlerRaw handler = new UploadHandlerRaw(bytes == null || bytes.Length == 0 ? null : bytes);
            if (contentType != null)
                handler.contentType = contentType;
            return handler;
        }

        // Ends the request (its transfer is aborted when it still runs) and the handlers it holds.
        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                DownloadHandler download = downloadHandler;
                UploadHandler upload = uploadHandler;
                InternalDestroy();
                if (download != null)
                    download.Dispose();
                if (upload != null)
                    upload.Dispose();
            }
            GC.SuppressFinalize(this);
        }

        // Begins the transfer; a request is sent once.
        public AsyncOperation Send()
        {
            return InternalBegin();
        }

        public void Abort()
        {
            InternalAbort();
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        public string method
        {
            get
            {
                switch (InternalGetMethod())
                {
                case kMethodGet:
                    return kHttpVerbGET;
                case kMethodPost:
                    return kHttpVerbPOST;
                case kMethodPut:
                    return kHttpVerbPUT;
                case kMethodHead:
                    return kHttpVerbHEAD;
                default:
                    return InternalGetCustomMethod();
                }
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a ZanthWebRequest's method to an empty or null string");
                switch (value.ToUpperInvariant())
                {
                case kHttpVerbGET:
                    InternalSetMethod(kMethodGet);
                    break;
                case kHttpVerbPOST:
                    InternalSetMethod(kMethodPost);
                    break;
                case kHttpVerbPUT:
                    InternalSetMethod(kMethodPut);
                    break;
                case kHttpVerbHEAD:
                    InternalSetMethod(kMethodHead);
                    break;
                default:
                    InternalSetCustomMethod(value.ToUpperInvariant());
                    break;
                }
            }
        }

        // The transfer failed: no connection, no answer in time, aborted, refused data.
        public bool isNetworkError
        {
            get { return isError; }
        }

        // The server answered, and its answer is an error status (400 and above).
        public bool isHttpError
        {
            get { return !isError && responseCode >= 400; }
        }

        public void SetRequestHeader(string name, string value)
        {
            if (name == null)
                throw new ArgumentNullException("name");
            if (value == null)
                throw new ArgumentNullException("value");
            InternalSetRequestHeader(name, value);
        }

        // Every header of the last response by name; null before the request is done.
        public Dictionary<string, string> GetResponseHeaders()
        {
            string[] names = InternalGetResponseHeaderKeys();
            if (names == null)
                return null;
            Dictionary<string, string> headers = new Dictionary<string, string>(names.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string name in names)
                headers[name] = GetResponseHeader(name);
            return headers;
        }
    }
}

namespace ZanthEngineInternal
{
    // What the web requests ask of the managed side: the next URL of a redirect. The resolution is
    // the generic one of URI references, done on the text (the players ship only the core library).
    internal static class WebRequestUtils
    {
        // The Location of a redirect made absolute against the URL it answered.
        internal static string RedirectTo(string baseUri, string redirectUri)
        {
            if (HasScheme(redirectUri))
                return WithoutDotSegmentsInPath(redirectUri);
            int schemeEnd = baseUri.IndexOf("://", StringComparison.Ordinal);
            if (schemeEnd < 0)
                throw new ArgumentException("The URL a redirect answered is not absolute: " + baseUri);
            string scheme = baseUri.Substring(0, schemeEnd);
            int pathStart = baseUri.IndexOfAny(new char[] { '/', '?', '#' }, schemeEnd + 3);
            string authority = pathStart < 0 ? baseUri : baseUri.Substring(0, pathStart);
            string rest = pathStart < 0 ? "" : baseUri.Substring(pathStart);
            int queryStart = rest.IndexOfAny(new char[] { '?', '#' });
            string basePath = queryStart < 0 ? rest : rest.Substring(0, queryStart);
            string baseQuery = queryStart < 0 ? "" : rest.Substring(queryStart);
            int fragmentStart = baseQuery.IndexOf('#');
            if (fragmentStart >= 0)
                baseQuery = baseQuery.Substring(0, fragmentStart);

            if (redirectUri.StartsWith("//", StringComparison.Ordinal))
                return WithoutDotSegmentsInPath(scheme + ":" + redirectUri);
            if (redirectUri.Length == 0)
                return authority + basePath + baseQuery;
            if (redirectUri[0] == '?')
                return authority + basePath + redirectUri;
            if (redirectUri[0] == '#')
                return authority + basePath + baseQuery + redirectUri;
            if (redirectUri[0] == '/')
                return authority + RemoveDotSegments(redirectUri);
            string directory = basePath.Length == 0 ? "/" : basePath.Substring(0, basePath.LastIndexOf('/') + 1);
            return authority + RemoveDotSegments(directory + redirectUri);
        }

        static bool HasScheme(string uri)
        {
            int colon = uri.IndexOf(':');
            if (colon <= 0 || !char.IsLetter(uri[0]))
                return false;
            for (int i = 1; i < colon; ++i)
            {
                char c = uri[i];
                if (!char.IsLetterOrDigit(c) && c != '+' && c != '-' && c != '.')
                    return false;
            }
            return true;
        }

        static string WithoutDotSegmentsInPath(string absolute)
        {
            int schemeEnd = absolute.IndexOf("://", StringComparison.Ordinal);
            if (schemeEnd < 0)
                return absolute;
            int pathStart = absolute.IndexOf('/', schemeEnd + 3);
            return pathStart < 0 ? absolute : absolute.Substring(0, pathStart) + RemoveDotSegments(absolute.Substring(pathStart));
        }

        // "." and ".." segments of the path go; the query and fragment stay as they are.
        static string RemoveDotSegments(string reference)
        {
            int queryStart = reference.IndexOfAny(new char[] { '?', '#' });
            string path = queryStart < 0 ? reference : reference.Substring(0, queryStart);
            string tail = queryStart < 0 ? "" : reference.Substring(queryStart);
            string[] segments = path.Split('/');
            List<string> kept = new List<string>();
            for (int i = 0; i < segments.Length; ++i)
            {
                string segment = segments[i];
                bool last = i == segments.Length - 1;
                if (segment == ".")
                {
                    if (last)
                        kept.Add("");
                    continue;
                }
                if (segment == "..")
                {
                    if (kept.Count > 1)
                        kept.RemoveAt(kept.Count - 1);
                    if (last)
                        kept.Add("");
                    continue;
                }
                kept.Add(segment);
            }
            string joined = string.Join("/", kept.ToArray());
            if (path.StartsWith("/", StringComparison.Ordinal) && !joined.StartsWith("/", StringComparison.Ordinal))
                joined = "/" + joined;
            return joined + tail;
        }
    }
}
