// See LevelPath.h.

#include "foundation/LevelPath.h"

#include "foundation/CVLog.h" // Required for: g_EngineLog
#include "platform/os/File.h" // Required for: os::IsSafeDataPath

int g_bReadingLevel = 0;

int RefusesLevelPath(const char* path, const char* reporter)
{
    // Outside a level read, and for a null or empty name, nothing is refused and
    // os::IsSafeDataPath is not asked.
    if (!g_bReadingLevel || !path || path[0] == '\0' || os::IsSafeDataPath(path))
        return 0;
    g_EngineLog.Printf(
        "FEHLER in %s: Pfad \"%s\" aus den Leveldaten führt aus dem Spielordner hinaus und wird "
        "nicht geladen",
        reporter, path);
    // On 1 the caller does not open the file.
    return 1;
}
