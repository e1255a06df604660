#pragma once
// Names of the photo view's elements (arPhotoUI) that the photo screen indexes.
#include "app/core/ViewNeeds.h"

namespace PhotoView {
inline constexpr ObjIndex DonePanel{2};       // shown by done, trigger "Done"
inline constexpr ObjIndex PlacedControls{7};  // while the frame is placed
inline constexpr ObjIndex PlacingControls{8}; // while placing
inline constexpr ObjIndex Guide{9};           // until a surface is found

inline constexpr BtnIndex Exit{0};
inline constexpr BtnIndex Done{1};
inline constexpr std::size_t kFrameCount = 4;
constexpr BtnIndex FrameButton(std::size_t frame) { return {2 + frame}; } // frames 0 to 3
inline constexpr BtnIndex PlaceAgain{7};      // back to placing
} // namespace PhotoView
