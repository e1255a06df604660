#pragma once
// Names of the terms view's elements (userTermUI) that the terms screen indexes.
#include "app/core/ViewNeeds.h"

namespace TermsView {
inline constexpr BtnIndex Decline{0}; // opens the pop-up view
inline constexpr BtnIndex Agree{1};   // leads to the main menu
} // namespace TermsView
