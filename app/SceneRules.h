#pragma once
// Rules of the app that a loaded scene must meet beyond its types and fields: every view
// element that a screen or behaviour indexes exists. The elements come from the tables
// that each user declares beside its code (viewNeeds(), see app/core/ViewNeeds.h). Checked
// once, after loading and before launch; main thread only.
#include "app/core/ViewNeeds.h"

#include <span>
#include <string>
#include <vector>

// Every table of the app: the screens, the host and the marker tracker.
std::vector<ViewNeeds> AppViewNeeds();

// The first need that `views` does not meet, as "FILE: /View/Path: UITemplate.obj[7]:
// required by Abstract_Main, the view has 7"; empty when all are met.
std::string CheckViewNeeds(const UIManager& views, std::span<const ViewNeeds> needs, const std::string& file);

// CheckViewNeeds with AppViewNeeds().
std::string CheckSceneRules(const UIManager& views, const std::string& file);
