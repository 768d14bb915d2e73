#pragma once
// Facts about the machine the player runs on.

// The number of online processors; 1 when the system reports 0 or less.
int GetProcessorCount();

// The physical memory in MB (truncated); results below 64 give 64.
int GetPhysicalMemoryMB();
// The same from the page counts the system reports.
int PhysicalMemoryMBFromPages(long pages, long pageSize);
