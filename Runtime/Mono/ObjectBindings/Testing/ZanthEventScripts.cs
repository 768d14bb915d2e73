// Scripts that drive the events games declare (ZanthEngine.Events): each answers the calls its
// listeners made, in order, as a line of text; the native tests read the log for the listeners that
// threw.
using System;
using ZanthEngine.Events;

namespace ZanthTests
{
    // An event type a script derives for its own use.
    [Serializable]
    public class ZanthEventScore : ZanthEvent<int> {}

    public static class ZanthEventChecks
    {
        static string s_Calls;

        static void Note(string call) { s_Calls += call + " "; }

        static string Take()
        {
            string calls = s_Calls.TrimEnd();
            s_Calls = "";
            return calls;
        }

        static void A() { Note("a"); }
        static void B() { Note("b"); }
        static void Throws() { Note("throws"); throw new InvalidOperationException("listener failed on purpose"); }

        // Listeners a, one that throws, b: every Invoke runs all three in that order.
        public static string ThrowingListenerLeavesTheOthersRunning()
        {
            s_Calls = "";
            ZanthEvent onDone = new ZanthEvent();
            onDone.AddListener(A);
            onDone.AddListener(Throws);
            onDone.AddListener(B);
            onDone.Invoke();
            Note("|");
            onDone.Invoke();
            return Take();
        }

        // a added twice runs twice; each RemoveListener takes back the latest equal add (of a, b, a
        // the last a goes, leaving a then b, not b then a); one never added, and null, change
        // nothing; adding null adds nothing.
        public static string AddsAndRemovesPairUp()
        {
            s_Calls = "";
            ZanthEvent e = new ZanthEvent();
            e.AddListener(A);
            e.AddListener(B);
            e.AddListener(A);
            e.AddListener(null);
            e.Invoke();
            Note("|");
            e.RemoveListener(A);
            e.Invoke();
            Note("|");
            e.RemoveListener(Throws);
            e.RemoveListener(null);
            e.Invoke();
            Note("|");
            e.RemoveListener(A);
            e.Invoke();
            Note("|");
            e.RemoveListener(A);
            e.RemoveListener(B);
            e.Invoke();
            return Take();
        }

        // During one Invoke the first listener adds c and removes the last listener, the second
        // clears the event and adds d: this call still runs the four it found, the next runs only
        // what was added after the clear.
        public static string ChangesDuringAnInvokeTakeEffectFromTheNextOne()
        {
            s_Calls = "";
            ZanthEvent e = new ZanthEvent();
            ZanthAction c = () => Note("c");
            ZanthAction d = () => Note("d");
            ZanthAction last = () => Note("last");
            ZanthAction first = null;
            first = () => { Note("first"); e.AddListener(c); e.RemoveListener(last); e.RemoveListener(first); };
            e.AddListener(first);
            e.AddListener(() => { Note("second"); e.RemoveAllListeners(); e.AddListener(d); });
            e.AddListener(B);
            e.AddListener(last);
            e.Invoke();
            Note("|");
            e.Invoke();
            return Take();
        }

        // A listener that invokes its own event (once) starts a call of its own with the listeners of
        // that moment, then the outer call goes on.
        public static string AnInvokeInsideAListenerIsACallOfItsOwn()
        {
            s_Calls = "";
            ZanthEvent e = new ZanthEvent();
            bool nested = false;
            e.AddListener(() =>
            {
                Note("outer");
                if (nested)
                    return;
                nested = true;
                e.AddListener(A);
                e.Invoke();
                Note("back");
            });
            e.AddListener(B);
            e.Invoke();
            return Take();
        }

        // Every arity: two listeners get the arguments in order; RemoveListener drops the first,
        // RemoveAllListeners the rest; a derived event type behaves as its base.
        public static string EveryArityPassesItsArgumentsAndDropsItsListeners()
        {
            s_Calls = "";
            ZanthEvent none = new ZanthEvent();
            ZanthAction n1 = () => Note("0:1");
            ZanthAction n2 = () => Note("0:2");
            none.AddListener(n1);
            none.AddListener(n2);
            Round(none.Invoke, () => none.RemoveListener(n1), none.RemoveAllListeners);

            ZanthEvent<int> one = new ZanthEventScore();
            ZanthAction<int> o1 = x => Note("1:1(" + x + ")");
            ZanthAction<int> o2 = x => Note("1:2(" + x + ")");
            one.AddListener(o1);
            one.AddListener(o2);
            Round(() => one.Invoke(7), () => one.RemoveListener(o1), one.RemoveAllListeners);

            ZanthEvent<string, int> two = new ZanthEvent<string, int>();
            ZanthAction<string, int> t1 = (s, x) => Note("2:1(" + s + "," + x + ")");
            ZanthAction<string, int> t2 = (s, x) => Note("2:2(" + s + "," + x + ")");
            two.AddListener(t1);
            two.AddListener(t2);
            Round(() => two.Invoke("q", 2), () => two.RemoveListener(t1), two.RemoveAllListeners);

            ZanthEvent<int, string, bool> three = new ZanthEvent<int, string, bool>();
            ZanthAction<int, string, bool> h1 = (x, s, b) => Note("3:1(" + x + "," + s + "," + b + ")");
            ZanthAction<int, string, bool> h2 = (x, s, b) => Note("3:2(" + x + "," + s + "," + b + ")");
            three.AddListener(h1);
            three.AddListener(h2);
            Round(() => three.Invoke(3, "r", true), () => three.RemoveListener(h1), three.RemoveAllListeners);

            ZanthEvent<int, float, string, char> four = new ZanthEvent<int, float, string, char>();
            ZanthAction<int, float, string, char> f1 = (x, y, s, c) => Note("4:1(" + x + "," + y + "," + s + "," + c + ")");
            ZanthAction<int, float, string, char> f2 = (x, y, s, c) => Note("4:2(" + x + "," + y + "," + s + "," + c + ")");
            four.AddListener(f1);
            four.AddListener(f2);
            Round(() => four.Invoke(4, 8f, "s", 'z'), () => four.RemoveListener(f1), four.RemoveAllListeners);
            return Take();
        }

        static void Round(Action invoke, Action removeFirst, Action removeAll)
        {
            invoke();
            removeFirst();
            invoke();
            removeAll();
            invoke();
            Note("|");
        }
    }
}
