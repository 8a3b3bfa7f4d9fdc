// The mesh manager: sharing by file name with reference counts, the .x and library branches, the
// default mesh standing in for every failure, and the release at shutdown.

#include "tests/engine/mesh/MeshTestSupport.h"

#include "foundation/CVFileLib.h"

using namespace mesh_test;

namespace
{
// A minimal text .x file with one mesh of four vertices and two triangles, so a mesh loaded from
// it reports two faces, as the extension test checks.
const char* const kQuad = R"(xof 0303txt 0032
Mesh {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 2; 3;0,1,2;, 3;0,2,3;;
}
)";

// Every test starts with the default mesh already built, so a failed request can be recognised by
// comparing its result with g_pDefaultMesh.
class MeshManager : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        g_MeshManager.CreateDefaultMesh();
        ASSERT_NE(g_pDefaultMesh, nullptr);
    }

    // Serialises the record with the mesh writer into memory and saves those bytes as a library at
    // path, creating any missing parent folders first so nested paths such as "object/haus.vmf"
    // can be written.
    static void SaveLibrary(const char* path, const tools::SMeshFileRecord& record)
    {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // A bare file name like "haus.vmf" has an empty parent path, and create_directories is
        // skipped for it.
        if (!folder.empty())
            std::filesystem::create_directories(folder);
        CVFileInMemory bytes;
        tools::WriteMeshFile(bytes, record);
        ASSERT_TRUE(tools::SaveMeshLibrary(path, bytes));
    }
};
} // namespace

TEST_F(MeshManager, DefaultMeshIsAFiveUnitBoxWithOneMaterialAndIsMadeOnce)
{
    CVMesh* box = g_pDefaultMesh;
    EXPECT_STREQ(box->name, "__defaultmesh");
    EXPECT_EQ(box->childCount, 0);
    EXPECT_EQ(box->subsetCount, 1u);
    EXPECT_EQ(box->faceCount, 12u);
    ASSERT_EQ(box->materials.size(), 1u);
    EXPECT_TRUE(
        SameD3DMaterial(*box->materials[0]->d3dMaterial, *g_MaterialManager.defaultMaterial->d3dMaterial));
    // The default mesh stays at zero references, unlike meshes handed out by AddMeshFromFile,
    // which start at one.
    EXPECT_EQ(box->refCount, 0);
    ASSERT_NE(box->GetTriangleTree(), nullptr);
    math::Vector3 low;
    math::Vector3 high;
    // Bounds of -2.5 to 2.5 on each axis give the five-unit edge named in the test.
    GetOBBBounds(&box->GetTriangleTree()->box->localBox, &low, &high);
    EXPECT_EQ(low, math::Vector3(-2.5f, -2.5f, -2.5f));
    EXPECT_EQ(high, math::Vector3(2.5f, 2.5f, 2.5f));

    // A second call keeps the same pointer and never puts the default mesh into the shared list.
    g_MeshManager.CreateDefaultMesh();
    EXPECT_EQ(g_pDefaultMesh, box);
    EXPECT_TRUE(g_MeshManager.meshes.empty());
}

TEST_F(MeshManager, SamePathInAnyCaseSharesOneMeshUntilTheLastRelease)
{
    WriteText("object/arrow.x", kQuad);
    // The file was written with a forward slash, and the backslash request still finds it.
    CVMesh* first = g_MeshManager.AddMeshFromFile("object\\arrow.x");
    ASSERT_NE(first, g_pDefaultMesh);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_STREQ(first->fileName, "object\\arrow.x");
    EXPECT_EQ(g_MeshManager.AddMeshFromFile("object\\arrow.x"), first);
    // The lookup ignores case, so this request only raises the count of the existing mesh, and the
    // load messages appear once.
    EXPECT_EQ(g_MeshManager.AddMeshFromFile("OBJECT\\ARROW.X"), first);
    EXPECT_EQ(first->refCount, 3);
    EXPECT_STREQ(first->fileName, "object\\arrow.x"); // the first request's case
    EXPECT_EQ(g_MeshManager.meshes.size(), 1u);
    EXPECT_EQ(CountLog("Loading file object\\arrow.x ..."), 1);
    EXPECT_EQ(CountLog("object\\arrow.x loaded successfully."), 1);

    // Two releases of three references leave a count of 1, and the mesh stays listed.
    g_MeshManager.ReleaseMesh(first);
    g_MeshManager.ReleaseMesh(first);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(g_MeshManager.meshes.size(), 1u);
    // The default mesh is not in the list, so releasing it changes nothing; the vertex buffer
    // check at the end confirms this.
    g_MeshManager.ReleaseMesh(g_pDefaultMesh); // not counted: nothing happens
    g_MeshManager.ReleaseMesh(nullptr);
    EXPECT_EQ(g_MeshManager.meshes.size(), 1u);
    // The last reference removes the mesh from the list.
    g_MeshManager.ReleaseMesh(first);
    EXPECT_TRUE(g_MeshManager.meshes.empty());
    EXPECT_NE(g_pDefaultMesh->vertexBuffer, nullptr);
}

TEST_F(MeshManager, ReleaseMeshKeepsTheOrderOfTheOthers)
{
    for (const char* path : {"a.x", "b.x", "c.x"})
        WriteText(path, kQuad);
    CVMesh* a = g_MeshManager.AddMeshFromFile("a.x");
    CVMesh* b = g_MeshManager.AddMeshFromFile("b.x");
    CVMesh* c = g_MeshManager.AddMeshFromFile("c.x");
    // The list must stay a, c; filling the gap with the last element would give the same size but
    // a different order.
    g_MeshManager.ReleaseMesh(b);
    EXPECT_EQ(g_MeshManager.meshes, (std::vector<CVMesh*>{a, c}));
}

TEST_F(MeshManager, LibraryMeshIsReadFromTheFirstEntry)
{
    SaveLibrary("object/haus.vmf", ThreeNodeFile());
    // The request differs in case from the file on disk and still loads; childCount 2 shows the
    // whole three-node tree was read from the library's first entry.
    CVMesh* mesh = g_MeshManager.AddMeshFromFile("object\\Haus.vmf");
    ASSERT_NE(mesh, g_pDefaultMesh);
    EXPECT_EQ(mesh->childCount, 2);
    EXPECT_EQ(mesh->refCount, 1);
    EXPECT_STREQ(mesh->fileName, "object\\Haus.vmf");
    EXPECT_EQ(CountLog("Loading file object\\Haus.vmf ..."), 1);
    EXPECT_EQ(CountLog("object\\Haus.vmf loaded successfully."), 1);
    EXPECT_EQ(g_MeshManager.AddMeshFromFile("OBJECT\\HAUS.VMF"), mesh);
}

TEST_F(MeshManager, TheExtensionDecidesTheLoader)
{
    // ".X" and a path that is just "x" go to the .x loader; ".x.bak" is opened as a library.
    WriteText("object/pfeil.X", kQuad);
    // A path with no dot at all still goes to the .x loader.
    WriteText("x", kQuad);
    // Saved as a library; it ends in ".bak", so the ".x" inside the name does not select the .x
    // loader.
    SaveLibrary("object/pfeil.x.bak", ThreeNodeFile());
    CVMesh* upper = g_MeshManager.AddMeshFromFile("object\\pfeil.X");
    CVMesh* bare = g_MeshManager.AddMeshFromFile("x");
    CVMesh* backup = g_MeshManager.AddMeshFromFile("object\\pfeil.x.bak");
    for (CVMesh* mesh : {upper, bare, backup})
        ASSERT_NE(mesh, g_pDefaultMesh);
    EXPECT_EQ(upper->childCount, 0);
    EXPECT_EQ(upper->faceCount, 2u);
    EXPECT_EQ(bare->faceCount, 2u);
    EXPECT_EQ(backup->childCount, 2);
}

TEST_F(MeshManager, FailuresHandOutTheDefaultMeshAndRememberNothing)
{
    // A library with an entry that is not a mesh file; an empty library; no file at all.
    {
        // A library whose single entry holds eight bytes that are not a mesh file, so LoadMesh
        // rejects it.
        CVFileLib library;
        const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(library.AddFileFromMemory(junk, sizeof(junk), "mesh", 0));
        ASSERT_TRUE(library.Save("kaputt.vmf"));
        // Magic area, protected flag 0, no entries.
        WriteText("leer.vmf", std::string("vokDataFile1.2\0\0\0\0\0\0\0", 21));
    }
    // Good meshes that data files may not name: by an absolute path or one that climbs with "..".
    SaveLibrary("haus.vmf", ThreeNodeFile());
    WriteText("pfeil.x", kQuad);
    std::filesystem::create_directories("object");
    // An absolute path to an existing good library, refused before any loading starts.
    const std::string absolute = (folder_ / "haus.vmf").string();
    const std::string absoluteX = (folder_ / "pfeil.x").string();
    struct Case
    {
        std::string path;
        std::vector<std::string> lines; // in this order, after whatever came before
    };
    // Library failures log only the listed lines. A refused .x path additionally logs the "using
    // default Mesh" line.
    const Case cases[] = {
        {"kaputt.vmf",
         {"Loading file kaputt.vmf ...", "FEHLER in CVMesh::LoadMesh(): falsche Dateiversion",
          "ERROR occured while loading kaputt.vmf!"}},
        {"leer.vmf", {"FEHLER in CVMeshManager::AddMeshFromFile(): Lib \"leer.vmf\" enthält keine Files!"}},
        {"fehlt.vmf", {"FEHLER in CVMeshManager::AddMeshFromFile(): konnte Lib \"fehlt.vmf\" nicht laden!"}},
        {absolute,
         {"FEHLER in CVMeshManager::AddMeshFromFile(): Pfad \"" + absolute +
          "\" liegt nicht im Spielordner!"}},
        {"object\\..\\haus.vmf",
         {"FEHLER in CVMeshManager::AddMeshFromFile(): Pfad \"object\\..\\haus.vmf\" liegt nicht im "
          "Spielordner!"}},
        {absoluteX,
         {"FEHLER in CVMeshManager::AddMeshFromXFile(): Pfad \"" + absoluteX +
              "\" liegt nicht im Spielordner!",
          "ERROR occured while loading " + absoluteX + ", using default Mesh!."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const size_t before = Log().size();
        // The second attempt must log the same lines again. If the failure were cached, the second
        // call would log nothing and the size check below would fail.
        for (int attempt = 0; attempt < 2; ++attempt) // tried again: a failure is not remembered
            EXPECT_EQ(g_MeshManager.AddMeshFromFile(c.path.c_str()), g_pDefaultMesh);
        const std::vector<std::string> log = Log();
        // Both attempts together add exactly twice the expected lines; only the first attempt's
        // lines are compared in order.
        ASSERT_EQ(log.size(), before + 2 * c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(log[before + i], c.lines[i]);
    }
    EXPECT_EQ(g_MeshManager.AddMeshFromFile(nullptr), g_pDefaultMesh);
    EXPECT_TRUE(g_MeshManager.meshes.empty());
    // No failure attaches a file name or a reference to the default mesh.
    EXPECT_EQ(g_pDefaultMesh->fileName, nullptr);
    EXPECT_EQ(g_pDefaultMesh->refCount, 0);
}

TEST_F(MeshManager, FailedXFileIsReportedToTheApplication)
{
    ErrorApp app;
    g_pApplication = &app;
    // A truncated .x file. The failure is passed once to the installed application with code 1 and
    // the same text as the log line.
    WriteText("object/kaputt.x", "xof 0303txt 0032\nMesh { 4; kaputt");
    EXPECT_EQ(g_MeshManager.AddMeshFromFile("object\\kaputt.x"), g_pDefaultMesh);
    const std::string text = "ERROR occured while loading object\\kaputt.x, using default Mesh!.";
    ASSERT_EQ(app.codes, std::vector<int>{1});
    EXPECT_EQ(app.texts[0], text);
    EXPECT_EQ(CountLog("CVMesh::CreateFromX(): FEHLER konnte XFile nicht laden"), 1);
    EXPECT_EQ(CountLog(text), 1);
    EXPECT_TRUE(g_MeshManager.meshes.empty());
    // Cleared so that nothing reaches the stack-local app after the test returns.
    g_pApplication = nullptr;
}

TEST_F(MeshManager, ReleaseDestroysEverythingAndWarnsAboutMeshesStillReferred)
{
    SaveLibrary("haus.vmf", ThreeNodeFile());
    CVMesh* mesh = g_MeshManager.AddMeshFromFile("haus.vmf");
    g_MeshManager.AddMeshFromFile("haus.vmf");
    ASSERT_EQ(mesh->refCount, 2);
    // Releasing warns about the mesh that still holds two references, naming it by its lower-cased
    // root node "r" rather than by its file. The default mesh gives no warning and is destroyed as
    // well, leaving no live device resources.
    g_MeshManager.Release();
    EXPECT_EQ(CountLog("WARN in CVMesh::Release: Mesh \"r\" still referred 2 times!"), 1);
    EXPECT_EQ(CountLog("WARN in"), 1); // the default mesh is not counted
    EXPECT_EQ(g_pDefaultMesh, nullptr);
    EXPECT_TRUE(g_MeshManager.meshes.empty());
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
}

TEST_F(MeshManager, WithoutDeviceAndDefaultMeshAFailedRequestGivesNull)
{
    // Release leaves no default mesh. With the device gone as well, the library request fails and
    // null comes back, since there is nothing to fall back on; a null path gives the same result.
    g_MeshManager.Release();
    gfx::Device* device = g_pD3DDevice;
    g_pD3DDevice = nullptr;
    SaveLibrary("haus.vmf", ThreeNodeFile());
    EXPECT_EQ(g_MeshManager.AddMeshFromFile("haus.vmf"), nullptr);
    EXPECT_EQ(g_MeshManager.AddMeshFromFile(nullptr), nullptr);
    EXPECT_TRUE(g_MeshManager.meshes.empty());
    // The device is restored so TearDown can release the recording device.
    g_pD3DDevice = device;
}
