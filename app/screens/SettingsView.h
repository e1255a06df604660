#pragma once
// Names of the settings view's elements (settingsUI) that the sound toggle indexes.
#include "app/core/ViewNeeds.h"

namespace SettingsView {
inline constexpr ImgIndex ToggleIcon{0};
inline constexpr SpriteIndex SoundOn{0};
inline constexpr SpriteIndex SoundOff{1};
inline constexpr ScrollViewIndex VolumeBar{0}; // carries the ScrollFilled
} // namespace SettingsView
