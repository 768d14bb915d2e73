// What the Animator tests' scripts answer with: a call's text or what it raised, and a record's
// fields.
using System;
using System.Reflection;

namespace ZanthTests
{
    static class ScriptText
    {
        // The call's text, or the name and message of the exception it raised.
        public static string Guard(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        // Every instance field of a record, in declaration order.
        public static string Fields(object boxed)
        {
            string text = "";
            foreach (FieldInfo field in boxed.GetType().GetFields(BindingFlags.Instance | BindingFlags.NonPublic))
                text += (text.Length > 0 ? " " : "") + field.GetValue(boxed);
            return text;
        }
    }
}
