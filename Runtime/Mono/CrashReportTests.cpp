#include "Runtime/Mono/CrashReport.h"

#include "Runtime/Mono/Testing/CrashReportFrames.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

// Named in the tests by the name the linker gives them; extern "C" so that the name is plain.
extern "C" __attribute__((noinline)) int CrashReportTestsNamedFunction(int value)
{
    asm volatile("" : "+r"(value));
    return value * 3 + 1;
}

namespace crashreporttests
{
__attribute__((noinline)) int NamedInANamespace(int value)
{
    asm volatile("" : "+r"(value));
    return value * 5 + 2;
}
} // namespace crashreporttests

// Functions whose call-frame table gives the frame's address by an expression that picks, with
// lt, bra and skip, between the right offset from the stack pointer (16) and a wrong one (32): the
// comparison taken and the branch jumping ("Taken"), the comparison of equal values not taken and
// the skip jumping over the wrong arm ("NotTaken"), and a comparison that holds only when signed
// ("Signed": -1 < 1). Each calls the function it is given; a walk through it reaches its caller
// only when the expression is evaluated rightly.
extern "C" void CrashReportTestsThroughLtTaken(void (*callee)());
extern "C" void CrashReportTestsThroughLtNotTaken(void (*callee)());
extern "C" void CrashReportTestsThroughLtSigned(void (*callee)());
// Functions whose table first gives the frame's address by a wrong expression (the stack pointer
// plus 32), then replaces it by a register and offset, the right stack pointer plus 16: by
// DW_CFA_def_cfa (7, 16) or by DW_CFA_def_cfa_sf (7, -2 data alignments of -8).
extern "C" void CrashReportTestsThroughExpressionReplacedByDefCfa(void (*callee)());
extern "C" void CrashReportTestsThroughExpressionReplacedByDefCfaSf(void (*callee)());
// DW_CFA_def_cfa_expression, then the block: DW_OP_breg7 0 (the stack pointer); the comparison;
// DW_OP_bra +5 (to the right arm); DW_OP_plus_uconst 32 and DW_OP_skip +2 (past the right arm), or
// the two arms swapped where the branch must not jump.
#define ZANTH_EXPRESSION_FRAME(name, escape)                                                                      \
    "    .globl " name "\n"                                                                                       \
    "    .type " name ", @function\n" name ":\n"                                                                  \
    "    .cfi_startproc\n"                                                                                       \
    "    endbr64\n"                                                                                              \
    "    subq $8, %rsp\n"                                                                                        \
    "    .cfi_escape " escape "\n"                                                                                \
    "    call *%rdi\n"                                                                                           \
    "    addq $8, %rsp\n"                                                                                        \
    "    .cfi_def_cfa_offset 8\n"                                                                                \
    "    ret\n"                                                                                                  \
    "    .cfi_endproc\n"                                                                                         \
    "    .size " name ", .-" name "\n"
asm(".text\n" ZANTH_EXPRESSION_FRAME(
    "CrashReportTestsThroughLtTaken",
    "0x0f, 15, 0x77, 0x00, 0x31, 0x32, 0x2d, 0x28, 0x05, 0x00, 0x23, 0x20, 0x2f, 0x02, 0x00, 0x23, 0x10")
        ZANTH_EXPRESSION_FRAME(
    "CrashReportTestsThroughLtNotTaken",
    "0x0f, 15, 0x77, 0x00, 0x32, 0x32, 0x2d, 0x28, 0x05, 0x00, 0x23, 0x10, 0x2f, 0x02, 0x00, 0x23, 0x20")
        ZANTH_EXPRESSION_FRAME(
    "CrashReportTestsThroughLtSigned",
    "0x0f, 16, 0x77, 0x00, 0x11, 0x7f, 0x31, 0x2d, 0x28, 0x05, 0x00, 0x23, 0x20, 0x2f, 0x02, 0x00, 0x23, 0x10")
        ZANTH_EXPRESSION_FRAME("CrashReportTestsThroughExpressionReplacedByDefCfa",
                               "0x0f, 4, 0x77, 0x00, 0x23, 0x20, 0x0c, 0x07, 0x10")
        ZANTH_EXPRESSION_FRAME("CrashReportTestsThroughExpressionReplacedByDefCfaSf",
                               "0x0f, 4, 0x77, 0x00, 0x23, 0x20, 0x12, 0x07, 0x7e"));
#undef ZANTH_EXPRESSION_FRAME

namespace
{
// An object of this program that no function symbol covers.
char g_CrashReportTestsData[64] = {1};

// A walk's addresses, in room that needs no heap: some walks run inside signal handlers.
struct Addresses
{
    uintptr_t at[kCrashReportMaxFrames];
    size_t count = 0;

    void Add(uintptr_t address)
    {
        if (count < kCrashReportMaxFrames)
            at[count++] = address;
    }
    void DropFirst(size_t dropped)
    {
        dropped = dropped < count ? dropped : count;
        memmove(at, at + dropped, (count - dropped) * sizeof(uintptr_t));
        count -= dropped;
    }
};

// The return addresses the system's unwinder finds above the caller of this function.
__attribute__((noinline)) void CallersByTheUnwinder(Addresses& callers)
{
    unw_context_t context;
    unw_cursor_t cursor;
    ASSERT_EQ(0, unw_getcontext(&context));
    ASSERT_EQ(0, unw_init_local(&cursor, &context));
    while (unw_step(&cursor) > 0)
    {
        unw_word_t address = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &address);
        callers.Add(static_cast<uintptr_t>(address));
    }
    // The first step reached the caller itself, at its call of this function.
    callers.DropFirst(1);
}

struct TwoWalks
{
    Addresses report;
    Addresses unwinder;
};

// Both walks of the stack above this function: the report's from a context taken here, the
// unwinder's from its own.
__attribute__((noinline)) void WalkCallersBothWays(TwoWalks& walks)
{
    ucontext_t context;
    getcontext(&context);
    uintptr_t frames[kCrashReportMaxFrames];
    const int count = CollectCrashStackFrames(context, frames, kCrashReportMaxFrames);
    // Frame 0 is this function itself.
    for (int frame = 1; frame < count; ++frame)
        walks.report.Add(frames[frame]);
    CallersByTheUnwinder(walks.unwinder);
    asm volatile("");
}

__attribute__((noinline)) void WalkFromDepth(int depth, TwoWalks& walks)
{
    if (depth > 0)
        WalkFromDepth(depth - 1, walks);
    else
        WalkCallersBothWays(walks);
    asm volatile("");
}

TwoWalks* g_SortWalks = nullptr;

int CompareAndWalkOnce(const void* a, const void* b)
{
    if (g_SortWalks != nullptr)
    {
        WalkCallersBothWays(*g_SortWalks);
        g_SortWalks = nullptr;
    }
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

// The report's walk from the interrupted context beside the unwinder's from inside the handler,
// which goes through the signal frame; taken on the signal.
TwoWalks* g_SignalWalks = nullptr;

void WalkOnSignal(int, siginfo_t*, void* context)
{
    uintptr_t frames[kCrashReportMaxFrames];
    const int count = CollectCrashStackFrames(*static_cast<const ucontext_t*>(context), frames, kCrashReportMaxFrames);
    for (int frame = 0; frame < count; ++frame)
        g_SignalWalks->report.Add(frames[frame]);
    CallersByTheUnwinder(g_SignalWalks->unwinder);
}

// Both walks from inside the handler: through the signal frame the kernel made, whose table rules
// are expressions.
void WalkThroughTheSignalFrame(int, siginfo_t*, void*)
{
    WalkCallersBothWays(*g_SignalWalks);
}

__attribute__((noinline)) void RaiseWithHandler(TwoWalks& walks, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);
    g_SignalWalks = &walks;
    raise(SIGUSR1);
    sigaction(SIGUSR1, &previous, nullptr);
    g_SignalWalks = nullptr;
    asm volatile("");
}

__attribute__((noinline)) void RaiseAndWalk(TwoWalks& walks)
{
    RaiseWithHandler(walks, &WalkOnSignal);
    // The report begins at the interrupted instruction; the unwinder's list holds the handler's
    // frames before it.
    for (size_t i = 0; walks.report.count > 0 && i < walks.unwinder.count; ++i)
    {
        if (walks.unwinder.at[i] == walks.report.at[0])
        {
            walks.unwinder.DropFirst(i);
            break;
        }
    }
    asm volatile("");
}

std::string Hex(const Addresses& addresses)
{
    std::string text;
    char line[32];
    for (size_t i = 0; i < addresses.count; ++i)
    {
        snprintf(line, sizeof(line), "%#lx\n", static_cast<unsigned long>(addresses.at[i]));
        text += line;
    }
    return text;
}

// The report steps a stack by its modules' call-frame tables; the system's unwinder reads the same
// tables by its own code, so the two must find the same callers, through this program, the C
// library's code that calls back, and a signal frame.
TEST(CrashReport, TheWalkFindsTheCallersTheSystemsUnwinderFinds)
{
    RefreshCrashReportModules();
    struct Case
    {
        const char* what;
        void (*walk)(TwoWalks&);
    };
    const Case cases[] = {
        {"thirty calls deep", [](TwoWalks& walks) { WalkFromDepth(30, walks); }},
        {"from a comparison the C library's sort calls",
         [](TwoWalks& walks) {
             int values[64];
             for (int i = 0; i < 64; ++i)
                 values[i] = (i * 37) % 64;
             g_SortWalks = &walks;
             qsort(values, 64, sizeof(int), &CompareAndWalkOnce);
         }},
        {"from a signal's interrupted context", &RaiseAndWalk},
        {"from a signal's handler through its signal frame",
         [](TwoWalks& walks) { RaiseWithHandler(walks, &WalkThroughTheSignalFrame); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TwoWalks walks;
        c.walk(walks);
        // Both reach the test runner's frames and the program's entry below them.
        ASSERT_GT(walks.unwinder.count, 8u) << Hex(walks.unwinder);
        EXPECT_EQ(Hex(walks.unwinder), Hex(walks.report));
    }
}

TwoWalks* g_ExpressionWalks = nullptr;

__attribute__((noinline)) void WalkFromAnExpressionFrame()
{
    WalkCallersBothWays(*g_ExpressionWalks);
    asm volatile("");
}

// Frames whose address the table gives by an expression with a comparison and branches, and frames
// whose expression a register rule replaces.
TEST(CrashReport, TheWalkEvaluatesAFrameAddressThatAnExpressionPicksByComparisonAndBranches)
{
    RefreshCrashReportModules();
    struct Case
    {
        const char* what;
        void (*through)(void (*)());
    };
    const Case cases[] = {
        {"lt holds, bra jumps", &CrashReportTestsThroughLtTaken},
        {"lt of equal values fails, bra falls through, skip jumps", &CrashReportTestsThroughLtNotTaken},
        {"lt compares signed", &CrashReportTestsThroughLtSigned},
        {"def_cfa replaces the expression", &CrashReportTestsThroughExpressionReplacedByDefCfa},
        {"def_cfa_sf replaces the expression", &CrashReportTestsThroughExpressionReplacedByDefCfaSf},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TwoWalks walks;
        g_ExpressionWalks = &walks;
        c.through(&WalkFromAnExpressionFrame);
        g_ExpressionWalks = nullptr;
        ASSERT_GT(walks.unwinder.count, 8u) << Hex(walks.unwinder);
        EXPECT_EQ(Hex(walks.unwinder), Hex(walks.report));
    }
}

// The C library's lazy-binding stubs: the load address of its file and the address of its
// ".plt" section there, 0 when it has none.
struct ProcedureLinkageTable
{
    uintptr_t start = 0;
    uintptr_t size = 0;
};

ProcedureLinkageTable CLibraryProcedureLinkageTable()
{
    ProcedureLinkageTable table;
    // Found by its name, not by one of its functions: a sanitizer's runtime intercepts functions
    // such as qsort, whose address is then the program's own.
    void* library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return table;
    link_map* map = nullptr;
    const bool found = dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr;
    dlclose(library);
    if (!found)
        return table;
    const std::string file = ReadWholeFileForTest(map->l_name);
    if (file.size() < sizeof(Elf64_Ehdr))
        return table;
    Elf64_Ehdr header;
    memcpy(&header, file.data(), sizeof(header));
    if (header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) > file.size() || header.e_shstrndx >= header.e_shnum)
        return table;
    auto section = [&](unsigned index) {
        Elf64_Shdr entry;
        memcpy(&entry, file.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof(entry));
        return entry;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    for (unsigned i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr entry = section(i);
        if (names.sh_offset + entry.sh_name < file.size() &&
            strcmp(file.data() + names.sh_offset + entry.sh_name, ".plt") == 0)
        {
            table.start = static_cast<uintptr_t>(map->l_addr + entry.sh_addr);
            table.size = static_cast<uintptr_t>(entry.sh_size);
        }
    }
    return table;
}

// A fault inside a lazy-binding stub is walked to the stub's caller: the table's expression for
// the stubs counts the stub's push, which the last five of its sixteen bytes come after (frame
// address: the stack pointer plus 8, plus 8 more from the stub's eleventh byte on).
TEST(CrashReport, AFaultInsideALazyBindingStubIsWalkedToItsCaller)
{
    RefreshCrashReportModules();
    const ProcedureLinkageTable table = CLibraryProcedureLinkageTable();
    if (table.size < 32)
        GTEST_SKIP() << "the C library has no lazy-binding stubs";
    const uintptr_t firstStub = table.start + 16;
    const uintptr_t caller = reinterpret_cast<uintptr_t>(&CrashReportTestsNamedFunction) + 1;
    const uintptr_t callerAfterThePush = reinterpret_cast<uintptr_t>(&crashreporttests::NamedInANamespace) + 1;
    uintptr_t stack[4] = {caller, callerAfterThePush, 0, 0};
    ucontext_t context;
    getcontext(&context);
    const struct
    {
        uintptr_t offset;
        uintptr_t returnAddress;
    } cases[] = {{0, caller}, {10, caller}, {11, callerAfterThePush}, {15, callerAfterThePush}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(firstStub + c.offset);
        context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(stack));
        uintptr_t frames[2] = {0, 0};
        ASSERT_EQ(2, CollectCrashStackFrames(context, frames, 2));
        EXPECT_EQ(firstStub + c.offset, frames[0]);
        EXPECT_EQ(c.returnAddress, frames[1]);
    }
}

uintptr_t AddressOf(int (*function)(int))
{
    return reinterpret_cast<uintptr_t>(function);
}

// The program's own path and the address its file's virtual addresses count from.
std::string ProgramPath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

uintptr_t LoadBiasOf(const void* address)
{
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
        return 0;
    return static_cast<uintptr_t>(map->l_addr);
}

std::string Describe(uintptr_t address, bool returnAddress, size_t capacity = 8192)
{
    std::vector<char> text(capacity + 1, '#');
    DescribeCrashFrameAddress(address, returnAddress, text.data(), capacity);
    return std::string(text.data());
}

TEST(CrashReport, AFrameIsNamedByItsFunctionElseByItsModuleAndOffset)
{
    RefreshCrashReportModules();
    const uintptr_t named = AddressOf(&CrashReportTestsNamedFunction);
    const uintptr_t data = reinterpret_cast<uintptr_t>(&g_CrashReportTestsData[8]);
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    const uintptr_t unmapped = reinterpret_cast<uintptr_t>(page) + 100;
    char offset[32];
    snprintf(offset, sizeof(offset), "+0x%lx", static_cast<unsigned long>(data - LoadBiasOf(&g_CrashReportTestsData)));

    struct Case
    {
        const char* what;
        uintptr_t address;
        bool returnAddress;
        std::string text;
    };
    const Case cases[] = {
        {"the instruction a function starts with", named, false, "CrashReportTestsNamedFunction"},
        {"a return address one past a function's start", named + 1, true, "CrashReportTestsNamedFunction"},
        // The call before a return address at a function's first byte lies in the function before.
        {"a return address at a function's start", named, true, ""},
        {"a datum of the program", data, false, ProgramPath() + offset},
        {"an address outside every module", unmapped, false, "(Unknown)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = Describe(c.address, c.returnAddress);
        if (c.text.empty())
        {
            EXPECT_NE("CrashReportTestsNamedFunction", text);
            EXPECT_NE("(Unknown)", text);
        }
        else
            EXPECT_EQ(c.text, text);
    }
    munmap(page, 4096);
}

// A frame of C++ is named by its demangled name where the stack has room for the demangler's work
// (some hundred bytes for each character of the name), else by its symbol as it stands.
uintptr_t g_AddressToName = 0;
char g_NamedOnSignal[256];

void NameOnSignal(int, siginfo_t*, void*)
{
    DescribeCrashFrameAddress(g_AddressToName, false, g_NamedOnSignal, sizeof(g_NamedOnSignal));
}

std::string NameOnASignalStackOf(size_t bytes, uintptr_t address)
{
    std::vector<char> room(bytes);
    stack_t stack = {};
    stack.ss_sp = room.data();
    stack.ss_size = bytes;
    stack_t previous = {};
    sigaltstack(&stack, &previous);
    struct sigaction action = {};
    struct sigaction before = {};
    action.sa_sigaction = &NameOnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &before);
    g_AddressToName = address;
    g_NamedOnSignal[0] = '\0';
    raise(SIGUSR1);
    sigaction(SIGUSR1, &before, nullptr);
    sigaltstack(&previous, nullptr);
    return g_NamedOnSignal;
}

TEST(CrashReport, ACPlusPlusFrameIsNamedDemangledWhereTheStackHasRoomForTheWork)
{
    RefreshCrashReportModules();
    const uintptr_t function = reinterpret_cast<uintptr_t>(&crashreporttests::NamedInANamespace);
    const std::string demangled = "crashreporttests::NamedInANamespace(int)";
    const std::string mangled = "_ZN16crashreporttests17NamedInANamespaceEi";
    EXPECT_EQ(demangled, Describe(function + 1, true));
    // The demangled text is cut at the room it is given, as any other.
    EXPECT_EQ("crashrepo", Describe(function + 1, true, 10));
    // 8 KiB and 384 bytes for each of the name's 41 characters are asked for: 23.9 KiB.
    EXPECT_EQ(mangled, NameOnASignalStackOf(20 * 1024, function));
    EXPECT_EQ(demangled, NameOnASignalStackOf(64 * 1024, function));
    // A name of C stays as it is.
    EXPECT_EQ("CrashReportTestsNamedFunction", NameOnASignalStackOf(64 * 1024, AddressOf(&CrashReportTestsNamedFunction)));
}

// Functions of a library without a full symbol table are named from its dynamic symbols; of
// aliases at one address any is right, so each name is checked by looking it up again.
TEST(CrashReport, AFunctionOfTheCLibraryIsNamedByASymbolThatLeadsBackToIt)
{
    RefreshCrashReportModules();
    for (const char* function : {"qsort", "getpid", "write"})
    {
        SCOPED_TRACE(function);
        void* address = dlsym(RTLD_DEFAULT, function);
        ASSERT_NE(nullptr, address);
        const std::string text = Describe(reinterpret_cast<uintptr_t>(address) + 2, true);
        EXPECT_EQ(address, dlsym(RTLD_DEFAULT, text.c_str())) << text;
    }
}

TEST(CrashReport, ATextLongerThanItsRoomIsCut)
{
    RefreshCrashReportModules();
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    EXPECT_EQ("(Unknow", Describe(reinterpret_cast<uintptr_t>(page), false, 8));
    EXPECT_EQ("Cras", Describe(AddressOf(&CrashReportTestsNamedFunction), false, 5));
    EXPECT_EQ("", Describe(AddressOf(&CrashReportTestsNamedFunction), false, 1));
    munmap(page, 4096);
}

// A library loaded after the last reading of the modules is not known to the report until the
// next reading, and one unloaded is forgotten by the reading after.
TEST(CrashReport, TheModulesAreReadAgainAfterALoadAndAnUnload)
{
    RefreshCrashReportModules();
    // A copy under a path of its own, so that no other test can have loaded it.
    const std::string library = MakeTemporaryFolderForTest() + "/libcrashreport-stub.so";
    const std::string source = std::string(ZANTH_MONO_STUB_FOLDER) + "/complete/libmono.so";
    const std::string bytes = ReadWholeFileForTest(source);
    ASSERT_FALSE(bytes.empty()) << source;
    FILE* copy = fopen(library.c_str(), "wb");
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), copy));
    fclose(copy);

    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    const uintptr_t function = reinterpret_cast<uintptr_t>(dlsym(handle, "mono_jit_init_version"));
    ASSERT_NE(0u, function);
    EXPECT_EQ("(Unknown)", Describe(function, false));
    RefreshCrashReportModules();
    EXPECT_EQ("mono_jit_init_version", Describe(function, false));
    ASSERT_EQ(0, dlclose(handle));
    RefreshCrashReportModules();
    EXPECT_EQ("(Unknown)", Describe(function, false));
}

// Registers that lead nowhere end the walk after the frame they stand in, without a second fault
// (which would end this program).
TEST(CrashReport, AWalkOverUnreadableMemoryEndsAtTheLastFrameItCouldRead)
{
    RefreshCrashReportModules();
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    const greg_t guarded = static_cast<greg_t>(reinterpret_cast<uintptr_t>(page) + 512);
    const greg_t code = static_cast<greg_t>(AddressOf(&CrashReportTestsNamedFunction));
    ucontext_t here;
    getcontext(&here);
    struct Case
    {
        const char* what;
        greg_t instruction;
        greg_t stack;
        greg_t frame;
    };
    const Case cases[] = {
        {"a function whose stack lies in a guard page", code, guarded, guarded + 16},
        {"an instruction outside every module, its frame pointer in a guard page", 4096, guarded - 64, guarded},
        {"an instruction outside every module, its frame pointer below its stack", 4096, guarded, guarded - 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ucontext_t context = here;
        context.uc_mcontext.gregs[REG_RIP] = c.instruction;
        context.uc_mcontext.gregs[REG_RSP] = c.stack;
        context.uc_mcontext.gregs[REG_RBP] = c.frame;
        uintptr_t frames[kCrashReportMaxFrames];
        ASSERT_EQ(1, CollectCrashStackFrames(context, frames, kCrashReportMaxFrames));
        EXPECT_EQ(static_cast<uintptr_t>(c.instruction), frames[0]);
    }
    munmap(page, 4096);
}

__attribute__((noinline)) std::string FramesTextFromDepth(int depth)
{
    if (depth > 0)
    {
        std::string text = FramesTextFromDepth(depth - 1);
        asm volatile("");
        return text;
    }
    return CrashReportFramesOfThisStack();
}

TEST(CrashReport, EachFrameIsOneLineNumberedFromZeroInAThreeWideField)
{
    RefreshCrashReportModules();
    const std::string text = FramesTextFromDepth(12);
    const std::regex line("#([0-9]+) *0x[0-9a-f]{14,} in [^\n]+");
    size_t at = 0;
    int expected = 0;
    while (at < text.size())
    {
        const size_t end = text.find('\n', at);
        ASSERT_NE(std::string::npos, end) << text;
        const std::string frame = text.substr(at, end - at);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(frame, match, line)) << frame;
        EXPECT_EQ(expected, std::stoi(match[1].str())) << frame;
        // The address starts in the fifth column up to frame 99.
        if (expected < 100)
        {
            EXPECT_EQ("0x", frame.substr(4, 2)) << frame;
        }
        ++expected;
        at = end + 1;
    }
    EXPECT_GT(expected, 14) << text;
    EXPECT_NE(std::string::npos, text.find("\n#10 0x")) << text;
    EXPECT_NE(std::string::npos, text.find("FramesTextFromDepth")) << text;
}
} // namespace
