// Sound and music of the data set, synthesized: the looping engine, wind and rolling sounds, the
// explosion and ring one-shots, the win jingle and two music loops, written as entries of
// "data\\audio.vfl". Loops are built on a ring buffer: every note's tail and every filter wraps
// around the loop's end, so the last sample leads into the first without a step.
//
// The effects and the jingle are 16-bit WAV: short, and the pitched loops stay sample-exact. The
// two music loops are Ogg Vorbis, a tenth of the size or less, since the game holds their bytes
// for as long as they play; their decoded length must be the loop's, or the seam would move.

#include <algorithm> // Required for: std::max, std::clamp, std::equal
#include <cmath>     // Required for: sin, exp, pow, fabs, lround
#include <string>    // Required for: std::string
#include <vector>    // Required for: std::vector

#include "foundation/CVFileLib.h"
#include "tools/AudioFixtures.h"
#include "tools/OggVorbisWriter.h"
#include "tools/datagen/DataSet.h"
#include "tools/datagen/Noise.h"

namespace datagen
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 22050;

// A stereo buffer; with `loop` every write wraps around its end.
struct Track
{
    Track(double seconds, bool loop_)
        : frames(static_cast<size_t>(std::lround(seconds * kRate))), loop(loop_), l(frames), r(frames)
    {
    }

    void Add(long i, double v, double pan = 0.0) // pan -1 left … +1 right
    {
        if (loop)
            i = ((i % static_cast<long>(frames)) + static_cast<long>(frames)) % static_cast<long>(frames);
        else if (i < 0 || i >= static_cast<long>(frames))
            return;
        l[static_cast<size_t>(i)] += v * std::sqrt(0.5 * (1 - pan));
        r[static_cast<size_t>(i)] += v * std::sqrt(0.5 * (1 + pan));
    }

    size_t frames;
    bool loop;
    std::vector<double> l, r;
};

double Noise(long i, uint32_t seed)
{
    return Unit(static_cast<uint32_t>(i), 0, 0, seed) * 2 - 1;
}

// One-pole low pass over a buffer; on a loop it runs twice, so its state at the start is the one
// the end leaves behind.
void LowPass(std::vector<double>& x, double cutoffHz, bool loop)
{
    const double a = 1 - std::exp(-2 * kPi * cutoffHz / kRate);
    double y = 0;
    const int passes = loop ? 2 : 1;
    std::vector<double> out(x.size());
    for (int p = 0; p < passes; ++p)
        for (size_t i = 0; i < x.size(); ++i)
        {
            y += a * (x[i] - y);
            out[i] = y;
        }
    x = out;
}

std::vector<double> LoopNoise(size_t n, uint32_t seed, double cutoffHz, int poles)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = Noise(static_cast<long>(i), seed);
    for (int p = 0; p < poles; ++p)
        LowPass(x, cutoffHz, true);
    return x;
}

// Mono or stereo 16-bit samples, peak at `peak` of full scale.
std::vector<int16_t> ToSamples(const Track& t, bool stereo, double peak)
{
    double m = 1e-9;
    for (size_t i = 0; i < t.frames; ++i)
        m = stereo ? std::max({m, std::fabs(t.l[i]), std::fabs(t.r[i])})
                   : std::max(m, std::fabs((t.l[i] + t.r[i]) * std::sqrt(0.5)));
    const double g = peak / m;
    std::vector<int16_t> s;
    s.reserve(t.frames * (stereo ? 2 : 1));
    auto q = [&](double v)
    { return static_cast<int16_t>(std::lround(std::clamp(v * g, -1.0, 1.0) * 32767.0)); };
    for (size_t i = 0; i < t.frames; ++i)
    {
        if (stereo)
        {
            s.push_back(q(t.l[i]));
            s.push_back(q(t.r[i]));
        }
        else
            s.push_back(q((t.l[i] + t.r[i]) * std::sqrt(0.5)));
    }
    return s;
}

std::vector<uint8_t> ToWav(const Track& t, bool stereo, double peak)
{
    return tools::MakeWav(kRate, stereo ? 2 : 1, ToSamples(t, stereo, peak));
}

// Stereo Ogg Vorbis; empty when it cannot be encoded or does not decode to the track's frames.
std::vector<uint8_t> ToOgg(const Track& t, double peak)
{
    std::vector<uint8_t> ogg = tools::MakeOggVorbis(kRate, 2, ToSamples(t, true, peak));
    const tools::DecodedSound back = tools::ReadSound(ogg.data(), ogg.size());
    if (back.channels != 2 || back.sampleRate != kRate || back.frames != static_cast<long long>(t.frames))
        return {};
    return ogg;
}

// ---------------------------------------------------------------------------------------------
// Effects.

// A four-cylinder engine at idle: a firing pulse train of harmonics, a little noise in step with
// the pulses, all periodic in the loop. Pitching it up and down sounds like revving.
std::vector<uint8_t> Engine()
{
    const double seconds = 2.0;
    Track t(seconds, true);
    const double f0 = 44.0; // the loop holds a whole number of periods (88)
    const std::vector<double> hiss = LoopNoise(t.frames, 11, 900, 2);
    for (size_t i = 0; i < t.frames; ++i)
    {
        const double ph = 2 * kPi * f0 * i / kRate;
        double v = 0;
        for (int h = 1; h <= 14; ++h)
            v += std::sin(h * ph + h * h * 0.3) / std::pow(h, 1.1) * (h % 2 ? 1.0 : 0.7);
        // the firing pulse: brighter at each stroke
        const double pulse = 0.6 + 0.4 * std::pow(0.5 + 0.5 * std::cos(ph), 3);
        // a slow wobble in whole cycles of the loop keeps it from sounding synthetic
        const double wobble = 1 + 0.04 * std::sin(2 * kPi * 3 * i / t.frames);
        t.Add(static_cast<long>(i), (v * pulse * wobble + hiss[i] * 2.5 * pulse) * 0.5);
    }
    return ToWav(t, false, 0.8);
}

std::vector<uint8_t> Wind()
{
    Track t(4.0, true);
    std::vector<double> a = LoopNoise(t.frames, 21, 500, 2);
    std::vector<double> b = LoopNoise(t.frames, 22, 2500, 1);
    for (size_t i = 0; i < t.frames; ++i)
    {
        const double swell =
            0.75 + 0.25 * std::sin(2 * kPi * 2 * i / t.frames) + 0.1 * std::sin(2 * kPi * 5 * i / t.frames);
        t.Add(static_cast<long>(i), (a[i] * 3 + (b[i] - a[i]) * 0.4) * swell);
    }
    return ToWav(t, false, 0.7);
}

// Tyres on grass: low rumble with small bumps.
std::vector<uint8_t> Ground()
{
    Track t(2.0, true);
    std::vector<double> rumble = LoopNoise(t.frames, 31, 180, 3);
    std::vector<double> grit = LoopNoise(t.frames, 32, 1800, 1);
    for (size_t i = 0; i < t.frames; ++i)
    {
        double bump = 0;
        for (int k = 0; k < 12; ++k)
        {
            const double at = Unit(k, 1, 0, 33) * t.frames;
            double d = static_cast<double>(i) - at;
            if (d < 0)
                d += t.frames;
            bump += std::exp(-d / (0.02 * kRate)) * std::sin(2 * kPi * 70 * d / kRate) * 0.6;
        }
        t.Add(static_cast<long>(i), rumble[i] * 6 + grit[i] * 0.25 + bump);
    }
    return ToWav(t, false, 0.7);
}

std::vector<uint8_t> Explode()
{
    const double seconds = 2.2;
    Track t(seconds, false);
    std::vector<double> n(t.frames);
    for (size_t i = 0; i < t.frames; ++i)
        n[i] = Noise(static_cast<long>(i), 41);
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < t.frames; ++i)
    {
        const double time = static_cast<double>(i) / kRate;
        const double cutoff = 200 + 3000 * std::exp(-time * 4);
        const double a = 1 - std::exp(-2 * kPi * cutoff / kRate);
        y1 += a * (n[i] - y1);
        y2 += a * (y1 - y2);
        const double env = (1 - std::exp(-time * 400)) * std::exp(-time * 2.2);
        const double thump = std::sin(2 * kPi * (40 + 50 * std::exp(-time * 8)) * time) * std::exp(-time * 5);
        const double crackle =
            (Unit(static_cast<uint32_t>(i / 300), 2, 0, 42) > 0.85 ? n[i] * 0.5 : 0) * std::exp(-time * 3);
        const double fadeOut = std::min(1.0, (seconds - time) / 0.05);
        t.Add(static_cast<long>(i), (y2 * 3 * env + thump * 0.9 + crackle) * fadeOut);
    }
    return ToWav(t, false, 0.9);
}

// A bright two-note chime.
void Bell(Track& t, double at, double freq, double gain, double decay, double pan = 0)
{
    const long start = static_cast<long>(at * kRate);
    const long len = static_cast<long>(decay * 5 * kRate);
    const double partials[4][2] = {{1, 1}, {2.0, 0.45}, {3.01, 0.25}, {4.2, 0.12}};
    for (long i = 0; i < len; ++i)
    {
        const double time = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, time / 0.003);
        double v = 0;
        for (const auto& p : partials)
            v += p[1] * std::sin(2 * kPi * freq * p[0] * time) * std::exp(-time / (decay / p[0]));
        t.Add(start + i, v * gain * attack, pan);
    }
}

std::vector<uint8_t> Ring()
{
    Track t(1.4, false);
    Bell(t, 0.0, 1046.5, 0.6, 0.35);  // C6
    Bell(t, 0.09, 1568.0, 0.6, 0.45); // G6
    for (size_t i = t.frames - 800; i < t.frames; ++i)
    {
        const double f = static_cast<double>(t.frames - i) / 800;
        t.l[i] *= f;
        t.r[i] *= f;
    }
    return ToWav(t, false, 0.8);
}

// ---------------------------------------------------------------------------------------------
// Music: a little band of plucked lead, soft chords, bass and drums.

double Midi(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

enum class Voice
{
    Pluck,
    Pad,
    Bass,
    Flute
};

void Note(Track& t, double at, double dur, int midi, Voice voice, double gain, double pan = 0)
{
    const double f = Midi(midi);
    const double release = voice == Voice::Pad ? 0.6 : 0.25;
    const long start = static_cast<long>(std::lround(at * kRate));
    const long len = static_cast<long>((dur + release * 4) * kRate);
    for (long i = 0; i < len; ++i)
    {
        const double time = static_cast<double>(i) / kRate;
        double env;
        double v = 0;
        const double ph = 2 * kPi * f * time;
        switch (voice)
        {
        case Voice::Pluck:
            env = std::min(1.0, time / 0.004) * std::exp(-time * 4.0);
            v = std::sin(ph) + 0.5 * std::sin(2 * ph) * std::exp(-time * 6) +
                0.25 * std::sin(3 * ph) * std::exp(-time * 10);
            break;
        case Voice::Pad:
            env = std::min(1.0, time / 0.25);
            v = std::sin(ph) + 0.3 * std::sin(2 * ph * 1.002) + 0.15 * std::sin(3 * ph * 0.999) +
                0.5 * std::sin(ph * 1.004);
            break;
        case Voice::Bass:
            env = std::min(1.0, time / 0.01) * std::exp(-time * 1.5);
            v = std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.1 * std::sin(3 * ph);
            break;
        default: // flute: a breathy sine with gentle vibrato
            env = std::min(1.0, time / 0.05);
            v = std::sin(ph + 0.02 * f / 5.5 * std::sin(2 * kPi * 5.5 * time) / f * 40) +
                0.2 * std::sin(2 * ph) + 0.03 * Noise(start + i, 77);
            break;
        }
        if (time > dur)
            env *= std::exp(-(time - dur) / release);
        t.Add(start + i, v * env * gain, pan);
    }
}

void Kick(Track& t, double at, double gain)
{
    const long start = static_cast<long>(std::lround(at * kRate));
    for (long i = 0; i < static_cast<long>(0.3 * kRate); ++i)
    {
        const double time = static_cast<double>(i) / kRate;
        const double f = 50 + 90 * std::exp(-time * 30);
        t.Add(start + i, std::sin(2 * kPi * f * time) * std::exp(-time * 12) * gain);
    }
}

void Hat(Track& t, double at, double gain, uint32_t seed)
{
    const long start = static_cast<long>(std::lround(at * kRate));
    double prev = 0;
    for (long i = 0; i < static_cast<long>(0.08 * kRate); ++i)
    {
        const double time = static_cast<double>(i) / kRate;
        const double n = Noise(i, seed);
        const double hp = n - prev; // crude high pass: a bright tick
        prev = n;
        t.Add(start + i, hp * std::exp(-time * 60) * gain, 0.3);
    }
}

void Snare(Track& t, double at, double gain, uint32_t seed)
{
    const long start = static_cast<long>(std::lround(at * kRate));
    for (long i = 0; i < static_cast<long>(0.25 * kRate); ++i)
    {
        const double time = static_cast<double>(i) / kRate;
        t.Add(start + i,
              (Noise(i, seed) * 0.7 + std::sin(2 * kPi * 190 * time) * 0.5) * std::exp(-time * 18) * gain,
              -0.1);
    }
}

struct Chord
{
    int root;     // bass note
    int tones[3]; // chord tones
};

// Eight bars of 4/4, four chords of two bars each, played twice with a melody over it.
std::vector<uint8_t> BackMusic()
{
    const double bpm = 112, beat = 60.0 / bpm;
    const int bars = 16;
    Track t(bars * 4 * beat, true);
    const Chord chords[4] = {
        {48, {60, 64, 67}}, {45, {57, 60, 64}}, {41, {57, 60, 65}}, {43, {59, 62, 67}}}; // C Am F G
    // melody in beats: (start beat, length, note); 0 note = rest
    const int melody[][3] = {{0, 2, 72},  {2, 1, 74},  {3, 1, 76},  {4, 3, 79},  {7, 1, 76},  {8, 2, 76},
                             {10, 1, 74}, {11, 1, 72}, {12, 4, 69}, {16, 2, 69}, {18, 1, 72}, {19, 1, 77},
                             {20, 3, 76}, {23, 1, 74}, {24, 2, 74}, {26, 1, 72}, {27, 1, 71}, {28, 4, 74},
                             {32, 2, 72}, {34, 1, 74}, {35, 1, 76}, {36, 3, 79}, {39, 1, 81}, {40, 2, 79},
                             {42, 1, 76}, {43, 1, 72}, {44, 4, 76}, {48, 2, 77}, {50, 1, 76}, {51, 1, 74},
                             {52, 2, 72}, {54, 2, 69}, {56, 2, 71}, {58, 2, 74}, {60, 4, 72}};
    for (int bar = 0; bar < bars; ++bar)
    {
        const Chord& c = chords[(bar / 2) % 4];
        const double b0 = bar * 4 * beat;
        for (int k = 0; k < 4; ++k)
        {
            Note(t, b0 + k * beat, beat * 0.9, c.root - (k == 3 ? 12 : 0) + (k == 2 ? 7 : 0), Voice::Bass,
                 0.55, -0.1);
            // arpeggio in eighths
            for (int e = 0; e < 2; ++e)
                Note(t, b0 + (k * 2 + e) * beat / 2, beat * 0.4, c.tones[(k * 2 + e) % 3] + (e ? 12 : 0),
                     Voice::Pluck, 0.16, 0.35);
        }
        for (int k = 0; k < 3; ++k)
            Note(t, b0, 4 * beat - 0.1, c.tones[k], Voice::Pad, 0.07, -0.3 + 0.3 * k);
        for (int k = 0; k < 4; ++k)
        {
            if (k % 2 == 0)
                Kick(t, b0 + k * beat, 0.6);
            else
                Snare(t, b0 + k * beat, 0.22, 500 + bar * 4 + k);
            Hat(t, b0 + k * beat + beat / 2, 0.18, 900 + bar * 4 + k);
        }
    }
    for (const auto& m : melody)
        Note(t, m[0] * beat + 32 * beat * 0, m[1] * beat * 0.95, m[2], Voice::Flute, 0.28, 0.1);
    for (const auto& m : melody)
        Note(t, (m[0] + 64) * beat * 0 + m[0] * beat + bars * 2 * beat, m[1] * beat * 0.95,
             m[2] + (m[0] >= 48 ? 0 : 0), Voice::Pluck, 0.12, -0.15);
    return ToOgg(t, 0.8);
}

// The calmer loop for loading and the pause: slow chords and a music-box arpeggio.
std::vector<uint8_t> LoadMusic()
{
    const double bpm = 84, beat = 60.0 / bpm;
    const int bars = 8;
    Track t(bars * 4 * beat, true);
    const Chord chords[4] = {
        {41, {57, 60, 65}}, {36, {55, 60, 64}}, {38, {57, 62, 65}}, {34, {58, 62, 65}}}; // F C Dm Bb
    for (int bar = 0; bar < bars; ++bar)
    {
        const Chord& c = chords[bar % 4];
        const double b0 = bar * 4 * beat;
        Note(t, b0, 4 * beat * 0.95, c.root, Voice::Bass, 0.5);
        for (int k = 0; k < 3; ++k)
            Note(t, b0, 4 * beat - 0.05, c.tones[k], Voice::Pad, 0.1, -0.4 + 0.4 * k);
        const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e)
            Bell(t, b0 + e * beat / 2, Midi(c.tones[pattern[e]] + 12), 0.12, 0.25, e % 2 ? 0.4 : -0.4);
    }
    return ToOgg(t, 0.7);
}

std::vector<uint8_t> WinJingle()
{
    const double beat = 0.16;
    Track t(3.2, false);
    const int notes[][3] = {{0, 1, 72}, {1, 1, 76}, {2, 1, 79}, {3, 2, 84}, {5, 1, 79}, {6, 6, 84}};
    for (const auto& n : notes)
    {
        Note(t, n[0] * beat, n[1] * beat, n[2], Voice::Pluck, 0.4, 0.1);
        Note(t, n[0] * beat, n[1] * beat, n[2] - 12, Voice::Flute, 0.15, -0.1);
    }
    for (int k : {60, 64, 67, 72})
        Note(t, 6 * beat, 6 * beat, k, Voice::Pad, 0.08);
    Kick(t, 0, 0.5);
    Kick(t, 6 * beat, 0.6);
    for (size_t i = t.frames - 2000; i < t.frames; ++i)
    {
        const double f = static_cast<double>(t.frames - i) / 2000;
        t.l[i] *= f;
        t.r[i] *= f;
    }
    return ToWav(t, true, 0.8);
}

} // namespace

void WriteAudio(Output& out)
{
    struct Entry
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Entry entries[] = {{"backmusic", BackMusic()}, {"load", LoadMusic()}, {"win", WinJingle()},
                             {"engine", Engine()},       {"wind", Wind()},      {"ground", Ground()},
                             {"explode", Explode()},     {"ring", Ring()}};
    CVFileLib library;
    for (const Entry& e : entries)
    {
        const bool ogg = e.bytes.size() >= 4 && std::equal(e.bytes.begin(), e.bytes.begin() + 4, "OggS");
        out.PreviewBytes(std::string(e.name) + (ogg ? ".ogg" : ".wav"), e.bytes);
    }
    for (const Entry& e : entries)
        if (e.bytes.empty())
            out.Fail(std::string("cannot encode the sound ") + e.name + " to its exact length");
        else if (!library.AddFileFromMemory(e.bytes.data(), static_cast<uint32_t>(e.bytes.size()), e.name, 9))
            out.Fail(std::string("cannot add the sound ") + e.name);
    if (!library.Save(out.DiskPath("data\\audio.vfl").c_str()))
        out.Fail("cannot write data\\audio.vfl");
}

} // namespace datagen
