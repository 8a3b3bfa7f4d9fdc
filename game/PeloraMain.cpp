// The program's entry: the game application on the stack, the engine run with it.

#include "engine/core/CVApplication.h"   // Required for: g_pEngineManager
#include "engine/core/CVEngineManager.h" // Required for: CVEngineManager::Run
#include "game/CPLGame.h"                // Required for: CPLGame

int main()
{
    static int instance = 0; // stands for the program instance: only tested for null
    int result = 0;
    {
        CPLGame game;
        result = g_pEngineManager->Run(&instance);
    }
    return result;
}
