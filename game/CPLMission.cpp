// CPLMission: the mission's state machine, its stopwatch, display, message panel and arrow.

#include "game/CPLMission.h"

#include "audio/CVAudioManager.h"           // Required for: g_AudioManager
#include "audio/CVAudioObject.h"            // Required for: CVAudioObject
#include "engine/core/CVTimer.h"            // Required for: g_Timer, CVStopTimer
#include "engine/gui/CVGuiManager.h"        // Required for: g_GuiManager
#include "engine/gui/CVGuiObject.h"         // Required for: CVGuiObject
#include "engine/gui/CVGuiPage.h"           // Required for: CVGuiPage
#include "engine/scene/CV3DObject.h"        // Required for: CV3DObject
#include "engine/scene/CV3DObjectManager.h" // Required for: g_3DObjectManager
#include "engine/scene/CVMaterial.h"        // Required for: CVMaterial
#include "game/CPLHighscoreEntry.h"         // Required for: CPLHighscoreEntry
#include "game/CPLPlane.h"                  // Required for: CPLPlane::IsEffectRunning
#include "game/PLGlobals.h"                 // Required for: g_pBackMusic, g_pWinJingle
#include "game/SVehicleKeys.h"              // Required for: SVehicleKeys
#include "input/CVInputManager.h"           // Required for: g_InputManager
#include "platform/input/Keys.h"            // Required for: dinput::Key

#include <cmath>   // Required for: std::acos, std::fabs, std::isfinite
#include <cstdio>  // Required for: std::snprintf
#include <cstring> // Required for: std::strlen, std::memcpy

const char CPLMission::kIntroText[] =
    "Durchfliege 7 Ringe und lande\nwieder auf der Landebahn\n\n\ndruecke Enter";
const char CPLMission::kFailedText[] = "Gescheitert!\n\n\ndruecke Enter";
const char CPLMission::kFulfilledText[] = "Erfuellt!\n\n\ndruecke Enter";
// Shared by every mission: FormatHud writes the display's text here each frame before it is handed
// to hudText.
char CPLMission::s_HudText[CPLMission::kHudTextSize] = {};

namespace
{
const math::ColorF kYellow(2.0f, 1.6f, 0, 1.0f);
const math::ColorF kPanel(1.5f, 0, 0, 1.0f);
const math::ColorF kMarker(2.5f, 2.5f, 2.5f, 1.0f);
const math::ColorF kFailedColour(3.0f, 0, 0, 1.0f);
const math::ColorF kFulfilledColour(0, 3.0f, 0, 1.0f);
const SUVRect kWhole{0, 0, 1, 1};

// Objects whose font or material did not come are left alone.
gfx::Material* D3DMaterial(CVGuiObject* object)
{
    return object && object->material ? object->material->d3dMaterial : nullptr;
}

void SetAmbient(CVGuiObject* object, const math::ColorF& colour)
{
    if (gfx::Material* material = D3DMaterial(object))
        material->Ambient = colour;
}

// Everything but the ambient colour stays zero.
gfx::Material AmbientMaterial(const math::ColorF& colour)
{
    gfx::Material material{};
    material.Ambient = colour;
    return material;
}

// Every mission text uses kFont; maxChars caps how many characters the object can show (120 for
// the display, 70 for the panel texts).
CVGuiObject* AddText(float x, float y, float z, float scaleX, float scaleY, int maxChars)
{
    return g_GuiManager.AddText(x, y, z, scaleX, scaleY, maxChars, CPLMission::kFont, 1, 1);
}
} // namespace

CPLMission::CPLMission() = default;

// Release leaves the result entry alone, so it is freed only here. After a Release, name is
// already null and its delete[] does nothing.
CPLMission::~CPLMission()
{
    delete[] name;
    delete result;
}

void CPLMission::Init(CPLVehicle* newPlayer, const char* newName)
{
    // The order matters: the display objects are made after "GameInfo" is added and the panel
    // objects after "LevelInfo", which is where the header places them.
    SetName(newName);

    hudPage = g_GuiManager.AddPage("GameInfo");
    hudText = AddText(70, 80, 7, 1.5f, 3.0f, 120);
    SetAmbient(hudText, kYellow);
    const gfx::Material panel = AmbientMaterial(kPanel);
    g_GuiManager.AddImage(69, 79, 30, 20, kWhole, nullptr, &panel, 8, 0xAAFFFFFFu, 1);
    throttleBar = g_GuiManager.AddImage(1, 80, 4, 19, kWhole, nullptr, &panel, 9.5f, 0x80FFFFFFu, 1);
    // Blue stays zero on the gauge. UpdateHud drives red and green from the thrust.
    if (gfx::Material* material = D3DMaterial(throttleBar))
        material->Ambient.b = 0;
    const gfx::Material marker = AmbientMaterial(kMarker);
    throttleMarker = g_GuiManager.AddImage(2, 88.5f, 3.5f, 2, kWhole, nullptr, &marker, 9, 0x80FFFFFFu, 1);

    infoPage = g_GuiManager.AddPage("LevelInfo");
    stateText = AddText(0, 0, 10, 1.5f, 3.0f, 70);
    if (CVGuiObject* heading = AddText(22, 17, 10, 1.5f, 4.0f, 70))
    {
        heading->SetText("Die Mission:");
        SetAmbient(heading, kYellow);
    }
    g_GuiManager.AddImage(20, 15, 60, 60, kWhole, nullptr, &panel, 12, 0xAAFFFFFFu, 1);

    player = newPlayer;
    if (player)
    {
        using namespace dinput;
        // The flight keys go to the vehicle's own key table, apart from the menu keys that
        // CPLObject keeps.
        const SVehicleKeys keys{g_InputManager.GetKey(Key::Up),   g_InputManager.GetKey(Key::Down),
                                g_InputManager.GetKey(Key::Left), g_InputManager.GetKey(Key::Right),
                                g_InputManager.GetKey(Key::A),    g_InputManager.GetKey(Key::D),
                                g_InputManager.GetKey(Key::W),    g_InputManager.GetKey(Key::S)};
        player->SetKeys(&keys);
        // Puts the chase camera behind this plane and makes it the level's camera target.
        player->SetCamera(1);
    }

    timer = g_Timer.AddStopTimer();
    targets.Init(this);

    arrow = g_3DObjectManager.Add3DObjectFromFile(kArrowFile, 0);
    if (arrow)
    {
        arrow->SetCollisionMode(2);
        arrow->matrixLocked = 1;
    }

    // Reset needs the stopwatch and the targets made above. It zeroes both and enters the intro.
    Reset();

    // The ring sound is looked up while this library is selected. Null ends the selection again,
    // as the plane does for its sounds.
    g_AudioManager.LoadFileLib("data\\audio.vfl");
    ringSound = g_AudioManager.AddSound("ring", 0);
    g_AudioManager.LoadFileLib(nullptr);

    SetState(STATE_INTRO);
}

void CPLMission::SetName(const char* newName)
{
    delete[] name;
    name = nullptr;
    // Null or empty leaves name null. Otherwise the copy includes the terminator, hence length +
    // 1.
    if (!newName || !newName[0])
        return;
    const size_t length = std::strlen(newName);
    name = new char[length + 1];
    std::memcpy(name, newName, length + 1);
}

void CPLMission::DeleteResult()
{
    delete result;
    result = nullptr;
}

// The panel page shows even when the text object is missing. The text is moved through its world
// matrix's x and y translation.
void CPLMission::ShowMessage(const char* text, float x, float y, const math::ColorF& colour)
{
    if (infoPage)
        infoPage->SetVisible(1);
    if (!stateText)
        return;
    stateText->SetText(text);
    if (stateText->world)
    {
        stateText->world->_41 = x;
        stateText->world->_42 = y;
    }
    SetAmbient(stateText, colour);
}

// Every case but the default drops the old result, so only a fulfilled flight holds one. The state
// is stored last, after the case's actions, even for a value no case handles.
void CPLMission::SetState(int newState)
{
    switch (newState)
    {
    case STATE_RUNNING:
        DeleteResult();
        if (infoPage)
            infoPage->SetVisible(0);
        // The stopwatch runs only in the running state. The failed and fulfilled cases stop it,
        // and the intro case zeroes it.
        if (timer)
            timer->running = 1;
        break;
    case STATE_FAILED:
        if (timer)
            timer->running = 0;
        ShowMessage(kFailedText, 30, 30, kFailedColour);
        DeleteResult();
        break;
    case STATE_FULFILLED:
        if (timer)
            timer->running = 0;
        ShowMessage(kFulfilledText, 30, 30, kFulfilledColour);
        DeleteResult();
        // The entry takes the stopwatch's time at the moment it stopped, for example 0 h 2 min
        // 13.5 s. Without a stopwatch it takes zero.
        result = timer ? new CPLHighscoreEntry(nullptr, timer->hours, timer->minutes, timer->seconds)
                       : new CPLHighscoreEntry(nullptr, 0, 0, 0);
        if (g_pBackMusic)
            g_pBackMusic->Fade(0.2f, 0, -1, 1);
        if (g_pWinJingle)
            g_pWinJingle->Play();
        break;
    case STATE_INTRO:
        DeleteResult();
        if (timer)
            timer->Reset();
        if (infoPage)
            ShowMessage(kIntroText, 25, 30, kYellow);
        break;
    default:
        break;
    }
    state = newState;
}

void CPLMission::Reset()
{
    targets.Reset();
    if (timer)
        timer->Reset();
    SetState(STATE_INTRO);
}

// The destroyed player fails the mission only while running. A plane first lets its explosion or
// splash play out, so the message does not cover it. Any other vehicle fails at once. Because the
// state changes, this fires once.
void CPLMission::Update()
{
    if (state == STATE_RUNNING && player && player->IsDestroyed())
    {
        auto* plane = dynamic_cast<CPLPlane*>(player);
        if (!plane || !plane->IsEffectRunning())
            SetState(STATE_FAILED);
    }
    targets.Update();
    // The arrow is moved only while a target is left. The display updates every frame, in every
    // state.
    if (!targets.IsDone())
        PlaceArrow();
    UpdateHud();
}

void CPLMission::PlaceArrow()
{
    if (!arrow || !arrow->worldMatrix || !player)
        return;
    const CV3DObject* object = player->Get3DObject();
    if (!object || !object->worldMatrix)
        return;
    const math::Matrix& m = *object->worldMatrix;
    // The arrow floats kArrowHeight above the plane's position, taken from its world matrix's
    // translation row.
    const math::Vector3 p(m._41, m._42 + kArrowHeight, m._43);
    math::Vector3 target;
    if (!targets.GetCurrentTargetPosition(&target))
        return;

    const math::Vector3 offset = target - p;
    math::Vector3 dir;
    math::Vec3Normalize(&dir, &offset);
    if (std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(dir.z) &&
        (dir.x != 0 || dir.y != 0 || dir.z != 0))
    {
        // Turns the arrow's +y onto dir: about up × dir by the angle between them. Rounding can
        // push dir.y a hair past 1, which acos turns into NaN.
        const float cosAngle = dir.y > 1.0f ? 1.0f : (dir.y < -1.0f ? -1.0f : dir.y);
        // Example: the target straight ahead along +z gives dir (0,0,1), axis (1,0,0) and acos(0)
        // = π/2.
        math::Vector3 axis(dir.z, 0, -dir.x);
        // Straight up or down the cross product vanishes, and a zero axis would give a mirror
        // image for the half turn; any horizontal axis does.
        if (axis.x * axis.x + axis.z * axis.z < 1e-12f)
            axis = math::Vector3(1, 0, 0);
        math::MatrixRotationAxis(&arrowRotation, &axis, std::acos(cosAngle));
    }
    // A zero direction (the plane at the target) keeps the last orientation.
    *arrow->worldMatrix = arrowRotation;
    arrow->worldMatrix->_41 = p.x;
    arrow->worldMatrix->_42 = p.y;
    arrow->worldMatrix->_43 = p.z;
}

// Returns what snprintf returns: the full length of the text, which may exceed size - 1 when it
// was cut, or a negative value on an encoding error.
int CPLMission::FormatHud(char* buffer, int size, int hours, int minutes, float seconds, int rings,
                          float speed)
{
    if (!buffer || size <= 0)
        return 0;
    // The stopwatch keeps its seconds below 60; anything else shows as 0.
    const float s = std::isfinite(seconds) && seconds >= 0 && seconds < 60 ? seconds : 0.0f;
    const int whole = static_cast<int>(s);
    // Example: 5.25 s gives whole 5 and millis 250. The clamp keeps three digits should rounding
    // reach 1000.
    int millis = static_cast<int>((s - static_cast<float>(whole)) * 1000.0f);
    millis = millis > 999 ? 999 : millis;
    // 3.6 is the factor from metres per second to km/h. The absolute value shows rolling backwards
    // as a positive speed. Example: 50 gives "180 km/h".
    const float kmh = std::fabs(speed) * 3.6f;
    return std::snprintf(buffer, static_cast<size_t>(size),
                         "%02i:%02i:%02i,%03i\nRinge: %i/7\n\nTempo:\n%3.0f km/h", hours, minutes, whole,
                         millis, rings, static_cast<double>(kmh));
}

void CPLMission::UpdateHud()
{
    // Only a vehicle of type 2, the type CPLPlane's constructor sets, gets a display.
    if (!player || player->type != 2)
        return;
    const int hours = timer ? timer->hours : 0;
    const int minutes = timer ? timer->minutes : 0;
    const float seconds = timer ? timer->seconds : 0.0f;
    int rings = CPLLevelTarget::kRingCount;
    // All targets done shows the full count. Otherwise the current order, clamped to
    // 0..kRingCount, is shown, so order 3 reads "Ringe: 3/7".
    if (!targets.IsDone())
    {
        const int order = targets.CurrentOrder();
        rings = order < 0 ? 0 : (order > CPLLevelTarget::kRingCount ? CPLLevelTarget::kRingCount : order);
    }
    FormatHud(s_HudText, kHudTextSize, hours, minutes, seconds, rings, player->speed);
    if (hudText)
        hudText->SetText(s_HudText);

    // g runs from -1 at full reverse to 1 at full thrust. It stays 0 when the matching limit is
    // not of the right sign. Example: half the maximum thrust gives 0.5.
    float g = 0;
    if (player->thrust > 0 && player->maxThrust > 0)
        g = player->thrust / player->maxThrust;
    else if (player->thrust < 0 && player->minThrust < 0)
        g = -(player->thrust / player->minThrust);
    if (throttleMarker && throttleMarker->world)
        throttleMarker->world->_42 = 88.5f - 7.0f * g;
    if (gfx::Material* material = D3DMaterial(throttleBar))
    {
        // At g 0 both channels are 1.25. At g 1 red drops to 0 and green rises to 2.5; at g -1 the
        // reverse.
        material->Ambient.r = 1.25f - 1.25f * g;
        material->Ambient.g = 1.25f + 1.25f * g;
    }
}

void CPLMission::SetPaused(int flag)
{
    // In the intro, failed or fulfilled state the stopwatch must stay as it is, so pausing and
    // resuming there cannot start it.
    if (state != STATE_RUNNING || !timer)
        return;
    timer->running = flag ? 0 : 1;
}

int CPLMission::IsPlayerAlive()
{
    // A missing player counts as not alive.
    return player && !player->IsDestroyed() ? 1 : 0;
}

void CPLMission::OnTargetReached(CPLLevelTargetElement* element)
{
    // Only targets of type LEVELTARGET_OBJECT play the ring sound. Other targets are silent.
    if (element && element->type == LEVELTARGET_OBJECT && ringSound)
        ringSound->Play();
}

void CPLMission::OnAllTargetsDone()
{
    SetState(STATE_FULFILLED);
}

void CPLMission::Release()
{
    // Each manager removes its own object, and every pointer is nulled after. A later call then
    // skips these removals, and the destructor frees only the result.
    targets.Clear();
    if (ringSound)
        g_AudioManager.RemoveAudioObject(ringSound);
    if (hudPage)
        g_GuiManager.DeletePage(hudPage);
    if (infoPage)
        g_GuiManager.DeletePage(infoPage);
    if (arrow)
        g_3DObjectManager.Remove3DObject(arrow);
    if (timer)
        g_Timer.RemoveStopTimer(timer);
    delete[] name;
    name = nullptr;
    timer = nullptr;
    player = nullptr;
    arrow = nullptr;
    hudText = nullptr;
    stateText = nullptr;
    throttleMarker = nullptr;
    throttleBar = nullptr;
    infoPage = nullptr;
    hudPage = nullptr;
    ringSound = nullptr;
}
