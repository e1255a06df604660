#pragma once
// Names of the scan view's elements (arScanUI) that the scan screen and the marker tracker
// index.
#include "app/core/ViewNeeds.h"

namespace ScanView {
inline constexpr ObjIndex Prompt{0};      // while no marker content is up
inline constexpr ObjIndex MarkerPanel{1}; // while a marker's content is up

inline constexpr ImgIndex PromptLook1{1}; // shown again when the tracker stops
inline constexpr ImgIndex PromptLook2{2};
inline constexpr ImgIndex PlayingLook{3};
inline constexpr ImgIndex SoundLook{4};   // shown, never hidden
inline constexpr ImgIndex PausedLook{5};
inline constexpr ImgIndex MutedLook{6};   // hidden, never shown

inline constexpr BtnIndex Exit{0};
inline constexpr BtnIndex Exit2{1};
inline constexpr BtnIndex Restart{2};
inline constexpr BtnIndex Pause{3};
inline constexpr BtnIndex Mute{4};        // the scene binds it; the exit shows it again
inline constexpr BtnIndex Play{5};
} // namespace ScanView
