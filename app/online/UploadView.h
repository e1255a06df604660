#pragma once
// Names of the streaming view's elements (uploadUI) that the streaming screen indexes.
#include "app/core/ViewNeeds.h"

namespace UploadView {
inline constexpr ObjIndex Surface{0}; // carries the raw image the video is drawn on
inline constexpr BtnIndex Pause{0};
inline constexpr BtnIndex Play{1};
inline constexpr BtnIndex Exit{2};
inline constexpr BtnIndex Extra{3};   // its click list is the scene's
} // namespace UploadView
