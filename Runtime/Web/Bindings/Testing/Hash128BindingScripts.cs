// Scripts that drive the Hash128, log-writer and event-queue bindings; each answers what it saw as
// text that the native test compares.
using System;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    public static class Hash128BindingChecks
    {
        // The text the parse gives back through the text form ("null" is a null string).
        public static string ParsedText(string text)
        {
            return Hash128.Parse(text == "null" ? null : text).ToString();
        }

        // The four words of the parsed value, in hex, joined by commas.
        public static string ParsedWords(string text)
        {
            Hash128 value = Hash128.Parse(text);
            FieldInfo[] fields = typeof(Hash128).GetFields(BindingFlags.Instance | BindingFlags.NonPublic);
            string[] words = new string[fields.Length];
            for (int i = 0; i < fields.Length; ++i)
                words[i] = ((uint)fields[i].GetValue(value)).ToString("x8");
            return string.Join(",", words);
        }

        public static string TextOfWords(uint d0, uint d1, uint d2, uint d3)
        {
            return new Hash128(d0, d1, d2, d3).ToString();
        }

        // The text form of the words, then whether parsing that text gives the same value.
        public static string RoundTrip(uint d0, uint d1, uint d2, uint d3)
        {
            Hash128 value = new Hash128(d0, d1, d2, d3);
            string text = value.ToString();
            return text + (Hash128.Parse(text) == value ? " same" : " different");
        }

        public static void WriteToLog(string text)
        {
            ZanthLogWriter.WriteStringToZanthLog(text);
        }

        // The out pointer after the call, which starts at a non-zero value.
        public static string GlobalEventQueue()
        {
            MethodInfo call = typeof(ZanthEventQueueSystem).GetMethod("INTERNAL_CALL_GetGlobalEventQueue",
                                                                     BindingFlags.Static | BindingFlags.NonPublic);
            object[] arguments = { new IntPtr(0x5A5A) };
            call.Invoke(null, arguments);
            return ((IntPtr)arguments[0]).ToInt64().ToString() + "," + ZanthEventQueueSystem.GetGlobalEventQueue().ToInt64();
        }
    }
}
