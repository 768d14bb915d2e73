// What bindings raise for refusals specific to the engine.
using System;

namespace ZanthEngine
{
    [Serializable]
    public class ZanthException : Exception
    {
        public ZanthException() {}
        public ZanthException(string message) : base(message) {}
        public ZanthException(string message, Exception innerException) : base(message, innerException) {}
    }
}
