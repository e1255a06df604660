/*
 * Registers the element arrays of a view and the view references of the manager under string
 * names. Both functions build their table on the first call and return the same object from then
 * on.
 */
#include "app/core/UITemplate.h"

const eng::ClassInfo& UITemplate::staticClass()
{
    // Each name is paired with a member pointer, so a new element array needs a member in the
    // header and a line here, plus a ViewArray value, an index alias and an At overload before
    // screens can reach it by a named index.
    static const eng::ClassInfo info = eng::ClassBuilder<UITemplate>("UITemplate", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("obj", &UITemplate::obj)
                                           .field("img", &UITemplate::img)
                                           .field("btn", &UITemplate::btn)
                                           .field("text", &UITemplate::text)
                                           .field("scrollView", &UITemplate::scrollView)
                                           .field("sprite", &UITemplate::sprite)
                                           .field("rawImg", &UITemplate::rawImg)
                                           .field("vp", &UITemplate::vp)
                                           .build();
    return info;
}

const eng::ClassInfo& UIManager::staticClass()
{
    // webUI and onlyUserTermUI are registered without the true that the other nine pass. A new
    // view must be a UITemplate* member, since ViewNeeds refers to views through pointers of that
    // type.
    static const eng::ClassInfo info = eng::ClassBuilder<UIManager>("UIManager", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("splashUI", &UIManager::splashUI, true)
                                           .field("userTermUI", &UIManager::userTermUI, true)
                                           .field("mainUI", &UIManager::mainUI, true)
                                           .field("arPhotoUI", &UIManager::arPhotoUI, true)
                                           .field("arScanUI", &UIManager::arScanUI, true)
                                           .field("webUI", &UIManager::webUI)
                                           .field("settingsUI", &UIManager::settingsUI, true)
                                           .field("popupUI", &UIManager::popupUI, true)
                                           .field("uploadUI", &UIManager::uploadUI, true)
                                           .field("tiketUI", &UIManager::tiketUI, true)
                                           .field("onlyUserTermUI", &UIManager::onlyUserTermUI)
                                           .build();
    return info;
}
