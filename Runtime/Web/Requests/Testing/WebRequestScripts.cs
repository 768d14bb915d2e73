// Scripts that drive web requests from managed code for the web request tests.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using ZanthEngine;
using ZanthEngine.Networking;

namespace ZanthTests
{
    public static class WebRequestChecks
    {
        static ZanthWebRequest s_Request;

        // POSTs ten bytes through a raw upload into a buffer handler.
        public static void StartPost(string url)
        {
            ZanthWebRequest request = new ZanthWebRequest(url, ZanthWebRequest.kHttpVerbPOST);
            request.uploadHandler = new UploadHandlerRaw(Encoding.ASCII.GetBytes("0123456789"));
            request.downloadHandler = new DownloadHandlerBuffer();
            s_Request = request;
            request.Send();
        }

        public static bool IsDone()
        {
            return s_Request != null && s_Request.isDone;
        }

        public static bool IsError()
        {
            return s_Request.isError;
        }

        // A GET aborted before it is sent: it fails without reaching the server.
        public static void StartAborted(string url)
        {
            ZanthWebRequest request = new ZanthWebRequest(url);
            request.Abort();
            s_Request = request;
            request.Send();
        }

        // "code|text|x-echo" of the request started last.
        public static string Describe()
        {
            return s_Request.responseCode + "|" + s_Request.downloadHandler.text + "|" +
                   s_Request.GetResponseHeader("x-echo");
        }

        // The body's length as the buffer handler's bytes read it.
        public static string DataLength()
        {
            return s_Request.downloadHandler.data.Length.ToString();
        }

        public static void Finish()
        {
            if (s_Request != null)
                s_Request.Dispose();
            s_Request = null;
        }

        // Each switch of a new request as it reads at first, after false and after true.
        public static string Switches()
        {
            ZanthWebRequest request = new ZanthWebRequest("http://127.0.0.1/");
            try
            {
                string text = "continue ";
                foreach (bool value in new bool[] {request.useHttpContinue, false, true})
                {
                    request.useHttpContinue = value;
                    text += request.useHttpContinue ? "T" : "F";
                }
                text += " chunked ";
                foreach (bool value in new bool[] {request.chunkedTransfer, false, true})
                {
                    request.chunkedTransfer = value;
                    text += request.chunkedTransfer ? "T" : "F";
                }
                return text;
            }
            finally
            {
                request.Dispose();
            }
        }

        // The redirect limit as a new request reads it and after each of 0, 5, the largest (128) and
        // -1 (none), then what setting one past the largest raises and the limit after it.
        public static string RedirectLimits()
        {
            ZanthWebRequest request = new ZanthWebRequest("http://127.0.0.1/");
            try
            {
                string text = request.redirectLimit.ToString();
                foreach (int value in new int[] {0, 5, 128, -1, 128})
                {
                    request.redirectLimit = value;
                    text += " " + request.redirectLimit;
                }
                try
                {
                    request.redirectLimit = 129;
                    text += " none";
                }
                catch (Exception e)
                {
                    text += " " + e.GetType().Name + ":" + e.Message;
                }
                return text + " " + request.redirectLimit;
            }
            finally
            {
                request.Dispose();
            }
        }

        // The message of what setting the header raises, or "none".
        public static string SetHeader(string name, string value)
        {
            ZanthWebRequest request = new ZanthWebRequest("http://127.0.0.1/");
            try
            {
                request.SetRequestHeader(name, value);
                return "none";
            }
            catch (Exception e)
            {
                return e.Message;
            }
            finally
            {
                request.Dispose();
            }
        }
    }

    // Records the length of every piece the engine hands it; its buffer is preallocated.
    public class PieceRecorder : DownloadHandlerScript
    {
        public static List<int> pieces = new List<int>();
        public static int contentLength = -1;
        public static int contentLengthCalls;
        public static bool completed;
        public static bool bytesRight = true;
        public static int received;
        // Pieces accepted before it answers false (negative: never).
        public static int refuseAfter = -1;

        public PieceRecorder(byte[] buffer) : base(buffer)
        {
        }

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            if (refuseAfter >= 0 && pieces.Count >= refuseAfter)
                return false;
            pieces.Add(dataLength);
            // The body is the byte sequence 0, 1, ... 250, 0, 1, ...
            for (int i = 0; i < dataLength; ++i)
            {
                if (data[i] != (byte)((received + i) % 251))
                    bytesRight = false;
            }
            received += dataLength;
            return true;
        }

        protected override void ReceiveContentLength(int length)
        {
            contentLength = length;
            ++contentLengthCalls;
        }

        protected override void CompleteContent()
        {
            completed = true;
        }
    }

    // Tells the progress the check gives it.
    public class ProgressTeller : DownloadHandlerScript
    {
        public static float told;

        protected override float GetProgress()
        {
            return told;
        }
    }

    public static class ScriptProgressChecks
    {
        static ZanthWebRequest s_Request;

        public static void Start(string url)
        {
            ProgressTeller.told = 0.0f;
            s_Request = new ZanthWebRequest(url, ZanthWebRequest.kHttpVerbGET, new ProgressTeller(), null);
            s_Request.Send();
        }

        // Until the request is under way its progress is -1.
        public static bool IsUnderWay()
        {
            return s_Request.downloadProgress >= 0.0f;
        }

        // The download progress while the handler tells each value in turn, as text, and whether the
        // request is done.
        public static string Read()
        {
            float[] told = {0.25f, 1.0f, 1.5f, float.PositiveInfinity, float.Epsilon, 0.0f, -0.0f, -0.5f,
                            float.NegativeInfinity, float.NaN};
            StringBuilder text = new StringBuilder();
            foreach (float value in told)
            {
                ProgressTeller.told = value;
                text.Append(s_Request.downloadProgress.ToString("R", CultureInfo.InvariantCulture)).Append(' ');
            }
            return text.Append(s_Request.isDone).ToString();
        }

        public static void Finish()
        {
            if (s_Request != null)
                s_Request.Dispose();
            s_Request = null;
        }
    }

    public static class ScriptHandlerChecks
    {
        static ZanthWebRequest s_Request;

        // A buffer length of 0 gives the handler an empty preallocated array; a refusal count of -1
        // accepts every piece.
        public static void Start(string url, int bufferLength, int refuseAfter)
        {
            PieceRecorder.refuseAfter = refuseAfter;
            PieceRecorder.pieces.Clear();
            PieceRecorder.contentLength = -1;
            PieceRecorder.contentLengthCalls = 0;
            PieceRecorder.completed = false;
            PieceRecorder.bytesRight = true;
            PieceRecorder.received = 0;
            s_Request = new ZanthWebRequest(url, ZanthWebRequest.kHttpVerbGET, new PieceRecorder(new byte[bufferLength]),
                                            null);
            s_Request.Send();
        }

        public static bool IsDone()
        {
            return s_Request != null && s_Request.isDone;
        }

        public static string ContentLengthCalls()
        {
            return PieceRecorder.contentLengthCalls.ToString();
        }

        // "pieces|largest|received|content length|completed|bytes right|error|end"
        public static string Describe()
        {
            int largest = 0;
            StringBuilder lengths = new StringBuilder();
            foreach (int piece in PieceRecorder.pieces)
            {
                largest = Math.Max(largest, piece);
                lengths.Append(piece).Append(',');
            }
            return lengths + "|" + largest + "|" + PieceRecorder.received + "|" + PieceRecorder.contentLength + "|" +
                   PieceRecorder.completed + "|" + PieceRecorder.bytesRight + "|" + s_Request.error + "|end";
        }

        public static void Finish()
        {
            if (s_Request != null)
                s_Request.Dispose();
            s_Request = null;
        }
    }
}

namespace ZanthTests
{
    // The forms the tests name, and what they encode to.
    public static class FormChecks
    {
        internal static WWWForm Make(string name)
        {
            WWWForm form = new WWWForm();
            switch (name)
            {
            case "escapes":
                form.AddField("name", "Zo\u00eb & Bo");
                form.AddField("score", 1200);
                form.AddField("a=b&c", "x+y/z?%~");
                form.AddField("kept", "AZaz09-_.*");
                form.AddField("", " ");
                form.AddField("negative", -7);
                break;
            case "utf-16":
                form.AddField("\u00e9", "\u00e9", Encoding.Unicode);
                break;
            case "multipart":
                form.AddField("player", "ann");
                form.AddBinaryData("replay", new byte[] {0, 1, 13, 10, 255}, "run 1.bin", "application/x-replay");
                form.AddField("say \"hi\"\r\n", "\u00e9");
                form.AddBinaryData("blob", new byte[] {7});
                break;
            case "empty file":
                form.AddBinaryData("nothing", new byte[0], "none.bin");
                break;
            }
            return form;
        }

        // The form's Content-Type, a line feed, then its data.
        public static byte[] Describe(string name)
        {
            WWWForm form = Make(name);
            Dictionary<string, string> headers = form.headers;
            byte[] head = Encoding.UTF8.GetBytes(headers.Count + " " + headers["Content-Type"] + "\n");
            byte[] data = form.data;
            byte[] result = new byte[head.Length + data.Length];
            head.CopyTo(result, 0);
            data.CopyTo(result, head.Length);
            return result;
        }

        // Whether a form keeps its boundary, and two forms made at once have boundaries of their own.
        public static string Boundaries()
        {
            WWWForm first = Make("multipart");
            WWWForm second = Make("multipart");
            string type = first.headers["Content-Type"];
            string boundary = type.Substring(type.IndexOf("boundary=") + 9);
            bool plain = true;
            foreach (char c in boundary)
                plain &= (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            return "kept " + (Convert.ToBase64String(first.data) == Convert.ToBase64String(first.data) && type == first.headers["Content-Type"]) +
                   " own " + (type != second.headers["Content-Type"]) + " length " + boundary.Length + " plain " + plain;
        }

        static string Refused(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        // What each null argument raises.
        public static string Refusals()
        {
            WWWForm form = new WWWForm();
            return Refused(() => form.AddField(null, "v")) + " " + Refused(() => form.AddField("f", null)) + " " +
                   Refused(() => form.AddField("f", "v", null)) + " " + Refused(() => form.AddBinaryData(null, new byte[1])) + " " +
                   Refused(() => form.AddBinaryData("f", null)) + " " + Refused(() => ZanthWebRequest.Post("http://127.0.0.1/", (WWWForm)null)) +
                   " " + Refused(() => ZanthWebRequest.Post("http://127.0.0.1/", (Dictionary<string, string>)null));
        }

        public static string Escape(string text)
        {
            return WWW.EscapeURL(text);
        }

        public static string Unescape(string text)
        {
            return WWW.UnEscapeURL(text);
        }

        // The text escaped and read back in UTF-16.
        public static string InUtf16(string text)
        {
            string escaped = WWW.EscapeURL(text, Encoding.Unicode);
            return escaped + " " + WWW.UnEscapeURL(escaped, Encoding.Unicode);
        }
    }
}

namespace ZanthTests
{
    // The web request's shortcuts, one at a time, against the test's server.
    public static class ShortcutChecks
    {
        static ZanthWebRequest s_Request;

        public static void Start(string kind, string url)
        {
            switch (kind)
            {
            case "get":
                s_Request = ZanthWebRequest.Get(url);
                break;
            case "post text":
                s_Request = ZanthWebRequest.Post(url, "name=bob&score=3 \u00e9");
                break;
            case "post form":
                s_Request = ZanthWebRequest.Post(url, FormChecks.Make("escapes"));
                break;
            case "post multipart":
                s_Request = ZanthWebRequest.Post(url, FormChecks.Make("multipart"));
                break;
            case "post fields":
                Dictionary<string, string> fields = new Dictionary<string, string>();
                fields["level"] = "3-b";
                fields["who"] = "a b";
                s_Request = ZanthWebRequest.Post(url, fields);
                break;
            case "post empty":
                s_Request = ZanthWebRequest.Post(url, new WWWForm());
                break;
            case "put bytes":
                s_Request = ZanthWebRequest.Put(url, new byte[] {1, 2, 3});
                break;
            case "put text":
                s_Request = ZanthWebRequest.Put(url, "\u00e9");
                break;
            case "put empty":
                s_Request = ZanthWebRequest.Put(url, "");
                break;
            case "delete":
                s_Request = ZanthWebRequest.Delete(url);
                break;
            case "head":
                s_Request = ZanthWebRequest.Head(url);
                break;
            case "timed out":
                s_Request = ZanthWebRequest.Get(url);
                s_Request.timeout = 1;
                break;
            }
            s_Request.Send();
        }

        public static bool IsDone()
        {
            return s_Request != null && s_Request.isDone;
        }

        // "method|download handler|upload content type|code|text|network error|http error"
        public static string Describe()
        {
            DownloadHandler download = s_Request.downloadHandler;
            UploadHandler upload = s_Request.uploadHandler;
            return s_Request.method + "|" + (download == null ? "none" : download.GetType().Name) + "|" +
                   (upload == null ? "none" : upload.contentType) + "|" + s_Request.responseCode + "|" +
                   (download == null ? "" : download.text) + "|" + s_Request.isNetworkError + "|" + s_Request.isHttpError;
        }

        public static void Finish()
        {
            if (s_Request != null)
                s_Request.Dispose();
            s_Request = null;
        }

        // The timeout as a new request reads it, after 5 and after -3; then what setting it raises once
        // the request is sent.
        public static string Timeouts(string url)
        {
            ZanthWebRequest request = ZanthWebRequest.Get(url);
            try
            {
                string text = request.timeout.ToString();
                request.timeout = 5;
                text += " " + request.timeout;
                request.timeout = -3;
                text += " " + request.timeout;
                request.Send();
                try
                {
                    request.timeout = 2;
                    text += " none";
                }
                catch (Exception e)
                {
                    text += " " + e.GetType().Name + ":" + e.Message;
                }
                return text;
            }
            finally
            {
                request.Dispose();
            }
        }
    }

    // Managed objects as the coroutines' download hook reads them: the native download is the field
    // m_Ptr, here between two other addresses, and an object of a class without it has none.
    public class FieldsAroundADownload
    {
        internal IntPtr m_Before;
        internal IntPtr m_Ptr;
        internal IntPtr m_After;
    }

    public class WithoutADownloadField
    {
        internal IntPtr m_Other;
    }

    public static class DownloadFieldChecks
    {
        public static object Around(int before, int download, int after)
        {
            FieldsAroundADownload holder = new FieldsAroundADownload();
            holder.m_Before = new IntPtr(before);
            holder.m_Ptr = new IntPtr(download);
            holder.m_After = new IntPtr(after);
            return holder;
        }

        public static object Without(int other)
        {
            WithoutADownloadField holder = new WithoutADownloadField();
            holder.m_Other = new IntPtr(other);
            return holder;
        }
    }
}
