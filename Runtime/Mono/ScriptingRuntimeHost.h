#pragma once
// The scripting runtime host: starts the managed runtime's root domain once per process, tells it
// where the assemblies and its configuration live, installs the crash handlers before the runtime
// installs its own, registers every native binding, and shuts the runtime down at exit. It also
// supplies the callbacks through which the runtime asks for native libraries, native plug-ins and
// the trust level of an assembly. Main thread; the library callbacks run on whatever thread the
// runtime resolves a library on and read only the runtime library folder.

#include <string>
#include <vector>

// Starts the root domain "Zanth Root Domain": the search paths (the data folder's "Managed" and
// "Mono", in that order) become the assembly path, the configuration path its configuration folder.
// False when the runtime cannot create the domain; nothing is printed or undone here.
bool InitializeScriptingDomain(const std::vector<std::string>& searchPaths, const std::string& configurationPath,
                               int argumentCount, const char** arguments);
// True from the start of InitializeScriptingDomain until CleanupScriptingRuntime.
bool IsScriptingDomainInitialized();
// Shuts the runtime down; once, after the engine no longer runs scripts.
void CleanupScriptingRuntime();
// The runtime's log lines go to the console as its own logger words them ("domain: message", or
// the message alone). A fatal one (an allocation it cannot go on without, an assertion) is then
// told to this handler, on whatever thread it came on, and the process aborts, as the runtime's own
// logger ends it: without that the runtime would spin for good after a refused allocation. Null,
// the default, for none. A runtime without a log handler entry keeps its own logger.
typedef void (*ScriptingRuntimeFatalErrorHandler)(const char* message);
void SetScriptingRuntimeFatalErrorHandler(ScriptingRuntimeFatalErrorHandler handler);
// Tells the handler of an error the runtime returned rather than logged, which leaves the engine as
// unable to go on (a refused allocation); false when no handler is installed, and the caller goes
// on with the failure.
bool ReportScriptingRuntimeFatalError(const char* message);
// The runtime's text of an image-open status (an assembly's load result): with the errno kept from
// the failed call for a failure of the system's.
std::string DescribeScriptingImageStatus(int status, int savedErrno);

// Whether "ZANTH_GIVE_CHANCE_TO_ATTACH_DEBUGGER" was set when the domain started.
bool GetScriptingDebuggerAttachRequested();

// The platform callback, security mode 0, verifier off, socket security off: done before the
// engine assembly loads into a fresh domain.
void ConfigureRuntimeSecurity();
// True when the assembly's folder is one of the platform folders (compared by device and inode);
// prints which case applies.
bool IsPlatformAssembly(const char* assemblyPath);
void SetPlatformAssemblyFolders(const std::vector<std::string>& folders);
void AddPlatformAssemblyFolder(const std::string& folder);
std::vector<std::string> GetPlatformAssemblyFolders();

// What the host asks the player shell: the folder that holds the runtime library (the data
// folder's "Mono/x86" when it exists, else "Mono"), and the path of a native plug-in, loaded on
// first use. The player installs them; without them the folder is empty and plug-ins resolve to
// their own names.
struct ScriptingHostPlayerFunctions
{
    std::string (*getRuntimeLibraryFolder)();
    std::string (*findNativePlugin)(const char* pluginName);
};
void SetScriptingHostPlayerFunctions(const ScriptingHostPlayerFunctions& functions);

// The hooks every scripting manager construction registers: the plug-in finder, then the library
// fallback; the runtime library folder is taken anew each time.
void RegisterScriptingHostHooks();
const char* FindPluginCallback(const char* pluginName);
void* FallbackLoadLibrary(const char* name, int flags, char** error, void* userData);
void* FallbackLoadSymbol(void* handle, const char* name, char** error, void* userData);
void* FallbackCloseLibrary(void* handle, void* userData);
// The runtime library folder the fallback uses (RegisterScriptingHostHooks sets it).
void SetScriptingRuntimeLibraryFolder(const char* folder);
