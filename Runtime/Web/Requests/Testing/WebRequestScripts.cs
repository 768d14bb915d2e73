// Scripts that drive web requests from managed code for the web request tests.
using System;
using System.Collections.Generic;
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
