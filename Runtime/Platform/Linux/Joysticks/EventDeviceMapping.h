#pragma once
// Pads that have a game-controller mapping are read through their event device instead of the
// joystick interface. The input layer gathers the mapping lines (its own list and the
// environment's), matches a device by its GUID text (GetEventDeviceGuid),
// splits the line at ',' and hands the fields here: field 0 the GUID, field 1 the name, then
// entries "<output>:<input>" with inputs 'b'<button>, 'a'<axis> or 'h'<hat>.<mask>. The device's
// events are translated into the standard pad layout of the record: 11 buttons and 8 axes, the
// d-pad as axes 6 (left -1, right +1) and 7 (up -1, down +1).
//
// Main thread only (input start-up and the input pump).

#include "Runtime/Platform/Linux/Joysticks/JoystickDevice.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// 32 lower-case hex digits: bus type, vendor, product and version, each low byte first and
// followed by four zero digits.
std::string FormatJoystickGuid(uint16_t busType, uint16_t vendor, uint16_t product, uint16_t version);
// The GUID text of an event device file; empty when it cannot be opened or asked, or when vendor,
// product or version is 0.
std::string GetEventDeviceGuid(const char* path);

// Opens the event device and fills the record from the mapping fields; true when the device is
// open and at least one mapping entry was accepted. Without an accepted entry the answer is false
// and the descriptor stays open in the record.
bool OpenEventDeviceWithMapping(const char* path, const std::vector<std::string>& fields, JoystickDevice& device);
// The same for a whole mapping line, split at ',' first.
bool OpenEventDeviceWithMappingText(const char* path, const char* mappingLine, JoystickDevice& device);
// Reads every pending event of an event device into the record's standard layout.
void ReadEventDeviceEvents(JoystickDevice& device);

// The steps, in the order OpenEventDeviceWithMapping runs them.
// Numbers the device's buttons: codes 288 and up first, then 256 ... 287, at most 20.
void AssignEventButtons(JoystickDevice& device);
// Numbers the device's absolute axes 0 ... 39 that have a range, hats left out, at most 28.
void AssignEventAxes(JoystickDevice& device);
// Replaces the device's mapping records with the accepted entries of the fields (from field 2 on);
// true when there is at least one.
bool ParseControllerMapping(JoystickDevice& device, const std::vector<std::string>& fields);
// Maps an input of the device through its record: kind, index and value become the output's.
// False when no record names the input or its calibration fails.
bool MapControllerInput(JoystickDevice& device, int& kind, int& index, float& value);

// The standard layout's outputs by name: the template record of each.
typedef std::map<std::string, ControllerMappingRecord> ControllerOutputTable;
// Fills the table once (later calls do nothing) and answers it; it lives until exit.
const ControllerOutputTable& BuildControllerOutputTable();
