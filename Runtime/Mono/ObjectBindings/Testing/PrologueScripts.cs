// Calls into the tests' natives area, answering what came back or which exception was raised.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public partial class PrologueNatives {}

    public static class PrologueCalls
    {
        public static string Pair(GameObject first, Transform second)
        {
            try
            {
                return PrologueNatives.Pair(first, second).ToString();
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }

        public static string Optional(GameObject first, int value)
        {
            return PrologueNatives.Optional(first, value).ToString();
        }

        public static string Touch(Transform self, float amount)
        {
            try
            {
                PrologueNatives.Touch(self, amount);
                return "done";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException:" + e.Message;
            }
        }
    }
}
