#include "Runtime/Mono/ScriptingRuntimeHost.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Logging/LogEntry.h"
#include "Runtime/Mono/CrashReport.h"
#include "Runtime/Mono/CrashSignals.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Platform/Linux/NativeStackTrace.h"
#include "Runtime/Threads/SignalStack.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <sys/stat.h>

namespace
{
constexpr const char* kRootDomainName = "Zanth Root Domain";
constexpr const char* kRuntimeVersion = "v2.0.50727";
constexpr const char* kEmbeddingHostName = "Zanth";
constexpr const char* kDebuggerAttachVariable = "ZANTH_GIVE_CHANCE_TO_ATTACH_DEBUGGER";
constexpr const char* kSearchPathFormat = "Mono path[%d] = '%s'\n";
constexpr const char* kConfigPathFormat = "Mono config path = '%s'\n";
constexpr const char* kPlatformAssemblyFormat = "Platform assembly: %s (this message is harmless)\n";
constexpr const char* kNonPlatformAssemblyFormat = "Non platform assembly: %s (this message is harmless)\n";
constexpr const char* kFallbackLibraryFormat = "Fallback handler could not load library %s\n";
constexpr const char* kFallbackSymbolFormat = "Fallback handler could not load symbol %s\n";
// Keeps the process running when a script thread ends with an unhandled exception.
constexpr int32_t kUnhandledExceptionPolicyLegacy = 0;
// Looked up on their own, outside the function table: a runtime without them keeps its own logger.
constexpr const char* kTraceInitFunctionName = "mono_trace_init";
constexpr const char* kLogHandlerFunctionName = "mono_trace_set_log_handler";
constexpr const char* kRuntimeLogLineFormat = "%s%s%s\n";
// The runtime's wording of an image-open status, looked up on its own as the logger's entries are.
constexpr const char* kImageErrorFunctionName = "mono_image_strerror";
constexpr int kImageStatusErrno = 1;

typedef std::vector<std::string> FolderList;

// Its presence means that the domain has been started.
constinit void* g_DomainSentinel = nullptr;
constinit FolderList* g_PlatformFolders = nullptr;
constinit bool g_DebuggerAttachRequested = false;
constinit ScriptingHostPlayerFunctions g_PlayerFunctions = {nullptr, nullptr};
// Duplicated anew by each hook registration; read by the library fallback on any thread.
constinit char* g_RuntimeLibraryFolder = nullptr;
constinit std::atomic<ScriptingRuntimeFatalErrorHandler> g_FatalErrorHandler{nullptr};

typedef void (*RuntimeLogCallback)(const char* domain, const char* level, const char* message, int32_t fatal,
                                   void* userData);

void PrintRuntimeLogLine(const char* domain, const char*, const char* message, int32_t fatal, void*)
{
    ConsolePrintf(kRuntimeLogLineFormat, domain != nullptr ? domain : "", domain != nullptr ? ": " : "",
                  message != nullptr ? message : "");
    if (fatal == 0)
        return;
    if (ScriptingRuntimeFatalErrorHandler handler = g_FatalErrorHandler.load(std::memory_order_acquire))
        handler(message != nullptr ? message : "");
    // Returning would leave the runtime spinning (a refused allocation) or going on past its own
    // assertion.
    abort();
}

// Before the runtime starts: its start-up reads its logging settings and would put its own logger
// back over one set earlier, which its explicit initialisation does first instead.
void InstallRuntimeLogHandler()
{
    void* handle = GetMonoRuntimeFunctions().libraryHandle;
    void* initialize = handle != nullptr ? dlsym(handle, kTraceInitFunctionName) : nullptr;
    void* install = handle != nullptr ? dlsym(handle, kLogHandlerFunctionName) : nullptr;
    if (initialize == nullptr || install == nullptr)
        return;
    void (*initializeTrace)() = nullptr;
    void (*setLogHandler)(RuntimeLogCallback, void*) = nullptr;
    memcpy(&initializeTrace, &initialize, sizeof(initialize));
    memcpy(&setLogHandler, &install, sizeof(install));
    initializeTrace();
    setLogHandler(&PrintRuntimeLogLine, nullptr);
}

std::string JoinSearchPaths(const std::vector<std::string>& paths)
{
    std::string joined;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (i > 0)
            joined += ':';
        joined += paths[i];
    }
    return joined;
}

bool SameFolder(const struct stat& folder, const std::string& candidate)
{
    struct stat other;
    return stat(candidate.c_str(), &other) == 0 && other.st_dev == folder.st_dev && other.st_ino == folder.st_ino;
}

// Names a frame of compiled managed code for the native stack traces of the log. Only threads the
// runtime knows ask it: it would stop the process for another.
bool DescribeCompiledManagedCode(void* address, std::string& description)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (!IsScriptingDomainInitialized() || runtime.mono_thread_current() == nullptr)
        return false;
    char* text = runtime.mono_pmip(address);
    if (text == nullptr)
        return false;
    description = text;
    runtime.g_free(text);
    return true;
}

// Resolves a frame of compiled managed code to its method and, with debug information, its line.
bool ResolveCompiledManagedFrame(void* address, StackFrameInfo& info)
{
    ManagedFrameInfo managed;
    if (!DescribeManagedFrame(address, managed))
        return false;
    info.lineNumber = managed.line;
    info.sourceFile = managed.sourceFile;
    info.methodName = managed.methodName;
    info.fullMethodName = managed.fullMethodName;
    info.assemblyImageName = managed.imageName;
    return true;
}

char* DuplicateText(const char* text)
{
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(ZANTH_MALLOC(kMemMono, length + 1));
    if (copy != nullptr)
        memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

bool InitializeScriptingDomain(const std::vector<std::string>& searchPaths, const std::string& configurationPath,
                               int argumentCount, const char** arguments)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (g_DomainSentinel == nullptr)
        g_DomainSentinel = ZANTH_MALLOC(kMemMono, 1);
    if (g_PlatformFolders == nullptr)
    {
        void* storage = NewWithLabel(sizeof(FolderList), kMemMono, alignof(FolderList), __FILE__, __LINE__);
        if (storage != nullptr)
            g_PlatformFolders = new (storage) FolderList();
    }
    CreateScriptingThreadAttachments();

    g_DebuggerAttachRequested = getenv(kDebuggerAttachVariable) != nullptr;

    for (size_t i = 0; i < searchPaths.size(); ++i)
        ConsolePrintf(kSearchPathFormat, static_cast<int>(i), searchPaths[i].c_str());
    ConsolePrintf(kConfigPathFormat, configurationPath.c_str());

    InstallRuntimeLogHandler();
    runtime.mono_set_dirs(searchPaths.empty() ? "" : searchPaths[0].c_str(), configurationPath.c_str());
    runtime.mono_set_assemblies_path(JoinSearchPaths(searchPaths).c_str());
    SetPlatformAssemblyFolders(searchPaths);
    runtime.mono_config_parse(nullptr);

    // Before the runtime starts, so that the handlers it installs pass on what they do not own.
    InstallCrashSignalHandlers();

    runtime.mono_set_defaults(0, runtime.mono_parse_default_optimizations(nullptr));
    static const char* const kEmptyArgumentVector[] = {""};
    const char** vector = arguments != nullptr ? arguments : const_cast<const char**>(kEmptyArgumentVector);
    runtime.mono_set_commandline_arguments(arguments != nullptr ? argumentCount : 1, vector, nullptr);

    MonoDomain* domain = runtime.mono_jit_init_version(kRootDomainName, kRuntimeVersion);
    if (domain == nullptr)
        return false;
    // The runtime has just taken SIGABRT for its own crash report, which stalls for good when a
    // thread it waits for does not answer (seen at quit, under load): an abort is the engine's.
    InstallAbortSignalHandler();
    InstallHandlersInFrontOfRuntime();
    // The runtime has put a signal stack of its own in place on this thread, too small for the
    // crash report's names; its own stays allocated, the engine's is used.
    RestoreThreadSignalStack();
    runtime.mono_thread_set_main(runtime.mono_thread_current());
    runtime.mono_zanth_set_embeddinghostname(kEmbeddingHostName);
    runtime.mono_runtime_unhandled_exception_policy_set(kUnhandledExceptionPolicyLegacy);

    SetManagedFrameDescriber(&DescribeCompiledManagedCode);
    SetManagedFrameResolver(&ResolveCompiledManagedFrame);
    ReadScriptingObjectLayout();
    InstallScriptingObjectModelServices();
    RegisterAllScriptingBindings();
    return true;
}

void SetScriptingRuntimeFatalErrorHandler(ScriptingRuntimeFatalErrorHandler handler)
{
    g_FatalErrorHandler.store(handler, std::memory_order_release);
}

bool ReportScriptingRuntimeFatalError(const char* message)
{
    ScriptingRuntimeFatalErrorHandler handler = g_FatalErrorHandler.load(std::memory_order_acquire);
    if (handler == nullptr)
        return false;
    handler(message);
    return true;
}

std::string DescribeScriptingImageStatus(int status, int savedErrno)
{
    void* handle = GetMonoRuntimeFunctions().libraryHandle;
    void* found = handle != nullptr ? dlsym(handle, kImageErrorFunctionName) : nullptr;
    if (found == nullptr)
        return status == kImageStatusErrno ? strerror(savedErrno) : "status " + std::to_string(status);
    const char* (*describe)(int) = nullptr;
    memcpy(&describe, &found, sizeof(found));
    // The runtime words a failure of the system's from errno, as it stood when the call failed.
    errno = savedErrno;
    const char* text = describe(status);
    return text != nullptr ? text : "status " + std::to_string(status);
}

bool IsScriptingDomainInitialized()
{
    return g_DomainSentinel != nullptr;
}

bool GetScriptingDebuggerAttachRequested()
{
    return g_DebuggerAttachRequested;
}

void CleanupScriptingRuntime()
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    SetScriptStackTraceProvider(nullptr);
    SetManagedFrameDescriber(nullptr);
    SetManagedFrameResolver(nullptr);
    ClearScriptingEngineAssembly();
    // This runtime's cleanup marks threads and runtime as shutting down, stops the thread pool and
    // the other threads itself; marking them beforehand would make it end the calling thread.
    runtime.mono_jit_cleanup(runtime.mono_get_root_domain());

    // A fault from here on is no longer routed through the crash handler or the runtime.
    ResetSignalToDefaultAction(SIGSEGV);
    ResetSignalToDefaultAction(SIGABRT);

    if (g_PlatformFolders != nullptr)
    {
        g_PlatformFolders->~FolderList();
        FreeWithLabel(g_PlatformFolders, kMemMono);
        g_PlatformFolders = nullptr;
    }
    FreeWithLabel(g_DomainSentinel, kMemMono);
    g_DomainSentinel = nullptr;
    DestroyScriptingThreadAttachments();
}

void ConfigureRuntimeSecurity()
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    runtime.mono_security_set_core_clr_platform_callback(
        [](const char* imageName) -> mono_bool { return IsPlatformAssembly(imageName) ? 1 : 0; });
    runtime.mono_security_set_mode(0);
    runtime.mono_verifier_set_mode(0);
    runtime.mono_zanth_socket_security_enabled_set(0);
}

bool IsPlatformAssembly(const char* assemblyPath)
{
    std::string path = assemblyPath != nullptr ? assemblyPath : "";
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    const std::string folder = GetParentPath(path);
    bool isPlatform = false;
    struct stat folderStatus;
    if (stat(folder.c_str(), &folderStatus) == 0 && g_PlatformFolders != nullptr)
    {
        for (const std::string& platformFolder : *g_PlatformFolders)
        {
            if (SameFolder(folderStatus, platformFolder))
            {
                isPlatform = true;
                break;
            }
        }
    }
    ConsolePrintf(isPlatform ? kPlatformAssemblyFormat : kNonPlatformAssemblyFormat, assemblyPath);
    return isPlatform;
}

void SetPlatformAssemblyFolders(const std::vector<std::string>& folders)
{
    if (g_PlatformFolders != nullptr)
        *g_PlatformFolders = folders;
}

void AddPlatformAssemblyFolder(const std::string& folder)
{
    if (g_PlatformFolders != nullptr)
        g_PlatformFolders->push_back(folder);
}

std::vector<std::string> GetPlatformAssemblyFolders()
{
    return g_PlatformFolders != nullptr ? *g_PlatformFolders : std::vector<std::string>();
}

void SetScriptingHostPlayerFunctions(const ScriptingHostPlayerFunctions& functions)
{
    g_PlayerFunctions = functions;
}

void SetScriptingRuntimeLibraryFolder(const char* folder)
{
    char* previous = g_RuntimeLibraryFolder;
    g_RuntimeLibraryFolder = DuplicateText(folder != nullptr ? folder : "");
    FreeWithLabel(previous, kMemMono);
}

void RegisterScriptingHostHooks()
{
    const std::string folder =
        g_PlayerFunctions.getRuntimeLibraryFolder != nullptr ? g_PlayerFunctions.getRuntimeLibraryFolder() : std::string();
    SetScriptingRuntimeLibraryFolder(folder.c_str());
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    runtime.mono_set_find_plugin_callback(FindPluginCallback);
    runtime.mono_dl_fallback_register(FallbackLoadLibrary, FallbackLoadSymbol, FallbackCloseLibrary, nullptr);
}

const char* FindPluginCallback(const char* pluginName)
{
    if (g_PlayerFunctions.findNativePlugin == nullptr || pluginName == nullptr)
        return pluginName;
    // The runtime keeps the answer: it lives as long as the process.
    const std::string path = g_PlayerFunctions.findNativePlugin(pluginName);
    return DuplicateText(path.c_str());
}

void* FallbackLoadLibrary(const char* name, int, char** error, void*)
{
    if (name == nullptr || name[0] == '/')
        return nullptr;
    const std::string path = JoinPath(g_RuntimeLibraryFolder != nullptr ? g_RuntimeLibraryFolder : "", name);
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr && error != nullptr)
        ConsolePrintf(kFallbackLibraryFormat, path.c_str());
    if (handle != nullptr)
        RefreshCrashReportModules();
    return handle;
}

void* FallbackLoadSymbol(void* handle, const char* name, char** error, void*)
{
    void* address = dlsym(handle, name);
    if (address == nullptr && error != nullptr)
        ConsolePrintf(kFallbackSymbolFormat, name);
    return address;
}

void* FallbackCloseLibrary(void* handle, void*)
{
    dlclose(handle);
    RefreshCrashReportModules();
    return nullptr;
}
