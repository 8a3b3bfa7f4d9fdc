#pragma once
// The two default bodies of one-argument virtual operations that do nothing useful in a base
// class: "return 0" (e.g. a collision test or a loader that does not apply) and "do nothing"
// (e.g. a spawn or a save without state). Overrides call them, or simply do the same.

template <typename A> inline int DefaultReturnZero(A)
{
    return 0;
}

template <typename A> inline void DefaultDoNothing(A) {}
