// Managed code of the scripting tests: what the native tests call, find, construct and walk.
using System;
using System.IO;
using System.Threading;

namespace ZanthTests
{
    public static class Calls
    {
        public static int CallAdd(int a, int b) { return Natives.Add(a, b); }
        public static string ReadFile(string path) { return File.ReadAllText(path); }
        public static int CurrentYear() { return DateTime.Now.Year; }
        public static void EmptyTwoArguments(int a, int b) {}
        public static void Throw() { throw new InvalidOperationException("thrown by a script"); }
        public static bool ReturnFalse() { return false; }
        public static bool ThrowBoolean() { throw new InvalidOperationException("boolean"); }
        public static int ReturnSeven() { return 7; }
        public static string Echo(string text) { return text; }
        public static int CountArguments(object first, object second) { return (first != null ? 1 : 0) + (second != null ? 1 : 0); }
        public static int TakeBase(Animal animal) { return 1; }
        public static int TakeInterface(IWalker walker) { return 1; }
        public static void ParameterFree() {}
        public static bool WaitInNativeCode() { return Natives.WaitWhileACollectionRuns(); }

        // A script thread that ends with an unhandled exception; the process must go on.
        public static int ThrowOnScriptThread()
        {
            Thread thread = new Thread(() => { throw new InvalidOperationException("unhandled on a script thread"); });
            thread.Start();
            thread.Join();
            return 1;
        }

        public static string CatchArgument(string message)
        {
            try { Natives.RaiseArgumentWithCopy(message); return "not raised"; }
            catch (ArgumentException e) { return e.Message; }
        }

        public static int RaiseRepeatedly(int count)
        {
            int caught = 0;
            for (int i = 0; i < count; ++i)
            {
                try { Natives.RaiseArgumentWithCopy("a message long enough to need the heap when it is copied"); }
                catch (ArgumentException) { ++caught; }
            }
            return caught;
        }

        public static string CatchLongZanthException(int length)
        {
            try { Natives.RaiseLongZanthException(length); return "not raised"; }
            catch (ZanthEngine.ZanthException e) { return e.Message; }
        }

        public static string CatchEmptyNullReference()
        {
            try { Natives.RaiseEmptyNullReference(); return "not raised"; }
            catch (NullReferenceException e) { return "caught:" + e.Message; }
        }

        // The native trace of a stack that holds this method's frame depth + 1 times; the string
        // concatenation keeps every frame (no tail call).
        public static string TraceAtDepth(int depth)
        {
            return depth > 0 ? TraceAtDepth(depth - 1) + "" : Natives.TraceNativeStack();
        }

        // A managed recursion that runs out of stack: the runtime's own exception, caught here, with
        // the engine's fault handler in front of the runtime's.
        static int RecurseForGood(int depth)
        {
            return RecurseForGood(depth + 1) + 1;
        }

        public static string OverflowTheStack()
        {
            try { return "returned " + RecurseForGood(0); }
            catch (StackOverflowException) { return "caught"; }
        }

        // The runtime's exception of a fault in managed code, with the engine's handlers in front of
        // the runtime's.
        class Holder
        {
            public int value = 7;
        }

        static Holder s_Nothing = null;

        public static string ReadThroughNull()
        {
            try { return "read " + s_Nothing.value; }
            catch (NullReferenceException) { return "caught"; }
        }

        // Compiled managed code that never returns, for a signal to find running.
        static int s_Turns;

        public static void SpinForGood()
        {
            for (;;)
                s_Turns = s_Turns * 3 + 1;
        }

        public static string PassThrough(object value)
        {
            try { return Natives.PassIfNotNull(value) == value ? "same" : "other"; }
            catch (NullReferenceException e) { return "null:" + e.Message; }
        }
    }

    public interface IWalker {}
    public class Animal {}
    public class Dog : Animal, IWalker {}

    // Method search.
    public class SearchBase
    {
        public void Pick() {}
        public void OnlyInBase() {}
        public void Overload(int a) {}
    }
    public class SearchDerived : SearchBase
    {
        public void Pick<T>() {}
        public void Overload(int a, int b) {}
        public static void Mixed(int a) {}
        public void Mixed() {}
    }

    // Constructors.
    public class Constructed
    {
        public static int Runs;
        public int Value;
        public Constructed() { ++Runs; Value = 42; }
    }
    public class ThrowingConstructor
    {
        public ThrowingConstructor() { throw new InvalidOperationException("constructor"); }
    }
    public class ConstructorOnlyInBase : Constructed
    {
        public ConstructorOnlyInBase(int value) { Value = value; }
    }
    public class FieldHolder
    {
        public Constructed Held;
    }

    // Liveness: wrappers of engine objects held from a static, from a graph, and from nothing.
    public class EngineThing : ZanthEngine.Object {}
    public class ThrowingEngineThing : ZanthEngine.Object
    {
        public ThrowingEngineThing() { throw new InvalidOperationException("wrapper constructor"); }
    }
    public class Node
    {
        public Node Next;
        public ZanthEngine.Object Payload;
        public ZanthEngine.Object[] Items;
        public Pair Inline;
    }
    public struct Pair
    {
        public int Number;
        public ZanthEngine.Object Reference;
    }
    public static class StaticRoots
    {
        public static ZanthEngine.Object Held;
        public static void Hold(ZanthEngine.Object value) { Held = value; }
        public static void Release() { Held = null; }
    }
    public static class NeverTouched
    {
        public static int Constructions;
        public static ZanthEngine.Object Made = Make();
        static ZanthEngine.Object Make() { ++Constructions; ++Witness.NeverTouchedRuns; return new EngineThing(); }
    }

    // A user class with the core library's list name, in another assembly.
    public class List<T> { public T[] _items; }
    public static class Witness { public static int NeverTouchedRuns; }

    public static class Generics
    {
        public class Box<T> { public T Value; }
        public static Type ClosedBox() { return typeof(Box<int>); }
    }

    // The advertising-identifier request's script parties: delegates of the shape scripts hand it,
    // each recording its answer ("name:identifier/tracking/message") in the order they ran.
    public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);
    public static class AdvertisingAnswers
    {
        static readonly System.Collections.Generic.List<string> answers = new System.Collections.Generic.List<string>();

        public static void Clear() { answers.Clear(); }
        // The answers so far, one a line.
        public static string Recorded() { return string.Join("\n", answers); }

        static void Record(string name, string advertisingId, bool trackingEnabled, string errorMsg)
        {
            answers.Add(name + ":" + advertisingId + "/" + (trackingEnabled ? "1" : "0") + "/" + errorMsg);
        }

        public static AdvertisingIdentifierCallback Recording(string name)
        {
            return (id, tracking, message) => Record(name, id, tracking, message);
        }
        public static AdvertisingIdentifierCallback Throwing(string name)
        {
            return (id, tracking, message) =>
            {
                Record(name, id, tracking, message);
                throw new InvalidOperationException("thrown by " + name);
            };
        }
        // Asks for the identifier again, for the next delegate, from inside its own answer.
        public static AdvertisingIdentifierCallback AskingAgain(string name, AdvertisingIdentifierCallback next)
        {
            return (id, tracking, message) =>
            {
                Record(name, id, tracking, message);
                Natives.RequestAdvertisingIdentifier(next);
            };
        }
    }
}
