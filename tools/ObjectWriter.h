#pragma once
// Writer of the 3D-object record and of the level's objects section, the bytes that
// CV3DObject::LoadFromFile and CV3DObjectManager::LoadFromStream read. Plain bytes (little-endian),
// so the data generator and the tests write them without the engine.
//
// Record: int32 unused; float32 position x y z; float32 rotation pitch yaw roll; int32 matrix
// locked; int32 show; string name; 16 float32 world matrix; int32 has mesh [string mesh file];
// int32 shadow block [int32 shadow wanted [material record]]; int32 magic 0xEA96, type, collision
// mode, static flag. Strings: int32 length counting the NUL, then the bytes and the NUL.
#include <cstdint>  // Required for: int32_t
#include <optional> // Required for: std::optional
#include <string>   // Required for: std::string
#include <vector>   // Required for: std::vector

#include "platform/math/Math.h"   // Required for: math::Vector3, math::Matrix
#include "tools/MaterialWriter.h" // Required for: SMaterialRecord

class CVFileInMemory;

namespace tools
{

struct SObjectRecord
{
    int32_t unused = 0;
    math::Vector3 position{0, 0, 0};
    math::Vector3 rotation{0, 0, 0}; // pitch, yaw, roll
    int32_t matrixLocked = 0;
    int32_t show = 1;
    std::optional<std::string> name; // none: length 0
    math::Matrix worldMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::optional<std::string> meshFile; // none: has mesh 0
    int32_t shadowBlock = 0;
    int32_t shadowWanted = 0;       // written when shadowBlock is non-zero
    SMaterialRecord shadowMaterial; // written when both shadow fields are non-zero
    int32_t magic = 0xEA96;
    int32_t type = 1;
    int32_t collisionMode = 0;
    int32_t isStatic = 1;
};

// Appends one 3D-object record.
void WriteObjectRecord(CVFileInMemory& out, const SObjectRecord& record);

// Appends the objects section: unused int32, the count (default: records.size()), the records.
void WriteObjectSection(CVFileInMemory& out, const std::vector<SObjectRecord>& records,
                        std::optional<int32_t> count = std::nullopt, int32_t unused = 0);

} // namespace tools
