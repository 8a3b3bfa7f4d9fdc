// Dialog 101, the setup dialog, and its icon.

#include "engine/core/SetupDialogTemplate.h"

#include <algorithm> // Required for: std::clamp
#include <cmath>     // Required for: std::sqrt, std::fabs
#include <cstdint>   // Required for: uint32_t

namespace
{

using dlg::ControlKind;
namespace Style = dlg::Style;

// Key help for the static control inside the "Steuerung" group box; tabs and newlines lay it out
// as one key per line.
constexpr const char kKeyHelp[] =
    "mehr Schub:\t w\nweniger Schub:\t s\nlenken:\t\t Pfeiltaste links, rechts\n"
    "hochziehen:\t Pfeiltaste runter\nHöhe veringern:\t Pfeiltaste hoch\n"
    "zum Hauptmenü: Escape";

constexpr const char kCredits[] = "Pelora 3D\n\nein kleines Flugspiel\nauf der vok3D-Engine\n\n"
                                  "Programm, Grafik und Ton:\ndas Pelora-Team\n\nViel Spaß beim Fliegen!";

// Icon 107: a small plane seen from above inside a blue ring, 32 x 32, anti-aliased by sampling
// each pixel 4 x 4 times.
dlg::IconImage DrawIcon()
{
    // Each pixel is sampled on a 4 x 4 grid, so 16 samples decide its colour and coverage.
    constexpr int kSize = 32;
    constexpr int kSamples = 4;
    constexpr uint32_t kRing = 0x1F4E9A, kSky = 0xCFE8FF, kPlane = 0xC0302A;

    // Tests a point against the plane's shape. Using dx, the distance from the vertical axis x =
    // 16, makes each part symmetric. The nose widens from nothing at y 4.5 to dx 1.65 at y 6,
    // where it meets the fuselage of half-width 1.6.
    auto inPlane = [](float x, float y)
    {
        const float dx = std::fabs(x - 16.0f);
        const bool fuselage = dx <= 1.6f && y >= 6.0f && y <= 26.0f;
        const bool nose = y >= 4.5f && y < 6.0f && dx <= (y - 4.5f) * 1.1f;
        // Wings sweep back a little towards their tips.
        const float wingFront = 12.0f + dx * 0.25f;
        const bool wings = dx <= 11.5f && y >= wingFront && y <= wingFront + 3.0f;
        const float tailFront = 22.5f + dx * 0.2f;
        const bool tail = dx <= 5.0f && y >= tailFront && y <= tailFront + 2.0f;
        return fuselage || nose || wings || tail;
    };

    // The pixel vector starts as zeros, so a pixel with no sample inside the ring stays fully
    // transparent.
    dlg::IconImage icon{kSetupDialogIcon, kSize, kSize, std::vector<uint32_t>(kSize * kSize)};
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    // Samples sit at the centres of the sub-cells: offsets 0.125, 0.375, 0.625 and
                    // 0.875 within the pixel.
                    const float x = px + (sx + 0.5f) / kSamples;
                    const float y = py + (sy + 0.5f) / kSamples;
                    const float d = std::sqrt((x - 16.0f) * (x - 16.0f) + (y - 16.0f) * (y - 16.0f));
                    uint32_t colour;
                    // Samples beyond radius 15.5 add nothing and so lower the coverage. Samples
                    // between 12.5 and 15.5 form the ring, which is 3 units wide.
                    if (d > 15.5f)
                        continue;
                    if (d > 12.5f)
                        colour = kRing;
                    else if (inPlane(x, y))
                        colour = kPlane;
                    else
                        colour = kSky;
                    // Only samples inside the disc are summed, and a counts them.
                    r += (colour >> 16) & 0xFF;
                    g += (colour >> 8) & 0xFF;
                    b += colour & 0xFF;
                    a += 1;
                }
            if (a == 0)
                continue;
            // Colours are averaged over the covered samples only, so an edge pixel keeps its full
            // colour and alpha alone carries the coverage. For example, 8 of 16 ring samples give
            // the ring colour with alpha 8 * 255 / 16 + 0.5 = 128.
            auto channel = [a](float sum)
            { return static_cast<uint32_t>(std::clamp(sum / a + 0.5f, 0.0f, 255.0f)); };
            const uint32_t alpha = static_cast<uint32_t>(a * 255.0f / (kSamples * kSamples) + 0.5f);
            // Packed as alpha, red, green, blue from the high byte down.
            icon.pixels[static_cast<size_t>(py * kSize + px)] =
                (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    return icon;
}

dlg::Template Build()
{
    dlg::Template t;
    t.title = "vok3D-Einstellungen";
    t.fontName = "MS Sans Serif";
    t.fontPoints = 8;
    t.cx = 329;
    t.cy = 341;
    t.style = Style::ModalFrame | Style::SetFont | Style::Caption | Style::SysMenu;

    // Both sliders share this style: vertical, with ticks on both sides, placed automatically.
    const uint32_t trackbar =
        Style::TrackbarVert | Style::TrackbarBoth | Style::TrackbarAutoTicks | Style::TabStop;
    t.controls = {
        {kIdStart, ControlKind::DefPushButton, "Starten", {272, 299, 50, 14}, Style::TabStop},
        {kIdQuit, ControlKind::PushButton, "Beenden", {272, 320, 50, 14}, Style::TabStop},
        {kIdAdapterList,
         ControlKind::ListBox,
         "",
         {33, 148, 249, 30},
         Style::ListNotify | Style::VScroll | Style::Border | Style::ListNoIntegralHeight | Style::TabStop},
        {dlg::IdStatic, ControlKind::Static, "Bitte Karte wählen:", {33, 138, 115, 9}},
        {kIdModeCombo, ControlKind::ComboBox, "", {78, 183, 204, 92}, Style::VScroll | Style::TabStop},
        {kIdWindowedCheck, ControlKind::AutoCheckBox, "Im Fenster", {33, 203, 49, 11}, Style::TabStop},
        {dlg::IdStatic, ControlKind::Static, "Videomodus:", {33, 185, 45, 10}},
        {dlg::IdStatic, ControlKind::GroupBox, "DirectGraphics Setup", {18, 128, 282, 94}},
        {dlg::IdStatic,
         ControlKind::Static,
         kCredits,
         {18, 12, 126, 78},
         Style::StaticCenter | Style::Border},
        {dlg::IdStatic, ControlKind::GroupBox, "Steuerung", {162, 12, 144, 72}},
        {dlg::IdStatic, ControlKind::Static, kKeyHelp, {168, 24, 132, 50}},
        {dlg::IdStatic, ControlKind::GroupBox, "Audio-Optionen", {18, 234, 180, 96}},
        {kIdMusicSlider, ControlKind::Trackbar, "", {24, 258, 30, 66}, trackbar},
        {kIdEffectsSlider, ControlKind::Trackbar, "", {108, 258, 30, 66}, trackbar},
        {dlg::IdStatic, ControlKind::Static, "Musik", {24, 246, 24, 8}},
        {dlg::IdStatic, ControlKind::Static, "Effekte", {108, 246, 24, 8}},
        {kIdMusicOff, ControlKind::AutoCheckBox, "Ton aus", {60, 312, 42, 12}, Style::TabStop},
        {kIdEffectsOff, ControlKind::AutoCheckBox, "Ton aus", {144, 312, 42, 12}, Style::TabStop},
        {kIdManual, ControlKind::PushButton, "&Anleitung", {219, 244, 103, 33}, Style::TabStop},
        {dlg::IdStatic, ControlKind::Icon, "", {217, 97, 21, 20}, 0, kSetupDialogIcon},
    };
    // The icon carries id kSetupDialogIcon, the same id the Icon control names, which is how that
    // control finds this image.
    t.icons.push_back(DrawIcon());
    return t;
}

} // namespace

const dlg::Template& SetupDialogTemplate()
{
    // Built once, on the first call. The static object then lives for the rest of the run, so the
    // pointer FindDialogTemplate returns stays valid.
    static const dlg::Template t = Build();
    return t;
}

const dlg::Template* FindDialogTemplate(int resourceId)
{
    // Dialog 101 is the only template here; every other id gives null.
    return resourceId == kSetupDialogResource ? &SetupDialogTemplate() : nullptr;
}
