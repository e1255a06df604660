#pragma once
// Names of the main view's elements (mainUI) that the main menu and the host index.
#include "app/core/ViewNeeds.h"

namespace MainView {
inline constexpr ObjIndex Visual{0};        // the main visual ("Shine")
inline constexpr ObjIndex SceneIntro{1};    // "SceneOn" on the first entry of each run
inline constexpr ObjIndex SettingsPanel{3};
inline constexpr ObjIndex ExitPopup{4};     // the back key's pop-up
inline constexpr ObjIndex LivePanel{5};
inline constexpr ObjIndex FirstVisit{6};    // the first-visit panel
inline constexpr ObjIndex EntryNotice{7};   // shown on entry unless the web switch is open

// The five menu entries (home, photo, scan, live, settings): entry i has button, icon and
// caption i, and i is its CoverState value.
inline constexpr std::size_t kEntryCount = 5;
inline constexpr std::size_t kScanEntry = 2; // always looks highlighted
constexpr BtnIndex Entry(std::size_t i) { return {i}; }
constexpr ImgIndex Icon(std::size_t i) { return {i}; }
constexpr TextIndex Caption(std::size_t i) { return {i}; }

inline constexpr ImgIndex Highlight{5};     // glides to the highlighted entry
inline constexpr BtnIndex VisualTap{5};     // the main visual's tap area
inline constexpr BtnIndex Stream{6};        // the streaming button
} // namespace MainView
