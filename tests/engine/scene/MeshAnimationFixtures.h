// Helpers shared by the mesh animation tests: distinct keys, hand-built trees, log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/scene/CVMeshAnimation.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"
#include "platform/math/Math.h"

namespace anim_test
{
using math::Matrix;

// Key k of a track moves by k along x, so a written matrix tells which key was used.
inline Matrix IndexKey(int k)
{
    Matrix m;
    math::MatrixTranslation(&m, float(k), 0.0f, 0.0f);
    return m;
}

// Rotation and translation: products of these do not commute, so parent and child order shows.
inline Matrix Turn(float angle, float x, float y, float z)
{
    Matrix r, t, m;
    math::MatrixRotationY(&r, angle);
    math::MatrixTranslation(&t, x, y, z);
    math::MatrixMultiply(&m, &r, &t);
    return m;
}

inline Matrix Identity()
{
    Matrix m;
    math::MatrixIdentity(&m);
    return m;
}

inline Matrix Mul(const Matrix& a, const Matrix& b)
{
    Matrix m;
    math::MatrixMultiply(&m, &a, &b);
    return m;
}

// A node with the given keys, rate and length.
inline CVMeshAnimation* Node(std::vector<Matrix> keys, float rate = 0.0f, float length = 0.0f)
{
    auto* node = new CVMeshAnimation();
    delete[] node->keys;
    node->keys = new Matrix[keys.size()];
    std::memcpy(node->keys, keys.data(), keys.size() * sizeof(Matrix));
    node->keyCount = static_cast<int32_t>(keys.size());
    node->rate = rate;
    node->length = length;
    return node;
}

// A node of n keys IndexKey(0 .. n-1).
inline CVMeshAnimation* Track(int n, float rate = 0.0f, float length = 0.0f)
{
    std::vector<Matrix> keys;
    for (int k = 0; k < n; ++k)
        keys.push_back(IndexKey(k));
    return Node(keys, rate, length);
}

inline CVMeshAnimation* With(CVMeshAnimation* node, std::initializer_list<CVMeshAnimation*> children)
{
    for (CVMeshAnimation* child : children)
        node->AddChild(child);
    return node;
}

// The bytes of a stream from its first byte, and a stream over given bytes.
inline std::vector<uint8_t> Bytes(const CVFileInMemory& file)
{
    return {file.data, file.data + file.size};
}

inline void Load(CVFileInMemory& file, const std::vector<uint8_t>& bytes)
{
    auto* buffer = new uint8_t[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    file.Attach(buffer, static_cast<uint32_t>(bytes.size()));
}

template <typename T> void Patch(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// Captures what the engine log writes while it lives.
class LogCapture
{
public:
    // One file per test and process: CTest runs the tests side by side.
    LogCapture()
        : path_(::testing::TempDir() + "anim_" + TestName() + "_" + std::to_string(getpid()) + ".txt")
    {
        g_EngineLog.Open(path_.c_str());
    }
    ~LogCapture()
    {
        g_EngineLog.Close();
        std::remove(path_.c_str());
    }

    std::string Text()
    {
        g_EngineLog.Close();
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static std::string TestName()
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
        {
            if (c == '/')
                c = '_'; // parameterised test names hold slashes
        }
        return name;
    }

    std::string path_;
};

inline int Occurrences(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}
} // namespace anim_test
