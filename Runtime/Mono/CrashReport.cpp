#include "Runtime/Mono/CrashReport.h"

#include "Runtime/Threads/SignalStack.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

// The demangler's interface without the rest of its library's header, whose basename clashes with
// the C library's.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>

namespace
{
// The table is static: a report must not need the heap, and the table is read while another thread
// may be refreshing it, so there are two, one published, one being written.
enum
{
    kMaxCrashModules = 512,
    kCrashModulePathBytes = 32768,
    kCrashFrameTextBytes = 8192,
};
constexpr uint32_t kNoModulePath = ~0u;
constexpr const char* kUnknownCrashFrame = "(Unknown)";

struct CrashModule
{
    uintptr_t start;
    uintptr_t end;
    // Address = bias + the ELF file's virtual address.
    uintptr_t bias;
    // The call-frame table's index (PT_GNU_EH_FRAME); 0 without one.
    uintptr_t frameHeader;
    uint32_t pathOffset;
};

struct CrashModuleTable
{
    CrashModule modules[kMaxCrashModules];
    int count;
    uint32_t pathBytesUsed;
    char paths[kCrashModulePathBytes];
};

constinit CrashModuleTable g_CrashModuleTables[2] = {};
constinit std::atomic<int> g_PublishedCrashModules{-1};
constinit std::atomic<bool> g_CrashModulesFrozen{false};
constinit std::atomic_flag g_CrashModulesRefreshing = ATOMIC_FLAG_INIT;
// The loader's counts of loads and unloads at the last read.
constinit unsigned long long g_CrashModuleAdds = 0;
constinit unsigned long long g_CrashModuleSubs = 0;
// Reads of stack words go through this pipe: writing from a bad address fails with EFAULT where a
// plain read would fault again inside the handler.
constinit int g_StackProbePipe[2] = {-1, -1};

struct ModuleCapture
{
    CrashModuleTable* table;
    bool counted;
    bool unchanged;
};

uint32_t StoreModulePath(CrashModuleTable& table, const char* path)
{
    const size_t length = strlen(path);
    if (length + 1 > sizeof(table.paths) - table.pathBytesUsed)
        return kNoModulePath;
    const uint32_t offset = table.pathBytesUsed;
    memcpy(table.paths + offset, path, length + 1);
    table.pathBytesUsed += static_cast<uint32_t>(length + 1);
    return offset;
}

int CaptureCrashModule(dl_phdr_info* info, size_t, void* data)
{
    ModuleCapture& capture = *static_cast<ModuleCapture*>(data);
    if (!capture.counted)
    {
        capture.counted = true;
        if (info->dlpi_adds == g_CrashModuleAdds && info->dlpi_subs == g_CrashModuleSubs &&
            g_PublishedCrashModules.load(std::memory_order_acquire) >= 0)
        {
            capture.unchanged = true;
            return 1;
        }
        g_CrashModuleAdds = info->dlpi_adds;
        g_CrashModuleSubs = info->dlpi_subs;
    }
    CrashModuleTable& table = *capture.table;
    if (table.count >= kMaxCrashModules)
        return 1;
    CrashModule module = {~static_cast<uintptr_t>(0), 0, static_cast<uintptr_t>(info->dlpi_addr), 0, kNoModulePath};
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t at = module.bias + segment.p_vaddr;
        if (segment.p_type == PT_LOAD)
        {
            if (at < module.start)
                module.start = at;
            if (at + segment.p_memsz > module.end)
                module.end = at + segment.p_memsz;
        }
        else if (segment.p_type == PT_GNU_EH_FRAME)
            module.frameHeader = at;
    }
    if (module.end <= module.start)
        return 0;
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        module.pathOffset = StoreModulePath(table, info->dlpi_name);
    else if (table.count == 0)
    {
        // The program itself is listed first, without a name.
        char path[4096];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length > 0)
        {
            path[length] = '\0';
            module.pathOffset = StoreModulePath(table, path);
        }
    }
    table.modules[table.count++] = module;
    return 0;
}

const CrashModuleTable* PublishedCrashModules()
{
    const int published = g_PublishedCrashModules.load(std::memory_order_acquire);
    return published >= 0 ? &g_CrashModuleTables[published] : nullptr;
}

const CrashModule* FindCrashModule(const CrashModuleTable& table, uintptr_t address)
{
    for (int i = 0; i < table.count; ++i)
    {
        const CrashModule& module = table.modules[i];
        if (address >= module.start && address < module.end)
            return &module;
    }
    return nullptr;
}

const char* CrashModulePath(const CrashModuleTable& table, const CrashModule& module)
{
    return module.pathOffset != kNoModulePath ? table.paths + module.pathOffset : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Memory reads

bool ReadStackWord(uintptr_t address, uintptr_t& value)
{
    if (g_StackProbePipe[1] < 0)
    {
        // Without the pipe (no descriptor was left when it was made) the word is read directly: a
        // bad address then ends the process by the second fault, as the fault without a handler
        // would.
        memcpy(&value, reinterpret_cast<const void*>(address), sizeof(value));
        return true;
    }
    const ssize_t written = write(g_StackProbePipe[1], reinterpret_cast<const void*>(address), sizeof(value));
    if (written <= 0)
        return false;
    uintptr_t word = 0;
    const ssize_t read = ::read(g_StackProbePipe[0], &word, static_cast<size_t>(written));
    if (written != static_cast<ssize_t>(sizeof(value)) || read != written)
        return false;
    value = word;
    return true;
}

// Call-frame data lies inside its module's loaded range, which bounds every read of it.
struct FrameDataReader
{
    uintptr_t at;
    uintptr_t end;
    bool ok;

    bool Has(size_t bytes) const { return ok && at <= end && end - at >= bytes; }
    template <typename T> T Fixed()
    {
        T value{};
        if (!Has(sizeof(T)))
        {
            ok = false;
            return value;
        }
        memcpy(&value, reinterpret_cast<const void*>(at), sizeof(T));
        at += sizeof(T);
        return value;
    }
    uint8_t Byte() { return Fixed<uint8_t>(); }
    uint64_t Unsigned()
    {
        uint64_t value = 0;
        for (unsigned shift = 0; ok; shift += 7)
        {
            const uint8_t byte = Byte();
            if (shift < 64)
                value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                break;
        }
        return value;
    }
    int64_t Signed()
    {
        uint64_t value = 0;
        unsigned shift = 0;
        uint8_t byte = 0;
        do
        {
            byte = Byte();
            if (shift < 64)
                value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            shift += 7;
        } while (ok && (byte & 0x80) != 0);
        if (shift < 64 && (byte & 0x40) != 0)
            value |= ~static_cast<uint64_t>(0) << shift;
        return static_cast<int64_t>(value);
    }
};

// Pointer encodings of the call-frame tables.
enum : uint8_t
{
    kEncodingAbsolute = 0x00,
    kEncodingUleb = 0x01,
    kEncodingUdata2 = 0x02,
    kEncodingUdata4 = 0x03,
    kEncodingUdata8 = 0x04,
    kEncodingSleb = 0x09,
    kEncodingSdata2 = 0x0a,
    kEncodingSdata4 = 0x0b,
    kEncodingSdata8 = 0x0c,
    kEncodingPcRelative = 0x10,
    kEncodingDataRelative = 0x30,
    kEncodingIndirect = 0x80,
    kEncodingOmit = 0xff,
};

// `dataBase` is what data-relative values count from (the table index). An indirect pointer is
// followed only when `follow` is set; the personality routine's is only skipped.
bool ReadEncodedPointer(FrameDataReader& reader, uint8_t encoding, uintptr_t dataBase, bool follow, uintptr_t& out)
{
    out = 0;
    if (encoding == kEncodingOmit)
        return true;
    const uintptr_t field = reader.at;
    uint64_t value = 0;
    switch (encoding & 0x0f)
    {
    case kEncodingAbsolute:
    case kEncodingUdata8:
    case kEncodingSdata8:
        value = reader.Fixed<uint64_t>();
        break;
    case kEncodingUleb:
        value = reader.Unsigned();
        break;
    case kEncodingSleb:
        value = static_cast<uint64_t>(reader.Signed());
        break;
    case kEncodingUdata2:
        value = reader.Fixed<uint16_t>();
        break;
    case kEncodingSdata2:
        value = static_cast<uint64_t>(static_cast<int64_t>(reader.Fixed<int16_t>()));
        break;
    case kEncodingUdata4:
        value = reader.Fixed<uint32_t>();
        break;
    case kEncodingSdata4:
        value = static_cast<uint64_t>(static_cast<int64_t>(reader.Fixed<int32_t>()));
        break;
    default:
        return false;
    }
    switch (encoding & 0x70)
    {
    case 0:
        break;
    case kEncodingPcRelative:
        value += field;
        break;
    case kEncodingDataRelative:
        value += dataBase;
        break;
    default:
        return false;
    }
    if ((encoding & kEncodingIndirect) != 0 && follow)
    {
        uintptr_t target = 0;
        if (!ReadStackWord(static_cast<uintptr_t>(value), target))
            return false;
        value = target;
    }
    out = static_cast<uintptr_t>(value);
    return reader.ok;
}

// ---------------------------------------------------------------------------------------------
// Registers and their rules (the x86-64 numbering of the call-frame tables: 0 rax, 1 rdx, 2 rcx,
// 3 rbx, 4 rsi, 5 rdi, 6 rbp, 7 rsp, 8-15 r8-r15, 16 the return address)

enum
{
    kRegisterCount = 17,
    kFramePointerRegister = 6,
    kStackPointerRegister = 7,
    kReturnAddressRegister = 16,
    kRememberedStates = 8,
    kExpressionStackDepth = 32,
};

struct UnwindRegisters
{
    uintptr_t value[kRegisterCount];
    bool known[kRegisterCount];
};

enum RuleKind : uint8_t
{
    kRuleSameValue,
    kRuleUndefined,
    kRuleOffset,
    kRuleValueOffset,
    kRuleRegister,
    kRuleExpression,
    kRuleValueExpression,
};

struct RegisterRule
{
    RuleKind kind;
    int64_t operand;
    // The expression's block (its length first), for the expression kinds.
    uintptr_t expression;
};

struct FrameRules
{
    RegisterRule registers[kRegisterCount];
    bool cfaIsExpression;
    uint64_t cfaRegister;
    int64_t cfaOffset;
    uintptr_t cfaExpression;
};

struct CommonInformation
{
    uint64_t codeAlignment;
    int64_t dataAlignment;
    uint64_t returnRegister;
    uint8_t pointerEncoding;
    bool signalFrame;
    bool hasAugmentationData;
    uintptr_t instructions;
    uintptr_t end;
};

struct FrameDescription
{
    CommonInformation common;
    uintptr_t pcBegin;
    uintptr_t pcEnd;
    uintptr_t instructions;
    uintptr_t end;
};

// An entry's head: its length, which bounds the reader to the entry, then its id word, which is 0
// for a common entry and a description's distance back to its common entry (counted from
// `idField`, where the word lies). False for the table's terminator or a length that leaves the
// module.
bool ReadEntryHead(uintptr_t address, uintptr_t moduleEnd, FrameDataReader& reader, uintptr_t& idField, uint64_t& id)
{
    reader = {address, moduleEnd, true};
    uint64_t length = reader.Fixed<uint32_t>();
    const bool wide = length == 0xffffffffu;
    if (wide)
        length = reader.Fixed<uint64_t>();
    if (!reader.ok || length == 0 || length > reader.end - reader.at)
        return false;
    reader.end = reader.at + static_cast<uintptr_t>(length);
    idField = reader.at;
    id = wide ? reader.Fixed<uint64_t>() : reader.Fixed<uint32_t>();
    return reader.ok;
}

bool ReadCommonInformation(uintptr_t address, uintptr_t moduleEnd, CommonInformation& common)
{
    FrameDataReader reader = {};
    uintptr_t idField = 0;
    uint64_t id = 0;
    if (!ReadEntryHead(address, moduleEnd, reader, idField, id))
        return false;
    const uint8_t version = reader.Byte();
    if (!reader.ok || id != 0 || (version != 1 && version != 3))
        return false;
    char augmentation[16];
    size_t length = 0;
    for (;;)
    {
        const char c = static_cast<char>(reader.Byte());
        if (!reader.ok || length + 1 >= sizeof(augmentation))
            return false;
        if (c == '\0')
            break;
        augmentation[length++] = c;
    }
    augmentation[length] = '\0';
    common = {};
    common.pointerEncoding = kEncodingAbsolute;
    common.codeAlignment = reader.Unsigned();
    common.dataAlignment = reader.Signed();
    common.returnRegister = version == 1 ? reader.Byte() : reader.Unsigned();
    if (length > 0 && augmentation[0] == 'z')
    {
        common.hasAugmentationData = true;
        const uint64_t dataLength = reader.Unsigned();
        if (!reader.Has(dataLength))
            return false;
        const uintptr_t dataEnd = reader.at + static_cast<uintptr_t>(dataLength);
        for (size_t i = 1; i < length && reader.ok; ++i)
        {
            uintptr_t skipped = 0;
            switch (augmentation[i])
            {
            case 'L':
                reader.Byte();
                break;
            case 'P':
                ReadEncodedPointer(reader, reader.Byte(), 0, false, skipped);
                break;
            case 'R':
                common.pointerEncoding = reader.Byte();
                break;
            case 'S':
                common.signalFrame = true;
                break;
            default:
                // What follows an unknown letter cannot be read; the data's length skips it.
                i = length;
                break;
            }
        }
        reader.at = dataEnd;
    }
    else if (length > 0)
    {
        // Another augmentation ("eh" of old compilers) lays the entry out differently.
        return false;
    }
    common.instructions = reader.at;
    common.end = reader.end;
    return reader.ok;
}

bool ReadFrameDescription(uintptr_t address, uintptr_t moduleEnd, FrameDescription& description)
{
    FrameDataReader reader = {};
    uintptr_t idField = 0;
    uint64_t commonPointer = 0;
    if (!ReadEntryHead(address, moduleEnd, reader, idField, commonPointer))
        return false;
    if (commonPointer == 0 || commonPointer > idField)
        return false;
    if (!ReadCommonInformation(idField - static_cast<uintptr_t>(commonPointer), moduleEnd, description.common))
        return false;
    uintptr_t range = 0;
    if (!ReadEncodedPointer(reader, description.common.pointerEncoding, 0, true, description.pcBegin) ||
        !ReadEncodedPointer(reader, description.common.pointerEncoding & 0x0f, 0, false, range))
        return false;
    description.pcEnd = description.pcBegin + range;
    if (description.common.hasAugmentationData)
    {
        const uint64_t dataLength = reader.Unsigned();
        if (!reader.Has(dataLength))
            return false;
        reader.at += static_cast<uintptr_t>(dataLength);
    }
    description.instructions = reader.at;
    description.end = reader.end;
    return reader.ok;
}

// The description covering pc, through the binary-search table of the module's table index.
bool FindFrameDescription(const CrashModule& module, uintptr_t pc, FrameDescription& description)
{
    if (module.frameHeader == 0)
        return false;
    const uintptr_t header = module.frameHeader;
    FrameDataReader reader = {header, module.end, true};
    const uint8_t version = reader.Byte();
    const uint8_t framePointerEncoding = reader.Byte();
    const uint8_t countEncoding = reader.Byte();
    const uint8_t tableEncoding = reader.Byte();
    uintptr_t frames = 0;
    uintptr_t count = 0;
    if (!reader.ok || version != 1 || !ReadEncodedPointer(reader, framePointerEncoding, header, true, frames) ||
        !ReadEncodedPointer(reader, countEncoding, header, true, count))
        return false;
    // Linkers write the table as pairs of 32-bit offsets from the index; nothing else is searched.
    if (tableEncoding != (kEncodingDataRelative | kEncodingSdata4) || count == 0 || !reader.Has(count * 8))
        return false;
    const uintptr_t table = reader.at;
    auto entry = [&](uintptr_t index, int field) {
        int32_t value = 0;
        memcpy(&value, reinterpret_cast<const void*>(table + index * 8 + field * 4), sizeof(value));
        return header + static_cast<uintptr_t>(static_cast<intptr_t>(value));
    };
    if (pc < entry(0, 0))
        return false;
    uintptr_t low = 0;
    uintptr_t high = count;
    while (high - low > 1)
    {
        const uintptr_t middle = low + (high - low) / 2;
        if (entry(middle, 0) <= pc)
            low = middle;
        else
            high = middle;
    }
    if (!ReadFrameDescription(entry(low, 1), module.end, description))
        return false;
    return pc >= description.pcBegin && pc < description.pcEnd;
}

// ---------------------------------------------------------------------------------------------
// Rules at an address

void SetRule(FrameRules& rules, uint64_t reg, RuleKind kind, int64_t operand, uintptr_t expression = 0)
{
    // Rules of other registers (vector registers) do not matter for the walk.
    if (reg < kRegisterCount)
        rules.registers[reg] = {kind, operand, expression};
}

// How the offset operand of a register's rule is written: the extended forms differ in nothing else.
enum OffsetForm : uint8_t
{
    kOffsetUnsigned,
    kOffsetSigned,
    kOffsetNegated,
};

// Reads the factored offset of a register's rule and scales it by the entry's data alignment.
void SetOffsetRule(FrameDataReader& reader, FrameRules& rules, uint64_t reg, RuleKind kind, OffsetForm form,
                   const CommonInformation& common)
{
    int64_t factored = form == kOffsetSigned ? reader.Signed() : static_cast<int64_t>(reader.Unsigned());
    if (form == kOffsetNegated)
        factored = -factored;
    SetRule(rules, reg, kind, factored * common.dataAlignment);
}

// A restored register takes the rule the common entry's program left it, else keeps its value.
void RestoreRule(FrameRules& rules, const FrameRules* initial, uint64_t reg)
{
    if (reg < kRegisterCount)
        rules.registers[reg] = initial != nullptr ? initial->registers[reg] : RegisterRule{kRuleSameValue, 0, 0};
}

// Runs one instruction program up to the target address. `initial` holds the rules after the
// common entry's program, for the restore instructions.
bool RunFrameProgram(uintptr_t start, uintptr_t end, const CommonInformation& common, uintptr_t location,
                     uintptr_t target, const FrameRules* initial, FrameRules& rules)
{
    FrameRules remembered[kRememberedStates];
    int rememberedCount = 0;
    FrameDataReader reader = {start, end, true};
    while (reader.ok && reader.at < reader.end)
    {
        const uint8_t opcode = reader.Byte();
        const uint8_t low = opcode & 0x3f;
        uint64_t delta = 0;
        switch (opcode & 0xc0)
        {
        case 0x40:
            delta = low * common.codeAlignment;
            break;
        case 0x80:
            SetOffsetRule(reader, rules, low, kRuleOffset, kOffsetUnsigned, common);
            continue;
        case 0xc0:
            RestoreRule(rules, initial, low);
            continue;
        default:
            break;
        }
        if ((opcode & 0xc0) == 0)
        {
            switch (opcode)
            {
            case 0x00: // nop
                break;
            case 0x01: // set_loc
            {
                uintptr_t next = 0;
                if (!ReadEncodedPointer(reader, common.pointerEncoding, 0, true, next))
                    return false;
                if (next > target)
                    return true;
                location = next;
                break;
            }
            case 0x02:
                delta = reader.Byte() * common.codeAlignment;
                break;
            case 0x03:
                delta = reader.Fixed<uint16_t>() * common.codeAlignment;
                break;
            case 0x04:
                delta = reader.Fixed<uint32_t>() * common.codeAlignment;
                break;
            case 0x05: // offset_extended
                SetOffsetRule(reader, rules, reader.Unsigned(), kRuleOffset, kOffsetUnsigned, common);
                break;
            case 0x06: // restore_extended
                RestoreRule(rules, initial, reader.Unsigned());
                break;
            case 0x07: // undefined
                SetRule(rules, reader.Unsigned(), kRuleUndefined, 0);
                break;
            case 0x08: // same_value
                SetRule(rules, reader.Unsigned(), kRuleSameValue, 0);
                break;
            case 0x09: // register
            {
                const uint64_t reg = reader.Unsigned();
                SetRule(rules, reg, kRuleRegister, static_cast<int64_t>(reader.Unsigned()));
                break;
            }
            case 0x0a: // remember_state
                if (rememberedCount == kRememberedStates)
                    return false;
                remembered[rememberedCount++] = rules;
                break;
            case 0x0b: // restore_state: the frame address's rule too, as compilers expect of it
                if (rememberedCount == 0)
                    return false;
                rules = remembered[--rememberedCount];
                break;
            case 0x0c: // def_cfa
                rules.cfaIsExpression = false;
                rules.cfaRegister = reader.Unsigned();
                rules.cfaOffset = static_cast<int64_t>(reader.Unsigned());
                break;
            case 0x0d: // def_cfa_register
                rules.cfaIsExpression = false;
                rules.cfaRegister = reader.Unsigned();
                break;
            case 0x0e: // def_cfa_offset
                rules.cfaOffset = static_cast<int64_t>(reader.Unsigned());
                break;
            case 0x0f: // def_cfa_expression
            {
                rules.cfaIsExpression = true;
                rules.cfaExpression = reader.at;
                const uint64_t length = reader.Unsigned();
                if (!reader.Has(length))
                    return false;
                reader.at += static_cast<uintptr_t>(length);
                break;
            }
            case 0x10: // expression
            case 0x16: // val_expression
            {
                const uint64_t reg = reader.Unsigned();
                const uintptr_t block = reader.at;
                const uint64_t length = reader.Unsigned();
                if (!reader.Has(length))
                    return false;
                reader.at += static_cast<uintptr_t>(length);
                SetRule(rules, reg, opcode == 0x10 ? kRuleExpression : kRuleValueExpression, 0, block);
                break;
            }
            case 0x11: // offset_extended_sf
                SetOffsetRule(reader, rules, reader.Unsigned(), kRuleOffset, kOffsetSigned, common);
                break;
            case 0x12: // def_cfa_sf
                rules.cfaIsExpression = false;
                rules.cfaRegister = reader.Unsigned();
                rules.cfaOffset = reader.Signed() * common.dataAlignment;
                break;
            case 0x13: // def_cfa_offset_sf
                rules.cfaOffset = reader.Signed() * common.dataAlignment;
                break;
            case 0x14: // val_offset
                SetOffsetRule(reader, rules, reader.Unsigned(), kRuleValueOffset, kOffsetUnsigned, common);
                break;
            case 0x15: // val_offset_sf
                SetOffsetRule(reader, rules, reader.Unsigned(), kRuleValueOffset, kOffsetSigned, common);
                break;
            case 0x2e: // GNU_args_size
                reader.Unsigned();
                break;
            case 0x2f: // GNU_negative_offset_extended
                SetOffsetRule(reader, rules, reader.Unsigned(), kRuleOffset, kOffsetNegated, common);
                break;
            default:
                return false;
            }
        }
        if (delta != 0)
        {
            if (location + delta > target)
                return true;
            location += delta;
        }
    }
    return reader.ok;
}

// The operations that push a constant of a fixed width: addr and the const1u ... const8s family.
struct ConstantOperand
{
    uint8_t op;
    uint8_t bytes;
    bool isSigned;
};
constexpr ConstantOperand kConstantOperands[] = {{0x03, 8, false}, {0x08, 1, false}, {0x09, 1, true},
                                                 {0x0a, 2, false}, {0x0b, 2, true},  {0x0c, 4, false},
                                                 {0x0d, 4, true},  {0x0e, 8, false}, {0x0f, 8, true}};

const ConstantOperand* FindConstantOperand(uint8_t op)
{
    for (const ConstantOperand& constant : kConstantOperands)
    {
        if (constant.op == op)
            return &constant;
    }
    return nullptr;
}

uintptr_t ReadConstantOperand(FrameDataReader& reader, const ConstantOperand& constant)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < constant.bytes; ++i)
        value |= static_cast<uint64_t>(reader.Byte()) << (8 * i);
    const unsigned bits = 8u * constant.bytes;
    if (constant.isSigned && bits < 64 && (value >> (bits - 1)) != 0)
        value |= ~static_cast<uint64_t>(0) << bits;
    return static_cast<uintptr_t>(value);
}

// A location expression; with `pushCfa` the frame's address starts the stack.
bool EvaluateFrameExpression(uintptr_t block, uintptr_t moduleEnd, const UnwindRegisters& registers, bool pushCfa,
                             uintptr_t cfa, uintptr_t& result)
{
    FrameDataReader reader = {block, moduleEnd, true};
    const uint64_t length = reader.Unsigned();
    if (!reader.Has(length))
        return false;
    reader.end = reader.at + static_cast<uintptr_t>(length);
    uintptr_t stack[kExpressionStackDepth];
    int depth = 0;
    auto push = [&](uintptr_t value) {
        if (depth == kExpressionStackDepth)
            return false;
        stack[depth++] = value;
        return true;
    };
    if (pushCfa)
        push(cfa);
    while (reader.ok && reader.at < reader.end)
    {
        const uint8_t op = reader.Byte();
        if (op >= 0x30 && op <= 0x4f) // lit0-31
        {
            if (!push(op - 0x30))
                return false;
            continue;
        }
        if (const ConstantOperand* constant = FindConstantOperand(op))
        {
            if (!push(ReadConstantOperand(reader, *constant)))
                return false;
            continue;
        }
        if ((op >= 0x70 && op <= 0x8f) || op == 0x92) // breg0-31, bregx
        {
            const uint64_t reg = op == 0x92 ? reader.Unsigned() : static_cast<uint64_t>(op - 0x70);
            const int64_t offset = reader.Signed();
            if (reg >= kRegisterCount || !registers.known[reg] || !push(registers.value[reg] + offset))
                return false;
            continue;
        }
        bool pushed = true;
        switch (op)
        {
        case 0x10: // constu
            pushed = push(static_cast<uintptr_t>(reader.Unsigned()));
            break;
        case 0x11: // consts
            pushed = push(static_cast<uintptr_t>(reader.Signed()));
            break;
        case 0x12: // dup
            pushed = depth >= 1 && push(stack[depth - 1]);
            break;
        case 0x13: // drop
            pushed = depth >= 1;
            --depth;
            break;
        case 0x14: // over
            pushed = depth >= 2 && push(stack[depth - 2]);
            break;
        case 0x15: // pick
        {
            const uint8_t index = reader.Byte();
            pushed = index < depth && push(stack[depth - 1 - index]);
            break;
        }
        case 0x16: // swap
            if (depth < 2)
                return false;
            {
                const uintptr_t top = stack[depth - 1];
                stack[depth - 1] = stack[depth - 2];
                stack[depth - 2] = top;
            }
            break;
        case 0x06: // deref
            if (depth < 1 || !ReadStackWord(stack[depth - 1], stack[depth - 1]))
                return false;
            break;
        case 0x1f: // neg
        case 0x20: // not
            if (depth < 1)
                return false;
            stack[depth - 1] = op == 0x1f ? 0 - stack[depth - 1] : ~stack[depth - 1];
            break;
        case 0x23: // plus_uconst
            if (depth < 1)
                return false;
            stack[depth - 1] += static_cast<uintptr_t>(reader.Unsigned());
            break;
        case 0x1a: // and
        case 0x1c: // minus
        case 0x1e: // mul
        case 0x21: // or
        case 0x22: // plus
        case 0x24: // shl
        case 0x25: // shr
        case 0x26: // shra
        case 0x27: // xor
        case 0x29: // eq
        case 0x2a: // ge
        case 0x2b: // gt
        case 0x2c: // le
        case 0x2d: // lt
        case 0x2e: // ne
        {
            if (depth < 2)
                return false;
            const uintptr_t b = stack[--depth];
            const uintptr_t a = stack[depth - 1];
            const intptr_t sa = static_cast<intptr_t>(a);
            const intptr_t sb = static_cast<intptr_t>(b);
            uintptr_t value = 0;
            switch (op)
            {
            case 0x1a: value = a & b; break;
            case 0x1c: value = a - b; break;
            case 0x1e: value = a * b; break;
            case 0x21: value = a | b; break;
            case 0x22: value = a + b; break;
            case 0x24: value = b < 64 ? a << b : 0; break;
            case 0x25: value = b < 64 ? a >> b : 0; break;
            case 0x26: value = static_cast<uintptr_t>(b < 64 ? sa >> b : (sa < 0 ? -1 : 0)); break;
            case 0x27: value = a ^ b; break;
            case 0x29: value = sa == sb; break;
            case 0x2a: value = sa >= sb; break;
            case 0x2b: value = sa > sb; break;
            case 0x2c: value = sa <= sb; break;
            case 0x2d: value = sa < sb; break;
            default: value = sa != sb; break;
            }
            stack[depth - 1] = value;
            break;
        }
        case 0x2f: // skip
        case 0x28: // bra
        {
            const int16_t offset = reader.Fixed<int16_t>();
            bool jump = true;
            if (op == 0x28)
            {
                if (depth < 1)
                    return false;
                jump = stack[--depth] != 0;
            }
            if (jump)
            {
                const uintptr_t next = reader.at + static_cast<uintptr_t>(static_cast<intptr_t>(offset));
                if (next < block || next > reader.end)
                    return false;
                reader.at = next;
            }
            break;
        }
        case 0x96: // nop
            break;
        default:
            return false;
        }
        if (!pushed)
            return false;
    }
    if (!reader.ok || depth < 1)
        return false;
    result = stack[depth - 1];
    return true;
}

enum StepResult
{
    kStepDone,
    kStepOutermost,
    kStepFailed,
};

StepResult StepWithRules(const FrameRules& rules, uintptr_t moduleEnd, UnwindRegisters& registers)
{
    uintptr_t cfa = 0;
    if (rules.cfaIsExpression)
    {
        if (!EvaluateFrameExpression(rules.cfaExpression, moduleEnd, registers, false, 0, cfa))
            return kStepFailed;
    }
    else
    {
        if (rules.cfaRegister >= kRegisterCount || !registers.known[rules.cfaRegister])
            return kStepFailed;
        cfa = registers.value[rules.cfaRegister] + static_cast<uintptr_t>(rules.cfaOffset);
    }
    if (rules.registers[kReturnAddressRegister].kind == kRuleUndefined)
        return kStepOutermost;
    UnwindRegisters next = registers;
    for (int reg = 0; reg < kRegisterCount; ++reg)
    {
        const RegisterRule& rule = rules.registers[reg];
        uintptr_t value = 0;
        switch (rule.kind)
        {
        case kRuleSameValue:
            continue;
        case kRuleUndefined:
            next.known[reg] = false;
            continue;
        case kRuleOffset:
            if (!ReadStackWord(cfa + static_cast<uintptr_t>(rule.operand), value))
                return kStepFailed;
            break;
        case kRuleValueOffset:
            value = cfa + static_cast<uintptr_t>(rule.operand);
            break;
        case kRuleRegister:
            if (rule.operand < 0 || rule.operand >= kRegisterCount || !registers.known[rule.operand])
                return kStepFailed;
            value = registers.value[rule.operand];
            break;
        case kRuleExpression:
        case kRuleValueExpression:
            if (!EvaluateFrameExpression(rule.expression, moduleEnd, registers, true, cfa, value))
                return kStepFailed;
            if (rule.kind == kRuleExpression && !ReadStackWord(value, value))
                return kStepFailed;
            break;
        }
        next.value[reg] = value;
        next.known[reg] = true;
    }
    // The frame's address is the caller's stack pointer, unless a rule restored that itself (a
    // signal frame's does).
    if (rules.registers[kStackPointerRegister].kind == kRuleSameValue)
    {
        next.value[kStackPointerRegister] = cfa;
        next.known[kStackPointerRegister] = true;
    }
    if (rules.registers[kReturnAddressRegister].kind == kRuleSameValue)
        return kStepFailed;
    registers = next;
    return kStepDone;
}

// A frame the tables do not cover (compiled managed code among them) is stepped as a frame that
// keeps its caller's frame pointer beside the return address.
bool StepWithFramePointer(UnwindRegisters& registers)
{
    if (!registers.known[kFramePointerRegister] || !registers.known[kStackPointerRegister])
        return false;
    const uintptr_t frame = registers.value[kFramePointerRegister];
    if (frame < registers.value[kStackPointerRegister] || (frame & 7) != 0)
        return false;
    uintptr_t savedFrame = 0;
    uintptr_t returnAddress = 0;
    if (!ReadStackWord(frame, savedFrame) || !ReadStackWord(frame + 8, returnAddress))
        return false;
    registers.value[kFramePointerRegister] = savedFrame;
    registers.value[kStackPointerRegister] = frame + 16;
    registers.value[kReturnAddressRegister] = returnAddress;
    return true;
}

// One step from the frame at registers' address; `signalFrame` tells whether the frame just left
// was a signal frame, whose caller was interrupted rather than calling.
StepResult StepCrashFrame(const CrashModuleTable* table, uintptr_t lookup, UnwindRegisters& registers, bool& signalFrame)
{
    signalFrame = false;
    const CrashModule* module = table != nullptr ? FindCrashModule(*table, lookup) : nullptr;
    FrameDescription description;
    if (module != nullptr && FindFrameDescription(*module, lookup, description))
    {
        FrameRules initial = {};
        initial.cfaRegister = kStackPointerRegister;
        if (RunFrameProgram(description.common.instructions, description.common.end, description.common,
                            description.pcBegin, description.pcBegin, nullptr, initial))
        {
            FrameRules rules = initial;
            if (RunFrameProgram(description.instructions, description.end, description.common, description.pcBegin,
                                lookup, &initial, rules))
            {
                if (description.common.returnRegister != kReturnAddressRegister)
                    return kStepFailed;
                signalFrame = description.common.signalFrame;
                return StepWithRules(rules, module->end, registers);
            }
        }
        return kStepFailed;
    }
    return StepWithFramePointer(registers) ? kStepDone : kStepFailed;
}

UnwindRegisters RegistersOfContext(const ucontext_t& context)
{
    static constexpr int kContextRegisters[kRegisterCount] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI,
                                                              REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                                              REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    UnwindRegisters registers;
    for (int reg = 0; reg < kRegisterCount; ++reg)
    {
        registers.value[reg] = static_cast<uintptr_t>(context.uc_mcontext.gregs[kContextRegisters[reg]]);
        registers.known[reg] = true;
    }
    return registers;
}

// ---------------------------------------------------------------------------------------------
// Names from the module's file

constexpr uint64_t kSymbolsPerRead = 2048;
constexpr unsigned kMaxSections = 4096;
// One report at a time reads symbols (a second crashing thread waits), so the chunk is static.
constinit ElfW(Sym) g_SymbolChunk[kSymbolsPerRead] = {};

bool ReadAllAt(int descriptor, void* buffer, size_t size, uint64_t offset)
{
    char* at = static_cast<char*>(buffer);
    while (size > 0)
    {
        const ssize_t got = pread(descriptor, at, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool ReadSection(int descriptor, const ElfW(Ehdr)& header, unsigned index, ElfW(Shdr)& section)
{
    return index < header.e_shnum &&
           ReadAllAt(descriptor, &section, sizeof(section), header.e_shoff + static_cast<uint64_t>(index) * sizeof(section));
}

// The function symbol of the file (its full table, else its dynamic one) that holds the virtual
// address, its name into `name`.
bool NameFromSymbolTable(int descriptor, uintptr_t virtualAddress, char* name, size_t capacity)
{
    ElfW(Ehdr) header;
    if (!ReadAllAt(descriptor, &header, sizeof(header), 0) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 ||
        header.e_shnum > kMaxSections)
        return false;
    ElfW(Shdr) symbols = {};
    bool found = false;
    for (unsigned i = 0; i < header.e_shnum; ++i)
    {
        ElfW(Shdr) section;
        if (!ReadSection(descriptor, header, i, section))
            return false;
        if (section.sh_type == SHT_SYMTAB || (section.sh_type == SHT_DYNSYM && !found))
        {
            symbols = section;
            found = true;
        }
    }
    ElfW(Shdr) strings;
    if (!found || symbols.sh_entsize != sizeof(ElfW(Sym)) || !ReadSection(descriptor, header, symbols.sh_link, strings))
        return false;
    const uint64_t symbolCount = symbols.sh_size / sizeof(ElfW(Sym));
    bool named = false;
    ElfW(Sym) best = {};
    for (uint64_t first = 0; first < symbolCount; first += kSymbolsPerRead)
    {
        const uint64_t count = symbolCount - first < kSymbolsPerRead ? symbolCount - first : kSymbolsPerRead;
        if (!ReadAllAt(descriptor, g_SymbolChunk, count * sizeof(ElfW(Sym)), symbols.sh_offset + first * sizeof(ElfW(Sym))))
            return false;
        for (uint64_t i = 0; i < count; ++i)
        {
            const ElfW(Sym)& symbol = g_SymbolChunk[i];
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0)
                continue;
            if (virtualAddress < symbol.st_value || virtualAddress - symbol.st_value >= symbol.st_size)
                continue;
            // The innermost of nested symbols; of aliases at one address, the first listed.
            if (!named || symbol.st_value > best.st_value)
            {
                best = symbol;
                named = true;
            }
        }
    }
    if (!named || best.st_name >= strings.sh_size || capacity == 0)
        return false;
    uint64_t length = strings.sh_size - best.st_name;
    if (length > capacity - 1)
        length = capacity - 1;
    if (!ReadAllAt(descriptor, name, static_cast<size_t>(length), strings.sh_offset + best.st_name))
        return false;
    name[length] = '\0';
    return name[0] != '\0';
}

// ---------------------------------------------------------------------------------------------
// Text

struct TextBuilder
{
    char* text;
    size_t capacity;
    size_t length;

    void Append(const char* part)
    {
        while (*part != '\0' && length + 1 < capacity)
            text[length++] = *part++;
        text[length] = '\0';
    }
    void AppendChar(char c)
    {
        const char part[2] = {c, '\0'};
        Append(part);
    }
    void AppendDecimal(unsigned long value)
    {
        char digits[24];
        size_t count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            AppendChar(digits[--count]);
    }
    void AppendHex(unsigned long value, size_t minimumDigits)
    {
        char digits[24];
        size_t count = 0;
        do
        {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        for (size_t digit = count; digit < minimumDigits; ++digit)
            AppendChar('0');
        while (count > 0)
            AppendChar(digits[--count]);
    }
};

constinit uintptr_t g_CrashFrames[kCrashReportMaxFrames] = {};
constinit char g_CrashFrameText[kCrashFrameTextBytes] = {};
constinit char g_CrashFrameLine[kCrashFrameTextBytes + 64] = {};
constinit char g_CrashSymbolName[kCrashFrameTextBytes] = {};
constinit char g_DemangledFrameText[kCrashFrameTextBytes] = {};

// ---------------------------------------------------------------------------------------------
// Demangling

// The demangler takes no memory of the heap but keeps its work on the stack, in arrays sized by the
// name: measured on names of templates and of function pointers nested 10 to 50 deep, at most
// about 300 bytes for each character of the name above 4 KiB, taken here with room to spare.
constexpr size_t kDemanglerBaseBytes = 8192;
constexpr size_t kDemanglerBytesPerCharacter = 384;
// The room taken as left on the stack of a thread that is on none whose bounds are known.
constexpr size_t kUnknownStackRoomBytes = 16384;

__attribute__((noinline)) size_t StackRoomLeft()
{
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    stack_t signalStack;
    if (sigaltstack(nullptr, &signalStack) == 0 && (signalStack.ss_flags & SS_ONSTACK) != 0)
    {
        const uintptr_t lowest = reinterpret_cast<uintptr_t>(signalStack.ss_sp);
        return here > lowest && here - lowest <= signalStack.ss_size ? here - lowest : 0;
    }
    const uintptr_t lowest = ThreadStackLowestAddress();
    if (lowest != 0)
        return here > lowest ? here - lowest : 0;
    return kUnknownStackRoomBytes;
}

void AppendDemangledText(const char* part, size_t length, void* data)
{
    TextBuilder& builder = *static_cast<TextBuilder*>(data);
    for (size_t i = 0; i < length && builder.length + 1 < builder.capacity; ++i)
        builder.text[builder.length++] = part[i];
    builder.text[builder.length] = '\0';
}

// The demangled form of a C++ name, when the stack has room for the work; else, or for any other
// name or one the demangler refuses, the name as it stands.
const char* DemangledFrameName(const char* name)
{
    if (name[0] != '_' || name[1] != 'Z')
        return name;
    const size_t length = strlen(name);
    if (StackRoomLeft() < kDemanglerBaseBytes + kDemanglerBytesPerCharacter * length)
        return name;
    TextBuilder demangled = {g_DemangledFrameText, sizeof(g_DemangledFrameText), 0};
    g_DemangledFrameText[0] = '\0';
    if (cplus_demangle_v3_callback(name, DMGL_PARAMS | DMGL_ANSI, &AppendDemangledText, &demangled) == 0 ||
        demangled.length == 0)
        return name;
    return g_DemangledFrameText;
}
} // namespace

void RefreshCrashReportModules()
{
    if (g_CrashModulesFrozen.load() || g_CrashModulesRefreshing.test_and_set(std::memory_order_acquire))
        return;
    if (g_StackProbePipe[0] < 0)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            g_StackProbePipe[0] = ends[0];
            g_StackProbePipe[1] = ends[1];
        }
    }
    const int published = g_PublishedCrashModules.load(std::memory_order_acquire);
    const int spare = published == 0 ? 1 : 0;
    CrashModuleTable& table = g_CrashModuleTables[spare];
    table.count = 0;
    table.pathBytesUsed = 0;
    ModuleCapture capture = {&table, false, false};
    dl_iterate_phdr(&CaptureCrashModule, &capture);
    // A report that began meanwhile reads the published table; this one stays unpublished.
    if (!capture.unchanged && !g_CrashModulesFrozen.load())
        g_PublishedCrashModules.store(spare, std::memory_order_release);
    g_CrashModulesRefreshing.clear(std::memory_order_release);
}

void FreezeCrashReportModules()
{
    g_CrashModulesFrozen.store(true);
}

int CollectCrashStackFrames(const ucontext_t& context, uintptr_t* addresses, int maxFrames)
{
    const CrashModuleTable* table = PublishedCrashModules();
    UnwindRegisters registers = RegistersOfContext(context);
    // The first frame's address is the instruction that was running; the others are return
    // addresses, which lie after their call.
    bool returnAddress = false;
    int count = 0;
    while (count < maxFrames)
    {
        const uintptr_t pc = registers.value[kReturnAddressRegister];
        if (pc == 0 || !registers.known[kReturnAddressRegister])
            break;
        addresses[count++] = pc;
        const uintptr_t stackBefore = registers.value[kStackPointerRegister];
        bool signalFrame = false;
        if (StepCrashFrame(table, returnAddress ? pc - 1 : pc, registers, signalFrame) != kStepDone)
            break;
        // A step that does not move up the stack would walk for ever.
        if (!registers.known[kStackPointerRegister] || registers.value[kStackPointerRegister] <= stackBefore)
            break;
        returnAddress = !signalFrame;
    }
    return count;
}

const char* DescribeCrashFrameAddress(uintptr_t address, bool returnAddress, char* text, size_t capacity)
{
    if (capacity == 0)
        return text;
    TextBuilder builder = {text, capacity, 0};
    text[0] = '\0';
    const uintptr_t lookup = returnAddress ? address - 1 : address;
    const CrashModuleTable* table = PublishedCrashModules();
    const CrashModule* module = table != nullptr ? FindCrashModule(*table, lookup) : nullptr;
    const char* path = module != nullptr ? CrashModulePath(*table, *module) : nullptr;
    if (path == nullptr)
    {
        builder.Append(kUnknownCrashFrame);
        return text;
    }
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        // Read whole, so that a name cut to the room is cut after demangling.
        const bool named = NameFromSymbolTable(descriptor, lookup - module->bias, g_CrashSymbolName, sizeof(g_CrashSymbolName));
        close(descriptor);
        if (named)
        {
            builder.Append(DemangledFrameName(g_CrashSymbolName));
            return text;
        }
    }
    builder.length = 0;
    builder.Append(path);
    builder.Append("+0x");
    builder.AppendHex(address - module->bias, 1);
    return text;
}

void WriteCrashStackFrames(int descriptor, const ucontext_t& context)
{
    const int count = CollectCrashStackFrames(context, g_CrashFrames, kCrashReportMaxFrames);
    for (int frame = 0; frame < count; ++frame)
    {
        DescribeCrashFrameAddress(g_CrashFrames[frame], frame > 0, g_CrashFrameText, sizeof(g_CrashFrameText));
        // "#%-3d%#016lx in %s\n": the number left-aligned in three places, the address as printf's
        // alternate form gives it, "0x" and at least fourteen digits.
        TextBuilder line = {g_CrashFrameLine, sizeof(g_CrashFrameLine), 0};
        line.AppendChar('#');
        line.AppendDecimal(static_cast<unsigned long>(frame));
        while (line.length < 4)
            line.AppendChar(' ');
        line.Append("0x");
        line.AppendHex(g_CrashFrames[frame], 14);
        line.Append(" in ");
        line.Append(g_CrashFrameText);
        line.AppendChar('\n');
        WriteCrashReportText(descriptor, line.text, line.length);
    }
}

void WriteCrashReportText(int descriptor, const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(descriptor, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}
