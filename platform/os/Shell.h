#pragma once
// Opening a document with the desktop's default program, as the setup dialog opens the manual.

namespace os
{

// Verb "open" (or null, which means the same): starts `xdg-open` with the file's absolute path as
// its only argument (no shell involved) and returns at once without waiting for it. The path is
// Windows-style and resolved like every other path (File.h). Results like the original: above 32
// on success; 2 when the file does not exist; 31 for another verb or when xdg-open cannot be
// started; 0 for a null file.
int ShellExecute(const char* verb, const char* file);

} // namespace os
