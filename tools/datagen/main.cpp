// pelora_datagen: writes the whole default data set of the game into one folder.
//
//   pelora_datagen <output folder> <bold font file> <regular font file> [--preview <folder>]
//
// Every file comes from code and seeded noise, so two runs give the same bytes. The build runs it
// into the build tree; scripts/run.sh copies the result into the game's writable run folder.

#include <cstdio>  // Required for: fprintf
#include <cstring> // Required for: strcmp

#include "tools/datagen/DataSet.h"

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s <output folder> <bold font> <regular font> [--preview <folder>]\n",
                     argv[0]);
        return 2;
    }
    std::string preview;
    for (int i = 4; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--preview") == 0)
            preview = argv[i + 1];

    datagen::Output out(argv[1], preview);
    datagen::Settings settings{argv[2], argv[3]};
    datagen::WriteImages(out, settings);
    datagen::WriteAudio(out);
    datagen::WriteMeshes(out);
    datagen::WriteWorld(out);
    datagen::WriteDocuments(out, settings);
    datagen::WriteTextureLibrary(out); // last: it takes in the pictures written above
    return out.Failed() ? 1 : 0;
}
