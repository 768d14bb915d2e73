// The engine assembly's managed members held without the player: this program runs on the system's
// mono against the compiled ZanthEngine.dll, and calls only members that need no native code. Every
// public static method of a class whose name ends in "Tables" is a test; a check that fails says
// what it checked and both values, and the program ends with status 1.
using System;
using System.Globalization;
using System.Reflection;
using ZanthEngine;

static class Check
{
    internal static int Failures;
    internal static string Current = "";

    static void Fail(string what)
    {
        ++Failures;
        Console.WriteLine("FAILED " + Current + ": " + what);
    }

    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    public static void True(bool condition, string what)
    {
        if (!condition)
            Fail(what);
    }

    public static void Near(float expected, float actual, float tolerance, string what)
    {
        if (!(Math.Abs(expected - actual) <= tolerance))
            Fail(what + ": expected " + Text(expected) + ", got " + Text(actual));
    }

    public static void Exact(float expected, float actual, string what)
    {
        if (!expected.Equals(actual))
            Fail(what + ": expected " + Text(expected) + ", got " + Text(actual));
    }

    public static void Same(int expected, int actual, string what)
    {
        if (expected != actual)
            Fail(what + ": expected " + expected + ", got " + actual);
    }

    public static void Same(string expected, string actual, string what)
    {
        if (expected != actual)
            Fail(what + ": expected \"" + expected + "\", got \"" + actual + "\"");
    }

    public static void Near(Vector3 expected, Vector3 actual, float tolerance, string what)
    {
        if (!(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance &&
              Math.Abs(expected.z - actual.z) <= tolerance))
            Fail(what + ": expected " + expected.ToString("R") + ", got " + actual.ToString("R"));
    }

    public static void Near(Vector2 expected, Vector2 actual, float tolerance, string what)
    {
        Near(new Vector3(expected.x, expected.y, 0f), new Vector3(actual.x, actual.y, 0f), tolerance, what);
    }

    public static void Near(Vector4 expected, Vector4 actual, float tolerance, string what)
    {
        Near(new Vector3(expected.x, expected.y, expected.z), new Vector3(actual.x, actual.y, actual.z), tolerance, what);
        Near(expected.w, actual.w, tolerance, what + " (w)");
    }

    public static void Near(Quaternion expected, Quaternion actual, float tolerance, string what)
    {
        Near(new Vector4(expected.x, expected.y, expected.z, expected.w), new Vector4(actual.x, actual.y, actual.z, actual.w), tolerance, what);
    }

    public static void Near(Color expected, Color actual, float tolerance, string what)
    {
        Near(new Vector4(expected.r, expected.g, expected.b, expected.a), new Vector4(actual.r, actual.g, actual.b, actual.a), tolerance, what);
    }

    public static void Raises<E>(Action action, string what) where E : Exception
    {
        try
        {
            action();
        }
        catch (E)
        {
            return;
        }
        catch (Exception other)
        {
            Fail(what + ": raised " + other.GetType().Name + " instead of " + typeof(E).Name);
            return;
        }
        Fail(what + ": raised nothing");
    }
}

static class TableTests
{
    static int Main()
    {
        int tests = 0;
        foreach (Type type in typeof(TableTests).Assembly.GetTypes())
        {
            if (!type.Name.EndsWith("Tables"))
                continue;
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.Static))
            {
                Check.Current = type.Name + "." + method.Name;
                ++tests;
                try
                {
                    method.Invoke(null, null);
                }
                catch (TargetInvocationException raised)
                {
                    ++Check.Failures;
                    Console.WriteLine("FAILED " + Check.Current + ": raised " + raised.InnerException);
                }
            }
        }
        Console.WriteLine(tests + " tests, " + Check.Failures + " failed checks");
        return tests > 0 && Check.Failures == 0 ? 0 : 1;
    }
}
