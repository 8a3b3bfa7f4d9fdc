#pragma once
// Files: the game names its files Windows-style ("data\\level.vlv", "bilder\\Sky.bmp") and relies
// on a file system that ignores letter case. This module maps such paths onto the Linux tree and
// gives the one safe way to replace a stored file (temporary file in the same folder, renamed over
// the old one only when every byte reached the disk).

#include <cstddef> // Required for: size_t
#include <cstdio>  // Required for: FILE
#include <string>  // Required for: std::string

namespace os
{

// Maps '\\' to '/' and, component by component, replaces a name that does not exist as written by
// an existing one that equals it ignoring ASCII letter case (several candidates: the smallest in
// byte order, so the choice is stable). Components from the first one that matches nothing on are
// kept as written, so the result also names files that are still to be created. Null gives "".
std::string ResolvePath(const char* path);

// fopen() of the resolved path. Reading finds the file whatever its case; writing into a new file
// uses the existing folders and creates the last component as given. Null on failure (errno set).
FILE* OpenFile(const char* path, const char* mode);

// True for a path that a data file may name: not empty, relative (no leading '/' or '\\', no drive:
// no ':' as the second character) and without a ".." component, with either separator. The one
// rule for every name that a data file gives for another file.
bool IsSafeDataPath(const char* path);

// Writes `size` bytes as the whole new content of `path`. On any failure (the folder is missing, a
// write, flush, sync or close fails, the rename fails) the old file is untouched, no temporary file
// is left behind, and the result is false.
bool WriteFileAtomic(const char* path, const void* data, size_t size);

// The streaming form of WriteFileAtomic for writers that produce their content piece by piece.
// Nothing reaches `path` before Commit() succeeds; a writer destroyed without Commit() discards.
class AtomicFileWriter
{
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file next to the resolved target; false when it cannot. A target that
    // is a symbolic link is followed: the file it points to is replaced and the link stays. First
    // removes the temporary files of this target whose writers died before they could commit.
    bool Open(const char* path);
    // Appends bytes; false when the writer is not open or any write so far failed.
    bool Write(const void* data, size_t size);
    // Flushes, syncs and closes the temporary file and renames it over the target. False when
    // anything failed, now or in an earlier Write(); the target is then untouched.
    bool Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Discard();

    bool IsOpen() const { return m_pFile != nullptr; }

private:
    FILE* m_pFile = nullptr;
    std::string m_TempPath;
    std::string m_TargetPath;
    bool m_bFailed = false;
};

} // namespace os
