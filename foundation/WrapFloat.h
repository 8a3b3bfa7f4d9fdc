#pragma once
// WrapFloat: reduces x by whole multiples of `period` toward zero. Non-negative x ends in
// [0, period), negative x in (-period, 0]; a value already inside is returned unchanged.
// A non-finite x, or a period that is not above 0, gives 0.

float WrapFloat(float x, const float& period);
