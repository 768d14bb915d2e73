// Scripts that drive the WWW bindings over the test's download transport. Each answers what it saw
// as text; an exception is "<class>:<message>".
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class WWWBindingChecks
    {
        static string Run(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception exception)
            {
                if (exception is TargetInvocationException && exception.InnerException != null)
                    exception = exception.InnerException;
                return exception.GetType().Name + ":" + exception.Message;
            }
        }

        static string Text(object value)
        {
            return value == null ? "null" : value.ToString();
        }

        static string Bytes(byte[] bytes)
        {
            if (bytes == null)
                return "null";
            string[] parts = new string[bytes.Length];
            for (int i = 0; i < bytes.Length; ++i)
                parts[i] = bytes[i].ToString();
            return "[" + string.Join(",", parts) + "]";
        }

        public static WWW Make(string url)
        {
            return new WWW(url);
        }

        // The constructor with post data and the raw header array InitWWW takes.
        public static WWW MakeWithHeaders(string url, byte[] postData, string[] headers)
        {
            WWW www = MakeUninitialised();
            typeof(WWW).GetMethod("InitWWW", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(www, new object[] { url, postData, headers });
            return www;
        }

        // InitWWW again on an object that holds a download already.
        public static void Reinit(WWW www, string url)
        {
            typeof(WWW).GetMethod("InitWWW", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(www, new object[] { url, null, new string[0] });
        }

        // An object whose constructor never ran: it has no download.
        public static WWW MakeUninitialised()
        {
            return (WWW)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(WWW));
        }

        public static WWW MakeCached(string url, string hash, int crc)
        {
            return new WWW(url, Hash128.Parse(hash), (uint)crc);
        }

        // done|error|url|headers|progress|upload|size|bytesDownloaded|bytes|priority
        public static string Describe(WWW www)
        {
            return Run(() => Text(www.isDone) + "|" + Text(www.error) + "|" + Text(www.url) + "|" +
                             Text(www.responseHeadersString) + "|" + Text(www.progress) + "|" + Text(www.uploadProgress) + "|" +
                             Text(www.size) + "|" + Text(www.bytesDownloaded) + "|" + Bytes(www.bytes) + "|" +
                             Text((int)www.threadPriority));
        }

        public static string SetPriority(WWW www, int priority)
        {
            return Run(() => {
                www.threadPriority = (ThreadPriority)priority;
                return Text((int)www.threadPriority);
            });
        }

        public static string BytesOf(WWW www)
        {
            return Run(() => Bytes(www.bytes));
        }

        public static string Size(WWW www)
        {
            return Run(() => Text(www.size));
        }

        public static string BytesDownloaded(WWW www)
        {
            return Run(() => Text(www.bytesDownloaded));
        }

        public static void Dispose(WWW www, bool cancel)
        {
            typeof(WWW).GetMethod("DestroyWWW", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(www, new object[] { cancel });
        }

        // Every query of a disposed download, each answer on its own.
        public static string DisposedQueries(WWW www)
        {
            List<string> answers = new List<string>();
            answers.Add(Run(() => Text(www.isDone)));
            answers.Add(Run(() => Text(www.error)));
            answers.Add(Run(() => Text(www.url)));
            answers.Add(Run(() => Text(www.responseHeadersString)));
            answers.Add(Run(() => Text(www.responseHeaders)));
            answers.Add(Run(() => Text(www.progress)));
            answers.Add(Run(() => Text(www.uploadProgress)));
            answers.Add(Run(() => Text(www.size)));
            answers.Add(Run(() => Text(www.bytesDownloaded)));
            answers.Add(Run(() => Bytes(www.bytes)));
            answers.Add(Run(() => Text((int)www.threadPriority)));
            answers.Add(Run(() => { www.threadPriority = ThreadPriority.High; return "set"; }));
            return string.Join("|", answers.ToArray());
        }

        public static Texture2D TextureOf(WWW www, bool nonReadable)
        {
            return nonReadable ? www.textureNonReadable : www.texture;
        }

        public static string LoadInto(WWW www, Texture2D texture)
        {
            return Run(() => {
                www.LoadImageIntoTexture(texture);
                return "loaded";
            });
        }

        // The bundle's class and name, "null" for none, or the exception.
        public static string BundleOf(WWW www)
        {
            return Run(() => {
                AssetBundle bundle = www.assetBundle;
                return bundle == null ? "null" : bundle.GetType().Name + ":" + bundle.name;
            });
        }

        static string Describe(ZanthEngine.Object made)
        {
            return made == null ? "null" : made.GetType().Name + ":" + made.GetInstanceID();
        }

        // The clip by one of the four ways scripts ask for it (0 the property, then the overloads by
        // their argument count): its class and id, "null" for none, or the exception.
        public static string ClipOf(WWW www, int way, bool threeD, bool stream, int audioType)
        {
            return Run(() => {
                switch (way)
                {
                    case 0:
                        return Describe(www.audioClip);
                    case 1:
                        return Describe(www.GetAudioClip(threeD));
                    case 2:
                        return Describe(www.GetAudioClip(threeD, stream));
                    default:
                        return Describe(www.GetAudioClip(threeD, stream, (AudioType)audioType));
                }
            });
        }

        public static string MovieOf(WWW www)
        {
            return Run(() => Describe(www.movie));
        }

        public static string GetURL(string url)
        {
            object text = typeof(WWW).GetMethod("GetURL", BindingFlags.Static | BindingFlags.Public).Invoke(null, new object[] { url });
            return "\"" + Text(text) + "\"";
        }

        public static string EnforcesWebSecurity()
        {
            return Text(WWW.enforceWebSecurityRestrictions());
        }

        // A download posting a form: none of its fields, two text fields, or a binary field too.
        public static WWW MakeWithForm(string url, string fields)
        {
            WWWForm form = new WWWForm();
            if (fields != "none")
            {
                form.AddField("who", "Ann B");
                form.AddField("score", 30);
            }
            if (fields == "binary")
                form.AddBinaryData("shot", new byte[] {9, 8}, "shot.png", "image/png");
            return new WWW(url, form);
        }

        public static string MakeWithNullForm()
        {
            return Run(() => Text(new WWW("http://host/form", (WWWForm)null)));
        }

        // Every response header as "NAME=value;" in the names' order, then the content type looked up
        // in lower case.
        public static string ResponseHeaders(WWW www)
        {
            return Run(() => {
                Dictionary<string, string> headers = www.responseHeaders;
                List<string> names = new List<string>(headers.Keys);
                names.Sort(StringComparer.Ordinal);
                string text = "";
                foreach (string name in names)
                    text += name + "=" + headers[name] + ";";
                string type;
                return text + "|" + (headers.TryGetValue("content-type", out type) ? type : "none");
            });
        }
    }
}
