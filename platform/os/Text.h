#pragma once
// Text in the system's code page, Windows-1252, and its conversion to and from the UTF-8 that
// SDL, the toolkit and the Linux file system speak.

#include <string>      // Required for: std::string
#include <string_view> // Required for: std::string_view

namespace os
{

// Letters of Windows-1252 (ASCII letters, ƒ Š Œ Ž š œ ž Ÿ ª µ º and 0xC0-0xFF except × and ÷) and
// the digits 0-9.
bool IsCharAlphaNumeric(char c);

// Every byte maps to one character; the five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the control characters of the same number, so every byte string
// survives the round trip.
std::string Utf8FromCp1252(std::string_view text);

// Characters outside the code page and malformed UTF-8 sequences are dropped.
std::string Cp1252FromUtf8(std::string_view text);

// One character: its Windows-1252 byte, or -1 when the code page has none.
int Cp1252FromCodePoint(char32_t codePoint);

} // namespace os
