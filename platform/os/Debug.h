#pragma once
// The debugger output channel. Linux has no debugger output, so the text goes to stderr, and only
// when the environment variable PELORA_DEBUG is set: a normal run stays quiet.

namespace os
{

// Writes `text` unchanged (no newline added) to stderr when PELORA_DEBUG is set; else nothing.
void OutputDebugString(const char* text);

} // namespace os
