// A form that scripts post with WWW or a web request: its fields in the order they were added, sent
// url-encoded while every field is text and as multipart/form-data once a binary field is added.
// The downloads take a copy of its data and headers when they are made; the form can be posted
// again, and the same form always gives the same boundary.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;

namespace ZanthEngine
{
    public sealed class WWWForm
    {
        internal const string kUrlEncodedType = "application/x-www-form-urlencoded";
        const string kMultipartType = "multipart/form-data";
        const string kDefaultFileName = "file.dat";
        const string kDefaultBinaryType = "application/octet-stream";
        const string kBoundaryCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        const int kBoundaryLength = 40;

        // Forms made in the same moment get boundaries of their own: one generator serves them all.
        static readonly System.Random s_BoundaryRandom = new System.Random();

        readonly List<string> m_FieldNames = new List<string>();
        readonly List<byte[]> m_Contents = new List<byte[]>();
        // Null for a text field, whose type is its text's.
        readonly List<string> m_FileNames = new List<string>();
        readonly List<string> m_Types = new List<string>();
        readonly string m_Boundary;
        bool m_ContainsFiles;

        public WWWForm()
        {
            char[] boundary = new char[kBoundaryLength];
            lock (s_BoundaryRandom)
            {
                for (int i = 0; i < boundary.Length; ++i)
                    boundary[i] = kBoundaryCharacters[s_BoundaryRandom.Next(kBoundaryCharacters.Length)];
            }
            m_Boundary = new string(boundary);
        }

        public void AddField(string fieldName, string value)
        {
            AddField(fieldName, value, Encoding.UTF8);
        }

        // The value goes as the bytes of the encoding; the field's name always as UTF-8.
        public void AddField(string fieldName, string value, Encoding e)
        {
            if (fieldName == null)
                throw new ArgumentNullException("fieldName");
            if (value == null)
                throw new ArgumentNullException("value");
            if (e == null)
                throw new ArgumentNullException("e");
            Add(fieldName, e.GetBytes(value), null, "text/plain; charset=" + e.WebName);
        }

        public void AddField(string fieldName, int i)
        {
            AddField(fieldName, i.ToString(CultureInfo.InvariantCulture));
        }

        public void AddBinaryData(string fieldName, byte[] contents)
        {
            AddBinaryData(fieldName, contents, null, null);
        }

        public void AddBinaryData(string fieldName, byte[] contents, string fileName)
        {
            AddBinaryData(fieldName, contents, fileName, null);
        }

        // Without a file name the part is named "file.dat", and without a type it goes as
        // "application/octet-stream".
        public void AddBinaryData(string fieldName, byte[] contents, string fileName, string mimeType)
        {
            if (fieldName == null)
                throw new ArgumentNullException("fieldName");
            if (contents == null)
                throw new ArgumentNullException("contents");
            m_ContainsFiles = true;
            Add(fieldName, contents, fileName ?? kDefaultFileName, mimeType ?? kDefaultBinaryType);
        }

        // A new dictionary each time, with the content type of the data.
        public Dictionary<string, string> headers
        {
            get
            {
                Dictionary<string, string> result = new Dictionary<string, string>();
                result["Content-Type"] = m_ContainsFiles ? kMultipartType + "; boundary=" + m_Boundary : kUrlEncodedType;
                return result;
            }
        }

        // The body as it goes: "name=value" pairs joined by "&" (empty for a form without fields), or
        // one part for each field between the boundary's lines.
        public byte[] data
        {
            get { return m_ContainsFiles ? MultipartData() : UrlEncodedData(); }
        }

        void Add(string fieldName, byte[] contents, string fileName, string type)
        {
            m_FieldNames.Add(fieldName);
            m_Contents.Add(contents);
            m_FileNames.Add(fileName);
            m_Types.Add(type);
        }

        byte[] UrlEncodedData()
        {
            MemoryStream body = new MemoryStream();
            for (int i = 0; i < m_FieldNames.Count; ++i)
            {
                if (i > 0)
                    body.WriteByte((byte)'&');
                WWWTranscoder.AppendFormEscaped(body, Encoding.UTF8.GetBytes(m_FieldNames[i]));
                body.WriteByte((byte)'=');
                WWWTranscoder.AppendFormEscaped(body, m_Contents[i]);
            }
            return body.ToArray();
        }

        byte[] MultipartData()
        {
            MemoryStream body = new MemoryStream();
            for (int i = 0; i < m_FieldNames.Count; ++i)
            {
                string head = "--" + m_Boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedText(m_FieldNames[i]) + "\"";
                if (m_FileNames[i] != null)
                    head += "; filename=\"" + QuotedText(m_FileNames[i]) + "\"";
                head += "\r\nContent-Type: " + m_Types[i] + "\r\n\r\n";
                Write(body, head);
                body.Write(m_Contents[i], 0, m_Contents[i].Length);
                Write(body, "\r\n");
            }
            Write(body, "--" + m_Boundary + "--\r\n");
            return body.ToArray();
        }

        // A name inside the part's quotes: a quote or a line break would end it or the header line, so
        // they go escaped; other characters as UTF-8.
        static string QuotedText(string text)
        {
            return text.Replace("\"", "%22").Replace("\r", "%0D").Replace("\n", "%0A");
        }

        static void Write(MemoryStream body, string text)
        {
            byte[] bytes = Encoding.UTF8.GetBytes(text);
            body.Write(bytes, 0, bytes.Length);
        }
    }

    // The escapes of form data and URLs: letters, digits and "-", "_", ".", "*" stay as they are, a
    // space becomes "+", and every other byte "%" and two upper-case hexadecimal digits.
    internal static class WWWTranscoder
    {
        const string kHexDigits = "0123456789ABCDEF";

        internal static void AppendFormEscaped(MemoryStream output, byte[] bytes)
        {
            foreach (byte b in bytes)
            {
                if (IsKept(b))
                {
                    output.WriteByte(b);
                }
                else if (b == (byte)' ')
                {
                    output.WriteByte((byte)'+');
                }
                else
                {
                    output.WriteByte((byte)'%');
                    output.WriteByte((byte)kHexDigits[b >> 4]);
                    output.WriteByte((byte)kHexDigits[b & 15]);
                }
            }
        }

        internal static string Escape(string text, Encoding e)
        {
            if (text == null)
                return null;
            if (e == null)
                throw new ArgumentNullException("e");
            MemoryStream output = new MemoryStream();
            AppendFormEscaped(output, e.GetBytes(text));
            return Encoding.ASCII.GetString(output.ToArray());
        }

        // "+" is a space and "%" with two hexadecimal digits (either case) a byte; a "%" without them
        // stays as it is. The bytes are read back in the encoding.
        internal static string Unescape(string text, Encoding e)
        {
            if (text == null)
                return null;
            if (e == null)
                throw new ArgumentNullException("e");
            MemoryStream bytes = new MemoryStream();
            int plainStart = 0;
            for (int i = 0; i < text.Length; ++i)
            {
                char c = text[i];
                int high = 0;
                int low = 0;
                bool escape = c == '%' && i + 2 < text.Length && HexValue(text[i + 1], out high) && HexValue(text[i + 2], out low);
                if (c != '+' && !escape)
                    continue;
                AppendPlain(bytes, text, plainStart, i, e);
                if (escape)
                {
                    bytes.WriteByte((byte)(high * 16 + low));
                    i += 2;
                }
                else
                {
                    bytes.WriteByte((byte)' ');
                }
                plainStart = i + 1;
            }
            AppendPlain(bytes, text, plainStart, text.Length, e);
            return e.GetString(bytes.ToArray());
        }

        // The characters between escapes go in whole runs, so that a pair of surrogates stays one
        // character.
        static void AppendPlain(MemoryStream output, string text, int start, int end, Encoding e)
        {
            if (end <= start)
                return;
            byte[] run = e.GetBytes(text.Substring(start, end - start));
            output.Write(run, 0, run.Length);
        }

        static bool IsKept(byte b)
        {
            return (b >= (byte)'a' && b <= (byte)'z') || (b >= (byte)'A' && b <= (byte)'Z') || (b >= (byte)'0' && b <= (byte)'9') ||
                   b == (byte)'-' || b == (byte)'_' || b == (byte)'.' || b == (byte)'*';
        }

        static bool HexValue(char c, out int value)
        {
            if (c >= '0' && c <= '9')
                value = c - '0';
            else if (c >= 'a' && c <= 'f')
                value = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value = c - 'A' + 10;
            else
                value = -1;
            return value >= 0;
        }
    }
}
