#pragma once
// Small services of the Linux platform layer: MD5 and SHA-1 digests of byte ranges (through the
// TLS library's one-shot digests), the SHA-1 digest as text, and a reader for text made of
// "key: value" lines such as /proc/cpuinfo and the output of lsb_release. Any thread.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

// MD5 of the range into 16 bytes; always true.
bool ComputeMD5(const void* bytes, size_t length, uint8_t digest[16]);
// SHA-1 of the range into 20 bytes; always true.
bool ComputeSHA1(const void* bytes, size_t length, uint8_t digest[20]);
// The SHA-1 digest as 40 lower-case hexadecimal digits, two per byte in digest order.
std::string ComputeSHA1Hex(const void* bytes, size_t length);

// Appends one (key, value) pair per line that has a ':' with something after it, both trimmed of
// blanks and tabs; the key ends at the first ':'. Pairs keep the lines' order, duplicates stay.
void ReadKeyValueLines(std::istream& input, std::vector<std::pair<std::string, std::string>>& pairs);
