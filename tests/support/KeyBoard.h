#pragma once
// A keyboard for whole-game runs in tests and benchmarks: holds exactly the keys asked for,
// sending the transitions to the input test backend. Needs no test framework.

#include <cstdint>
#include <set>

#include "platform/input/TestBackend.h"

namespace test_support
{

// Holds exactly the keys asked for, sending the transitions to the input test backend.
class KeyBoard
{
public:
    void Hold(const std::set<uint8_t>& want)
    {
        for (uint8_t k : m_Down)
            if (!want.count(k))
                dinput::test::Key(k, false);
        for (uint8_t k : want)
            if (!m_Down.count(k))
                dinput::test::Key(k, true);
        m_Down = want;
    }

private:
    std::set<uint8_t> m_Down;
};

} // namespace test_support
