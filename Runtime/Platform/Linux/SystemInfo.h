#pragma once
// Facts about the machine the player runs on: operating system text, processor model, frequency
// and count, memory size, device model and name, a stable device identifier and the kernel release.
// Script properties ask on the main thread; the job system, graphics set-up and online services
// ask too. The values that cannot change while the player runs (identifier, host name, kernel
// release) are computed on first use and kept for the process; everything else is asked anew.

#include <cstddef>
#include <string>

struct utsname;

// The number of online processors; 1 when the system reports 0 or less.
int GetProcessorCount();

// The physical memory in MB (truncated); results below 64 give 64.
int GetPhysicalMemoryMB();
// The same from the page counts the system reports.
int PhysicalMemoryMBFromPages(long pages, long pageSize);
// Physical minus available memory in MB; 0 when the system reports no available pages, the
// physical memory when it reports as many available pages as there are.
int GetUsedMemoryMB();

// "<kernel> <major>.<minor> <distribution> <64bit|32bit>", for example "Linux 4.15 Ubuntu 18.04
// 64bit"; a release without a minor part gets "000" for it, an unknown distribution is "unknown".
// Empty when the kernel cannot be asked.
std::string GetOperatingSystemText();
// The first "model name" of the processor description; empty when there is none.
std::string GetProcessorTypeText();
// The first "cpu MHz" of the processor description as a whole number; 0 when there is none.
int GetProcessorFrequencyMHz();
// "PC".
const char* GetDeviceModel();
// "Linux".
const char* GetOperatingSystemName();
// The host name; empty (and an error logged) when the system cannot tell, asked again next time.
const char* GetHostName();
// The machine id of the system's machine-id files, else the hardware-address digest.
const char* GetMachineId();
// 32 lower-case hexadecimal digits: MD5 over the hardware-address records of the network
// interfaces that are more than a bare loopback, in the order the system lists them. Empty (an
// error logged, nothing kept) when the interfaces cannot be listed.
const char* GetHardwareAddressDigest();
// The kernel release ("4.15.0-20"); null when the kernel cannot be asked.
const char* GetKernelRelease();
// major * 100 + minor of the kernel release ("4.15.0" gives 415); -1 when the kernel cannot be asked.
int GetKernelVersionNumber();
// The first line of "/sys/class/net/eth0/address"; empty when it cannot be read.
std::string GetEth0AddressText();
// The size of the running executable in bytes; 0 when it cannot be asked.
int GetExecutableFileSize();

// Where the facts come from. The player uses the system's; tests install fakes, so that missing or
// short sources can be shown on a machine that has them all.
struct SystemInfoSources
{
    int (*uname)(struct utsname* name);
    long (*sysconf)(int name);
    // The whole file; false when it cannot be read.
    bool (*readFile)(const char* path, std::string& contents);
    int (*gethostname)(char* name, size_t length);
    int (*socket)(int domain, int type, int protocol);
    int (*ioctl)(int descriptor, unsigned long request, void* argument);
    int (*close)(int descriptor);
    // The program that names the distribution; it is run with "--id" and "--release".
    const char* distributionProgram;
};

// The system's sources.
const SystemInfoSources& GetSystemInfoSystemSources();
// Installs the sources (null: the system's) and forgets every kept value. Main thread, while
// nothing else asks.
void SetSystemInfoSources(const SystemInfoSources* sources);
