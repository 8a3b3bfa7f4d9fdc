#pragma once
// Names of files, entries, textures and fonts are matched ignoring the case of ASCII letters,
// whatever locale the toolkit has set (strcasecmp would follow it).

namespace foundation
{

inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// False when either name is null.
inline bool SameNameIgnoringCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
    return *a == *b;
}

} // namespace foundation
