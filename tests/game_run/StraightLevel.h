// A small level for whole-game runs, written by the test into the working folder over the bundled
// one: a flat terrain at the runway's height (2 x 2 pages of 2 x 2 patches, 20,480 units a side),
// the plane at the west end of a straight line that runs east along the landing box's centre line,
// seven rings low over that line, and the landing box ahead. It takes the bundled meshes, images
// and sounds; only the level file and its terrain are new. A variant puts a steep ridge across the
// line before the first ring, or hangs the rings in another order.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "foundation/CVFileInMemory.h"
#include "game/CPLLevelTarget.h"
#include "platform/math/Math.h"
#include "tools/CloudSky.h"
#include "tools/LevelWriter.h"
#include "tools/TerrainWriter.h"

namespace gamerun
{

struct StraightLevel
{
    static constexpr float kScale = 80.0f;   // world units per terrain unit in x and z
    static constexpr float kGround = 380.0f; // the flat ground: the landing box spans 378 to 398
    static constexpr float kHalfPi = 1.57079633f;

    float lineZ = CPLLevelTarget::kRunwayBox.center.z;
    float startX = 5000.0f;     // the plane's centre at the start
    float firstRingX = 8500.0f; // the rings' centres, kRingStep apart, kRingHeight above the ground
    float ringStep = 700.0f;
    float ringHeight = 120.0f;
    // ring i (0-based, ring01 first) hangs at place slot[i] of the line
    std::vector<int> slot = {0, 1, 2, 3, 4, 5, 6};
    float ridgeX = 0.0f; // not 0: a ridge of ridgeHeight across the line at this x
    float ridgeHeight = 1400.0f;

    math::Vector3 Ring(int i) const
    {
        return math::Vector3(firstRingX + ringStep * static_cast<float>(slot[static_cast<size_t>(i)]),
                             kGround + ringHeight, lineZ);
    }

    // The ground's height at world (x, z): flat, but for the ridge, which rises over one cell of
    // 640 units on each side to a steepness no touchdown survives.
    float Height(float x, float z) const
    {
        // A hill in the far corner, away from the line: the world tree's box rises from the
        // lowest ground to three times the terrain's height span, and the rings must lie in it.
        float h = kGround;
        if (x > 17000.0f && z > 17000.0f)
            h += 400.0f;
        if (ridgeX != 0.0f)
            h += ridgeHeight * std::fmax(0.0f, 1.0f - std::fabs(x - ridgeX) / 640.0f);
        return h;
    }

    // Writes "data\\level.vlv" and "data\\strecke.vtr" into the current folder.
    bool Save() const
    {
        tools::SHeightfieldTerrain land;
        land.pagesPerSide = 2;
        land.patchesPerPageSide = 2;
        land.patchSize = 64;
        land.cellsPerPatchSide = 8; // 640 world units a cell
        land.height = [this](float x, float z) { return Height(x * kScale, z * kScale); };
        land.color = [](float, float) { return 0xFF60A040u; };
        land.pageMaterial = Textured("bilder\\detail.bmp");
        CVFileInMemory terrain;
        tools::WriteTerrainFile(terrain, tools::MakeHeightfieldTerrain(land));
        if (!tools::SaveTerrainLibrary("data/strecke.vtr", terrain))
            return false;

        tools::SLevelFile level;
        tools::SetCloudSkyAndFog(level);
        level.terrain = tools::SLevelTerrain{1, std::string("data\\strecke"), {kScale, 1.0f, kScale}};

        // The plane stands on the ground (its half height is 10), facing +x.
        tools::SObjectRecord player =
            Placed("player", "object\\plane.vms", startX, kGround + 10.0f, -kHalfPi);
        player.rotation = {0, -kHalfPi, 0};
        player.isStatic = 0;
        player.collisionMode = 0;
        level.objects.push_back(player);
        for (int i = 0; i < 7; ++i)
        {
            const std::string name = "ring0" + std::to_string(i + 1);
            const math::Vector3 at = Ring(i);
            // the opening faces along +x, the line of flight
            tools::SObjectRecord ring = Placed(name.c_str(), "object\\ring.vms", at.x, at.y, kHalfPi);
            ring.collisionMode = 1;
            level.objects.push_back(ring);
        }
        return tools::SaveLevelFile("data/level.vlv", level, tools::kLevelEntryName, true);
    }

private:
    static tools::SMaterialRecord Textured(const char* texture)
    {
        tools::SMaterialRecord m;
        m.hasMaterial = true;
        tools::SMaterialSlot slot;
        slot.present = true;
        slot.fileName = texture;
        m.slots.push_back(slot);
        return m;
    }

    tools::SObjectRecord Placed(const char* name, const char* mesh, float x, float y, float yaw) const
    {
        tools::SObjectRecord o;
        o.position = {x, y, lineZ};
        o.rotation = {0, yaw, 0};
        o.name = std::string(name);
        math::Matrix r, t;
        math::MatrixRotationYawPitchRoll(&r, yaw, 0, 0);
        math::MatrixTranslation(&t, x, y, lineZ);
        math::MatrixMultiply(&o.worldMatrix, &r, &t);
        o.meshFile = std::string(mesh);
        return o;
    }
};

} // namespace gamerun
