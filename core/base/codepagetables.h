// The Windows 8-bit code pages the host can use: what each byte reads as and the case
// tables (tools/mkcodepagetables.py makes codepagetables.cpp). Immutable; any thread.
#pragma once

namespace vel {

struct CodePageTable {
  int number;                // 1252, 1251, 874...
  char32_t high[128];        // the characters of the bytes 0x80..0xFF (0..0x7F are ASCII)
  unsigned char upper[256];  // the byte of each byte's upper case partner (itself when none)
  unsigned char lower[256];
};

// The table of a code page; null for one that is not among them.
const CodePageTable* FindCodePageTable(int number);

}  // namespace vel
