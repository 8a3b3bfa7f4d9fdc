// The engine's global objects, all in this one translation unit so that they are constructed in
// a fixed order and destroyed in the reverse order after the entry function returns:
//
//   input manager, audio manager, the game's level, the unbound key record   (input/, audio/, game/)
//   material manager
//   engine log                                                                (foundation/)
//   3D-object manager
//   light set, environment manager, adapter list, timer, GUI manager, camera, mesh manager
//   GUI render list, explosion list
//   terrain constants, shadow list, further terrain constants                 (terrain: CVTerrainManager.cpp)
//   audio log, input log                                                      (foundation/)
//
// The logs live in foundation/ and the input and audio managers in their own libraries, which the
// engine cannot reach. None of them depends on an engine global when it is built or destroyed,
// and a CVLog is constant-initialised (a null record), so it is usable before any constructor
// here runs and its destructor closes nothing.

#include "engine/core/CVApplication.h"
#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVLightManager.h"
#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/core/SAdapterInfo.h"
#include "engine/core/SSetupData.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVExplosion.h"

// Plain values: constant-initialised before any object below is constructed.
CVApplication* g_pApplication = nullptr;
CVEngineManager* g_pEngineManager = nullptr;
SEngineError g_EngineError = {};
SPresentParams g_PresentParams = {};
int g_bUpdateWorld = 0;
int g_bTextInput = 0;
char g_TextInput[kTextInputSize] = {};
int g_nTextInput = 0;

gfx::Driver* g_pD3D = nullptr;
gfx::Device* g_pD3DDevice = nullptr;
wnd::HWND g_hWnd = nullptr;
HINSTANCE g_hInstance = nullptr;
int g_ZBufferType = static_cast<int>(gfx::ZBuffer::True);
int g_bDeviceLost = 0;
int g_nTimeFreeze = -1;
SAdapterInfo* g_pCurrentAdapter = nullptr;
SSetupData g_SetupData = {0, {0, 0, 0, 0}, 1};

// Objects, in construction order.
CVMaterialManager g_MaterialManager;
CV3DObjectManager g_3DObjectManager;
CVLightManager g_LightManager;
CVEnvironmentManager g_EnvironmentManager;
SAdapterList g_Adapters;
CVTimer g_Timer; // the first measured interval starts here
CVGuiManager g_GuiManager;
CVCamera g_Camera;
CVCamera* g_pCamera = &g_Camera;
CVMeshManager g_MeshManager;
TDynArray<CVGuiObject*> CVGuiObject::s_RenderList;
TDynArray<CVExplosion*> g_EffectList;
TDynArray<CVShadow*> g_ShadowList;
