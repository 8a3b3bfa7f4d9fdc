#pragma once
// The data generator's parts: each writes its share of the default data set into the output folder
// under the game's own relative names ("bilder\\main.bmp" lands in <out>/bilder/main.bmp).

#include <cstdint> // Required for: uint8_t, uint32_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

namespace datagen
{

class Canvas;

class Output
{
public:
    Output(std::string root, std::string previewRoot);

    // Writes bytes under a game path with '\' separators; false (and a message on stderr) on failure.
    bool Write(const std::string& gamePath, const std::vector<uint8_t>& bytes);
    // The folder path on disk for a game path (folders created).
    std::string DiskPath(const std::string& gamePath);
    // With a preview folder: the picture as a PNG there, for looking at the set.
    void Preview(const std::string& name, const Canvas& canvas);
    void Preview(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels);
    void PreviewBytes(const std::string& name, const std::vector<uint8_t>& bytes);

    // Every game path written so far, in the order written.
    const std::vector<std::string>& Written() const { return written; }
    const std::string& Root() const { return root; }

    bool Previewing() const { return !previewRoot.empty(); }
    bool Failed() const { return failed; }
    void Fail(const std::string& what);

private:
    std::string root, previewRoot;
    std::vector<std::string> written;
    bool failed = false;
};

// PNG bytes of 0xAARRGGBB pixels (rows from the top), with alpha.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& pixels);

struct Settings
{
    std::string fontFile; // bold sans-serif face for the glyph sheet and the menu labels
    std::string textFont; // regular face for smaller texts
};

void WriteImages(Output& out, const Settings& settings);
void WriteAudio(Output& out);
void WriteMeshes(Output& out);
void WriteWorld(Output& out);                               // terrain, its textures, the level
void WriteDocuments(Output& out, const Settings& settings); // manual and icon
// "data\\textures.vfl" with every picture written so far: called after everything else.
void WriteTextureLibrary(Output& out);

} // namespace datagen
