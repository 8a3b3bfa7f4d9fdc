// The player's manual "Pelora 3D Anleitung.htm" (German, Windows-1252 like every text of the
// game) and the window icon 107 as a PNG.

#include <algorithm> // Required for: std::max, std::clamp
#include <cmath>     // Required for: cos, sin, sqrt, fabs
#include <string>    // Required for: std::string

#include "tools/datagen/Canvas.h"
#include "tools/datagen/DataSet.h"

namespace datagen
{

namespace
{

// The manual's text; the sources are UTF-8 and the compiler turns the umlauts into single
// Windows-1252 bytes, which the page's meta line announces.
const char kManual[] = R"(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="windows-1252">
<title>Pelora 3D - Anleitung</title>
<style>
body { font-family: sans-serif; max-width: 46em; margin: 2em auto; padding: 0 1em; color: #1d2a36; background: #f4f8fc; line-height: 1.5; }
h1 { color: #c8321f; }
h2 { color: #24598f; border-bottom: 2px solid #f2c12e; }
table { border-collapse: collapse; }
td, th { padding: 0.3em 1em 0.3em 0; text-align: left; vertical-align: top; }
kbd { background: #fff; border: 1px solid #9ab; border-radius: 3px; padding: 0 0.35em; font-family: monospace; }
</style>
</head>
<body>
<h1>Pelora 3D</h1>
<p>Willkommen an Bord! In Pelora 3D fliegst du ein kleines Sportflugzeug über eine Landschaft mit
Hügeln, Wäldern und einem See. Deine Aufgabe: Starte von der Landebahn, durchfliege die sieben
Ringe in der richtigen Reihenfolge und lande danach wieder auf der Landebahn &ndash; so schnell
du kannst.</p>

<h2>Das Spiel starten</h2>
<p>Vor dem Start erscheint das Einstellungsfenster. Dort wählst du die Grafikkarte, die
Auflösung und ob im Fenster gespielt wird. Mit den beiden Reglern stellst du die Lautstärke der
Musik und der Geräusche ein, mit &bdquo;Ton aus&ldquo; schaltest du sie ganz ab. &bdquo;Starten&ldquo;
öffnet das Spiel, &bdquo;Beenden&ldquo; schließt es wieder.</p>
<p>Im Hauptmenü wählst du mit <kbd>Pfeil hoch</kbd> und <kbd>Pfeil runter</kbd> einen Eintrag
und bestätigst mit <kbd>Enter</kbd>: &bdquo;Starten&ldquo; beginnt den Flug, &bdquo;Info&ldquo;
zeigt ein paar Hinweise, &bdquo;Beenden&ldquo; verlässt das Spiel.</p>

<h2>Steuerung</h2>
<table>
<tr><th>Taste</th><th>Wirkung</th></tr>
<tr><td><kbd>W</kbd></td><td>mehr Schub</td></tr>
<tr><td><kbd>S</kbd></td><td>weniger Schub; am Boden bremst das Flugzeug, und mit weiter gehaltener Taste rollt es rückwärts</td></tr>
<tr><td><kbd>Pfeil links</kbd>, <kbd>Pfeil rechts</kbd></td><td>lenken: in der Luft legt sich das Flugzeug in die Kurve, am Boden rollt es nach links oder rechts</td></tr>
<tr><td><kbd>Pfeil runter</kbd></td><td>hochziehen (steigen)</td></tr>
<tr><td><kbd>Pfeil hoch</kbd></td><td>Höhe verringern (sinken)</td></tr>
<tr><td><kbd>Escape</kbd></td><td>Pausenmenü; vor dem Start zurück zum Hauptmenü</td></tr>
<tr><td><kbd>Enter</kbd></td><td>Flug starten, Auswahl bestätigen</td></tr>
</table>

<h2>Der Flug</h2>
<p>Zu Beginn steht das Flugzeug am westlichen Ende der Landebahn und die Aufgabe wird angezeigt.
Mit <kbd>Enter</kbd> läuft die Stoppuhr los. Gib mit <kbd>W</kbd> Gas, lass das Flugzeug
Fahrt aufnehmen und zieh es mit <kbd>Pfeil runter</kbd> vom Boden. Unter etwa 70&nbsp;km/h
trägt es dich nicht; ohne Schub wird es langsamer und sinkt.</p>
<p>Rechts unten siehst du die Flugzeit, die Zahl der durchflogenen Ringe und deine
Geschwindigkeit, links unten die Schubanzeige: gelb im Leerlauf, grün bei vollem Schub, rot beim
Rückwärtsschub.</p>

<h2>Die Ringe</h2>
<p>Sieben leuchtende Ringe stehen auf der Strecke: zuerst geht es nach Osten, in einer Linkskurve
über die Hügel, dann nach Westen über den See und zuletzt von Westen zurück zur Landebahn.
Die Ringe zählen nur in ihrer Reihenfolge; wer einen auslässt, muss zurück. Ein durchflogener
Ring verschwindet. Der Pfeil über deinem Flugzeug zeigt immer zum nächsten Ziel.</p>

<h2>Die Landung</h2>
<p>Nach dem siebten Ring zeigt der Pfeil auf die Landebahn. Setze sanft und möglichst gerade auf:
ist das Flugzeug beim Aufsetzen zu stark geneigt, zerschellt es. Bremse mit <kbd>S</kbd> und
bleib auf der Landebahn stehen &ndash; erst dann ist die Mission erfüllt und die Stoppuhr hält an.
Wer in den See stürzt oder gegen Hügel, Bäume oder die Halle fliegt, hat die Mission nicht
geschafft.</p>

<h2>Die Bestenliste</h2>
<p>Nach dem Flug bringt dich <kbd>Enter</kbd> zur Bestenliste mit den zehn schnellsten Flügen.
Gehört deine Zeit dazu, tippst du deinen Namen ein (Buchstaben, Ziffern, Leerzeichen,
&bdquo;!&ldquo; und &bdquo;-&ldquo;) und speicherst ihn mit <kbd>Enter</kbd>. Ein weiteres
<kbd>Enter</kbd> startet einen neuen Flug. Die Liste wird in der Datei
<code>data\score.v3d</code> aufbewahrt.</p>

<h2>Pause</h2>
<p><kbd>Escape</kbd> hält das Spiel an. Im Pausenmenü geht es mit &bdquo;fortfahren&ldquo;
weiter; &bdquo;beenden&ldquo; führt nach einer Rückfrage zurück ins Hauptmenü.</p>

<p>Guten Flug!</p>
</body>
</html>
)";

// Writes the manual and the icon. The manual literal is copied byte for byte into the output, so
// the file holds exactly the bytes the compiled string holds. WriteIcon paints a transparent 64×64
// canvas with a rounded gradient tile, then an elliptical ring built from short line segments,
// then a plane of thick lines on top, and writes it both as "icon107.png" at the output root and
// as a preview. WriteDocuments writes the manual first and then the icon, and it ignores its
// Settings.
void WriteIcon(Output& out)
{
    constexpr int N = 64;
    // The fill is fully transparent, so the corners left outside the rounded tile stay clear in
    // the PNG.
    Canvas c(N, N, {0, 0, 0, 0});
    // a rounded sky-blue tile
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
        {
            // dx and dy are the distances beyond a square reaching 22 texels from the centre;
            // inside that square both are 0.
            const double dx = std::max(0.0, std::fabs(x + 0.5 - N / 2.0) - 22),
                         dy = std::max(0.0, std::fabs(y + 0.5 - N / 2.0) - 22);
            const double d = std::sqrt(dx * dx + dy * dy);
            // Full cover up to 8.5 texels beyond the inner square, falling to 0 at 9.5: on row 32,
            // texel 62 has d = 8.5 and cover 1, and texel 63 has d = 9.5 and cover 0. The corner
            // texel (63,63) has d ≈ 13.4 and stays clear, which rounds the corners.
            const double cover = std::clamp(9.5 - d, 0.0, 1.0);
            // A vertical gradient, with t running from 0 in the top row to 63/64 in the bottom
            // row.
            c.Blend(x, y, Mix(Hex(0x5FA8E8), Hex(0x2F6FD0), y / static_cast<double>(N)), cover);
        }
    // a golden ring and the red plane flying through it
    for (int k = 0; k < 64; ++k)
    {
        // 64 segments, each from angle k to angle k + 1, so neighbouring segments share endpoints
        // and their round caps hide the joints.
        const double a0 = 2 * 3.14159265 * k / 64, a1 = 2 * 3.14159265 * (k + 1) / 64;
        // An ellipse centred at (40, 28), 13 texels tall and 13 × 0.55 = 7.15 texels wide, stroked
        // 4 texels thick.
        c.Line(40 + 13 * std::cos(a0) * 0.55, 28 + 13 * std::sin(a0), 40 + 13 * std::cos(a1) * 0.55,
               28 + 13 * std::sin(a1), 4, Hex(0xFFC21A));
    }
    const Rgba red = Hex(0xD8362E), white = Hex(0xFFFFFF);
    // The plane is drawn after the ring, so its strokes lie over the ring's texels.
    c.Line(10, 38, 44, 30, 7, red);   // fuselage
    c.Line(10, 38, 8, 29, 3, red);    // fin
    c.Line(22, 44, 30, 27, 4, white); // wing
    c.Line(45, 26, 47, 34, 1.5, Hex(0x263646));
    // The game path has no backslash, so the file lands directly in the output root.
    out.Write("icon107.png", EncodePng(N, N, c.ToPixels()));
    // Going by Output's declaration, this produces a PNG only when a preview folder is set.
    out.Preview("icon107", c);
}

} // namespace

void WriteDocuments(Output& out, const Settings&)
{
    // The std::string copy takes the literal up to its terminating NUL, so that byte does not
    // reach the file.
    const std::string manual = kManual;
    // The bytes are written as they are, with no conversion, so the umlauts stay the single bytes
    // that the page's meta line declares.
    out.Write("Pelora 3D Anleitung.htm", std::vector<uint8_t>(manual.begin(), manual.end()));
    WriteIcon(out);
}

} // namespace datagen
