#pragma once
// Trigonometry that gives the same bits on every processor and C library. The C library's
// float functions differ in the last bit between machines (x86-64 and arm64 glibc already
// disagree on tan, asin, acos and atan2), and a phone's C library is another one again; where
// a pose or a decision depends on an angle, that difference would reach a trace. These use
// only additions, multiplications, divisions and square roots in double precision (each
// rounded as IEEE 754 prescribes, and never fused: the build has -ffp-contract=off), then round
// once to float: nearly always the correctly rounded result. Angles in radians; any thread.
namespace eng::math {

float sin(float x);
float cos(float x);
float tan(float x);
float asin(float x); // NaN outside [-1, 1]
float acos(float x); // NaN outside [-1, 1]
float atan2(float y, float x);

} // namespace eng::math
