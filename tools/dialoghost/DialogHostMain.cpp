// pelora3d-dialog: shows one dialog for the program that started it, over the socket it was
// given as descriptor 3. Not meant to be started by hand.

#include <cstdio>  // Required for: std::fprintf
#include <cstring> // Required for: std::strcmp

#include "platform/dialog/detail/DialogProcess.h" // Required for: RunDialogProcess()

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--socket=3") != 0)
    {
        std::fprintf(stderr, "%s: zeigt die Dialoge des Spiels Pelora 3D, das es startet\n",
                     argc > 0 ? argv[0] : "pelora3d-dialog");
        return 2;
    }
    return dlg::detail::RunDialogProcess(3);
}
