#pragma once
// The view elements a screen or behaviour indexes. Each view's indices have names (typed by
// the element array they index, in the view's own header, e.g. app/screens/MainView.h); the
// code reaches elements only through those names, and each user lists the names it uses in
// one table beside its code, which the scene check (app/SceneRules) holds against the loaded
// views. Constant data; any thread.
#include "app/core/UITemplate.h"

#include <cstddef>
#include <span>
#include <string_view>

// The eight element arrays of a view, named as the view's fields.
enum class ViewArray { obj, img, btn, text, scrollView, sprite, rawImg, vp };

// One element of a view: an array and an index into it.
struct ViewSlot {
    ViewArray array;
    std::size_t index;
};

// An index into one array of a view, so that an index of images cannot pick a button.
template <ViewArray A>
struct ViewIndex {
    std::size_t index;
    constexpr operator ViewSlot() const { return {A, index}; }
};

using ObjIndex = ViewIndex<ViewArray::obj>;
using ImgIndex = ViewIndex<ViewArray::img>;
using BtnIndex = ViewIndex<ViewArray::btn>;
using TextIndex = ViewIndex<ViewArray::text>;
using ScrollViewIndex = ViewIndex<ViewArray::scrollView>;
using SpriteIndex = ViewIndex<ViewArray::sprite>;
using RawImgIndex = ViewIndex<ViewArray::rawImg>;
using VpIndex = ViewIndex<ViewArray::vp>;

// The element of `view` at a named index, or nullptr where there is none (or no view).
inline eng::SceneObject* At(const UITemplate* view, ObjIndex i) { return view ? At(view->obj, i.index) : nullptr; }
inline eng::Image* At(const UITemplate* view, ImgIndex i) { return view ? At(view->img, i.index) : nullptr; }
inline eng::Button* At(const UITemplate* view, BtnIndex i) { return view ? At(view->btn, i.index) : nullptr; }
inline eng::Text* At(const UITemplate* view, TextIndex i) { return view ? At(view->text, i.index) : nullptr; }
inline eng::SceneObject* At(const UITemplate* view, ScrollViewIndex i) { return view ? At(view->scrollView, i.index) : nullptr; }
inline eng::Sprite* At(const UITemplate* view, SpriteIndex i) { return view ? At(view->sprite, i.index) : nullptr; }
inline eng::RawImage* At(const UITemplate* view, RawImgIndex i) { return view ? At(view->rawImg, i.index) : nullptr; }
inline eng::VideoPlayer* At(const UITemplate* view, VpIndex i) { return view ? At(view->vp, i.index) : nullptr; }

// What one user (a screen state or a behaviour, by class name) indexes in one of the views.
struct ViewNeeds {
    std::string_view user;
    UITemplate* UIManager::*view;
    std::span<const ViewSlot> slots;
};
