#pragma once
// Names of the splash view's elements (splashUI) that the splash screen indexes.
#include "app/core/ViewNeeds.h"

namespace SplashView {
inline constexpr ObjIndex FirstPicture{0};  // shown for the first 7 s
inline constexpr ObjIndex SecondPicture{1}; // shown from 8 s to 11 s
} // namespace SplashView
