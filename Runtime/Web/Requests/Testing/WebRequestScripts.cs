// Scripts that drive web requests from managed code for the web request tests.
using System;
using ZanthEngine;
using ZanthEngine.Networking;

namespace ZanthTests
{
    public static class WebRequestChecks
    {
    }
}
