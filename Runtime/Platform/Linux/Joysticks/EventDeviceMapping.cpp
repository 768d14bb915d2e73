#include "Runtime/Platform/Linux/Joysticks/EventDeviceMapping.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StringSplitting.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <new>

namespace
{
// The console texts of the event devices.
const char kCouldNotParse[] = "Couldn't parse mapping '%s': skipping\n";
const char kUnknownMapping[] = "Unknown mapping for '%s': skipping\n";
const char kUnknownInputType[] = "Unknown input type '%c': skipping\n";
const char kBadHatIndex[] = "Error parsing hat index '%s': skipping\n";
const char kBadIndex[] = "Error parsing index '%s': skipping\n";
const char kMappingMade[] = "%s: Mapping %c%d.%d to %c%d\n";
const char kRawAxisMapped[] = "Mapping raw axis %d to %d\n";
const char kUnmappedInput[] = "Got value %.2f on unmapped axis %d\n";
const char kReadFailed[] = "%s: read: %s\n";

enum
{
    kNameBytes = 256,
    kEventsPerRead = 64,
    kMaxReadsPerDrain = 1024,
    kStandardAxisCount = 8,
    kStandardButtonCount = 11,
    // Key codes 0 ... 767.
    kKeyBitBytes = 96,
    kAbsoluteBitBytes = 8,
    kFirstPadButtonCode = 288,
    kFirstButtonCode = 256,
    kLastKeyCode = 766,
    kLastAssignedAxisCode = 39,
    kFirstHatCode = 16,
    kLastHatCode = 23,
    // The kernel's absolute axes; the axis query of a larger code would be another request.
    kMaxAbsoluteCode = 63,
    kMaxHatNumber = 3,
    kMaxKeyInputNumber = 20,
    kMaxAxisInputNumber = 28,
};

struct OutputTemplate
{
    const char* name;
    char kind;
    int index;
    float scale;
};

const OutputTemplate kStandardOutputs[] = {
    {"a", 'b', 0, 1},
    {"b", 'b', 1, 1},
    {"x", 'b', 2, 1},
    {"y", 'b', 3, 1},
    {"leftshoulder", 'b', 4, 1},
    {"rightshoulder", 'b', 5, 1},
    {"back", 'b', 6, 1},
    {"start", 'b', 7, 1},
    {"guide", 'b', 8, 1},
    {"leftstick", 'b', 9, 1},
    {"rightstick", 'b', 10, 1},
    {"leftx", 'a', 0, 1},
    {"lefty", 'a', 1, 1},
    {"lefttrigger", 'a', 2, 1},
    {"rightx", 'a', 3, 1},
    {"righty", 'a', 4, 1},
    {"righttrigger", 'a', 5, 1},
    {"dpleft", 'a', 6, -1},
    {"dpright", 'a', 6, 1},
    {"dpup", 'a', 7, -1},
    {"dpdown", 'a', 7, 1},
};

alignas(ControllerOutputTable) unsigned char g_OutputTableStorage[sizeof(ControllerOutputTable)];
ControllerOutputTable* g_OutputTable = nullptr;

void DestroyControllerOutputTable()
{
    g_OutputTable->~ControllerOutputTable();
    g_OutputTable = nullptr;
}

bool TestBit(const unsigned char* bits, int code)
{
    return (bits[code / 8] >> (code % 8)) & 1;
}

bool QueryAbsoluteAxis(const JoystickDevice& device, int code, input_absinfo& info)
{
    if (code < 0 || code > kMaxAbsoluteCode)
        return false;
    return GetInputDeviceFunctions().ioctl(device.fd, EVIOCGABS(code), &info) >= 0;
}

// The axis's current value becomes its rest position.
bool CalibrateFromAxis(const JoystickDevice& device, int code, ControllerMappingRecord& record)
{
    input_absinfo info;
    if (!QueryAbsoluteAxis(device, code, info) || info.maximum <= info.minimum)
    {
        record.calibrated = false;
        return false;
    }
    // The widest ranges a device may report, and the negation of a value at the bottom of an int,
    // do not fit an int.
    const int64_t range = int64_t(info.maximum) - info.minimum;
    const int64_t value = info.value;
    const double rest = static_cast<double>(info.minimum + range / 2);
    const double scale = 2.0 / (range + std::abs(value - rest));
    record.scale = static_cast<float>(scale);
    record.offset = static_cast<float>(-value * scale);
    record.calibrated = true;
    return true;
}

// The raw code that carries an axis number: the axis map's entry, or the number itself.
int RawAxisCode(const JoystickDevice& device, int axisNumber)
{
    for (const auto& entry : device.axisCodeMap)
        if (entry.second == axisNumber)
            return entry.first;
    return axisNumber;
}

bool ParseDecimal(const std::string& text, long& value)
{
    errno = 0;
    value = strtol(text.c_str(), nullptr, 10);
    return errno == 0;
}

void WriteHatOutput(JoystickDevice& device, const ControllerMappingRecord& record, float v, bool negative)
{
    if (record.outputKind == 'b')
    {
        if (record.outputIndex >= 0 && record.outputIndex < kMaxJoystickButtons)
            device.buttons[record.outputIndex] = negative ? (v < 0) : (v > 0);
        return;
    }
    if (record.outputIndex < 0 || record.outputIndex >= kMaxJoystickAxes)
        return;
    // The other direction's record of the same axis writes its own side; only a value on this
    // side (or near the middle) is written.
    if (negative ? v < 0.1f : v > -0.1f)
        device.axes[record.outputIndex] = v;
}

void HandleHatEvent(JoystickDevice& device, int code, int value)
{
    const int hat = (code - kFirstHatCode) / 2;
    const bool horizontal = (code % 2) == 0;
    for (ControllerMappingRecord& record : device.mappings)
    {
        if (record.inputKind != 'h' || record.inputIndex != hat)
            continue;
        if (!record.calibrated && !CalibrateFromAxis(device, code, record))
            continue;
        const float v = static_cast<float>(value) * record.scale + record.offset;
        const int negativeMask = horizontal ? 8 : 1;
        const int positiveMask = horizontal ? 2 : 4;
        if (record.hatMask == negativeMask)
            WriteHatOutput(device, record, v, true);
        else if (record.hatMask == positiveMask)
            WriteHatOutput(device, record, v, false);
    }
}

void HandleMappedInput(JoystickDevice& device, int kind, int number, float value)
{
    int index = number;
    if (!MapControllerInput(device, kind, index, value))
    {
        ConsolePrintf(kUnmappedInput, value, number);
        return;
    }
    if (kind == 'b')
    {
        if (index >= 0 && index < kMaxJoystickButtons)
            device.buttons[index] = value > 0.5f ? 1 : 0;
    }
    else if (index >= 0 && index < kMaxJoystickAxes)
        device.axes[index] = value;
}

void HandleInputEvent(JoystickDevice& device, const input_event& event)
{
    if (event.type == EV_KEY)
    {
        auto found = device.buttonCodeMap.find(event.code);
        const int number = found != device.buttonCodeMap.end() ? found->second : event.code;
        if (number > kMaxKeyInputNumber)
            return;
        HandleMappedInput(device, 'b', number, event.value != 0 ? 1.0f : 0.0f);
    }
    else if (event.type == EV_ABS)
    {
        if (event.code >= kFirstHatCode && event.code <= kLastHatCode)
        {
            HandleHatEvent(device, event.code, event.value);
            return;
        }
        auto found = device.axisCodeMap.find(event.code);
        const int number = found != device.axisCodeMap.end() ? found->second : event.code;
        if (number > kMaxAxisInputNumber)
            return;
        HandleMappedInput(device, 'a', number, static_cast<float>(event.value));
    }
}
} // namespace

std::string FormatJoystickGuid(uint16_t busType, uint16_t vendor, uint16_t product, uint16_t version)
{
    char text[33];
    snprintf(text, sizeof(text), "%02x%02x0000%02x%02x0000%02x%02x0000%02x%02x0000", busType & 0xff, busType >> 8,
             vendor & 0xff, vendor >> 8, product & 0xff, product >> 8, version & 0xff, version >> 8);
    return text;
}

std::string GetEventDeviceGuid(const char* path)
{
    const InputDeviceFunctions& functions = GetInputDeviceFunctions();
    const int descriptor = functions.open(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
        return std::string();
    input_id identity;
    memset(&identity, 0, sizeof(identity));
    const bool asked = functions.ioctl(descriptor, EVIOCGID, &identity) >= 0;
    functions.close(descriptor);
    if (!asked || identity.vendor == 0 || identity.product == 0 || identity.version == 0)
        return std::string();
    return FormatJoystickGuid(identity.bustype, identity.vendor, identity.product, identity.version);
}

bool OpenEventDeviceWithMapping(const char* path, const std::vector<std::string>& fields, JoystickDevice& device)
{
    const InputDeviceFunctions& functions = GetInputDeviceFunctions();
    device.fd = -1;
    const int descriptor = functions.open(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    char name[kNameBytes] = {};
    if (functions.ioctl(descriptor, EVIOCGNAME(kNameBytes), name) < 0)
    {
        functions.close(descriptor);
        return false;
    }
    name[kNameBytes - 1] = '\0';

    device.name = name;
    device.devicePath = path;
    device.guid = fields.empty() ? std::string() : fields[0];
    device.fd = descriptor;
    device.configured = 1;
    device.buttonCodeMap.clear();
    device.axisCodeMap.clear();
    device.axisCount = kStandardAxisCount;
    device.buttonCount = kStandardButtonCount;
    memset(device.axes, 0, sizeof(device.axes));
    memset(device.buttons, 0, sizeof(device.buttons));

    AssignEventButtons(device);
    AssignEventAxes(device);
    return ParseControllerMapping(device, fields);
}

bool OpenEventDeviceWithMappingText(const char* path, const char* mappingLine, JoystickDevice& device)
{
    std::vector<std::string> fields;
    SplitString(mappingLine != nullptr ? mappingLine : "", ',', fields);
    return OpenEventDeviceWithMapping(path, fields, device);
}

void AssignEventButtons(JoystickDevice& device)
{
    unsigned char bits[kKeyBitBytes] = {};
    if (GetInputDeviceFunctions().ioctl(device.fd, EVIOCGBIT(EV_KEY, kKeyBitBytes), bits) < 0)
        return;
    int number = 0;
    // Pad buttons first, then the joystick buttons below them.
    for (int code = kFirstPadButtonCode; code <= kLastKeyCode && number < kMaxJoystickButtons; ++code)
        if (TestBit(bits, code))
            device.buttonCodeMap[code] = number++;
    for (int code = kFirstButtonCode; code < kFirstPadButtonCode && number < kMaxJoystickButtons; ++code)
        if (TestBit(bits, code))
            device.buttonCodeMap[code] = number++;
}

void AssignEventAxes(JoystickDevice& device)
{
    unsigned char bits[kAbsoluteBitBytes] = {};
    if (GetInputDeviceFunctions().ioctl(device.fd, EVIOCGBIT(EV_ABS, kAbsoluteBitBytes), bits) < 0)
        return;
    int number = 0;
    for (int code = 0; code <= kLastAssignedAxisCode && number < kMaxJoystickAxes; ++code)
    {
        if (code >= kFirstHatCode && code <= kLastHatCode)
            continue;
        input_absinfo info;
        if (!QueryAbsoluteAxis(device, code, info) || info.maximum <= info.minimum)
            continue;
        ConsolePrintf(kRawAxisMapped, code, number);
        device.axisCodeMap[code] = number++;
    }
}

const ControllerOutputTable& BuildControllerOutputTable()
{
    if (g_OutputTable == nullptr)
    {
        g_OutputTable = new (g_OutputTableStorage) ControllerOutputTable();
        for (const OutputTemplate& output : kStandardOutputs)
            (*g_OutputTable)[output.name] = ControllerMappingRecord{0, 0, 'b', output.index, output.kind, false, output.scale, 0.0f};
        atexit(DestroyControllerOutputTable);
    }
    return *g_OutputTable;
}

bool ParseControllerMapping(JoystickDevice& device, const std::vector<std::string>& fields)
{
    const ControllerOutputTable& outputs = BuildControllerOutputTable();
    device.mappings.clear();
    for (size_t i = 2; i < fields.size(); ++i)
    {
        const std::string& field = fields[i];
        if (field.empty())
            continue;
        std::vector<std::string> parts;
        SplitString(field, ':', parts);
        if (parts.size() != 2)
        {
            ConsolePrintf(kCouldNotParse, field.c_str());
            continue;
        }
        auto output = outputs.find(parts[0]);
        if (output == outputs.end())
        {
            ConsolePrintf(kUnknownMapping, parts[0].c_str());
            continue;
        }
        ControllerMappingRecord record = output->second;
        const char kind = parts[1][0];
        const std::string rest = parts[1].substr(1);
        if (kind != 'a' && kind != 'b' && kind != 'h')
        {
            ConsolePrintf(kUnknownInputType, kind);
            continue;
        }
        record.inputKind = kind;
        record.hatMask = 0;

        if (kind == 'h')
        {
            std::vector<std::string> hatParts;
            SplitString(rest, '.', hatParts);
            if (hatParts.size() != 2)
            {
                ConsolePrintf(kBadHatIndex, rest.c_str());
                continue;
            }
            long hat = 0;
            long mask = 0;
            // A hat beyond the kernel's four would name axis codes of other kinds.
            if (!ParseDecimal(hatParts[0], hat) || hat < 0 || hat > kMaxHatNumber)
            {
                ConsolePrintf(kBadIndex, hatParts[0].c_str());
                continue;
            }
            if (!ParseDecimal(hatParts[1], mask) || mask < INT32_MIN || mask > INT32_MAX)
            {
                ConsolePrintf(kBadIndex, hatParts[1].c_str());
                continue;
            }
            record.inputIndex = static_cast<int32_t>(hat);
            record.hatMask = static_cast<int32_t>(mask);
            if (mask == 1 || mask == 4)
                CalibrateFromAxis(device, kFirstHatCode + 1 + 2 * static_cast<int>(hat), record);
            else if (mask == 2 || mask == 8)
                CalibrateFromAxis(device, kFirstHatCode + 2 * static_cast<int>(hat), record);
        }
        else
        {
            long index = 0;
            if (!ParseDecimal(rest, index) || index < INT32_MIN || index > INT32_MAX)
            {
                ConsolePrintf(kBadIndex, rest.c_str());
                continue;
            }
            record.inputIndex = static_cast<int32_t>(index);
            if (kind == 'b')
            {
                // Scale and offset stay the template's: 'dpleft:b13' drives axis 6 to -1.
                record.calibrated = true;
            }
            else
            {
                const int code = RawAxisCode(device, record.inputIndex);
                if (code < 0 || code > kMaxAbsoluteCode)
                {
                    ConsolePrintf(kBadIndex, rest.c_str());
                    continue;
                }
                CalibrateFromAxis(device, code, record);
            }
        }
        ConsolePrintf(kMappingMade, device.name.c_str(), record.inputKind, record.inputIndex, record.hatMask,
                      record.outputKind, record.outputIndex);
        device.mappings.push_back(record);
    }
    return !device.mappings.empty();
}

bool MapControllerInput(JoystickDevice& device, int& kind, int& index, float& value)
{
    for (ControllerMappingRecord& record : device.mappings)
    {
        if (record.inputIndex != index || record.inputKind != kind)
            continue;
        // A calibration that failed earlier is tried again on every input until it succeeds.
        if (!record.calibrated && !CalibrateFromAxis(device, RawAxisCode(device, record.inputIndex), record))
            return false;
        kind = record.outputKind;
        index = record.outputIndex;
        value = value * record.scale + record.offset;
        return true;
    }
    return false;
}

void ReadEventDeviceEvents(JoystickDevice& device)
{
    const InputDeviceFunctions& functions = GetInputDeviceFunctions();
    for (int reads = 0; reads < kMaxReadsPerDrain; ++reads)
    {
        if (device.fd < 0)
            return;
        input_event events[kEventsPerRead];
        const ssize_t count = functions.read(device.fd, events, sizeof(events));
        if (count == 0)
            return;
        if (count < 0)
        {
            if (errno == EAGAIN)
                return;
            ConsolePrintf(kReadFailed, device.devicePath.c_str(), strerror(errno));
            functions.close(device.fd);
            device.fd = -1;
            return;
        }
        const size_t whole = static_cast<size_t>(count) / sizeof(input_event);
        for (size_t i = 0; i < whole; ++i)
            HandleInputEvent(device, events[i]);
    }
}
