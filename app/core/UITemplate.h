#pragma once
// One view of the app: eight parallel arrays of its elements, addressed by index by the
// screens. Showing or hiding the view means its root object. Main thread only.
#include "engine/media/VideoPlayer.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Ui.h"

#include <vector>

class UITemplate final : public eng::Behaviour {
    MV_OBJECT(UITemplate)
public:
    std::vector<eng::SceneObject*> obj;
    std::vector<eng::Image*> img;
    std::vector<eng::Button*> btn;
    std::vector<eng::Text*> text;
    std::vector<eng::SceneObject*> scrollView;
    std::vector<eng::Sprite*> sprite;
    std::vector<eng::RawImage*> rawImg;
    std::vector<eng::VideoPlayer*> vp;

    void Show() { object().show(); }
    void Hide() { object().hide(); }
};

// Element i of a view's array, or nullptr where the view has none.
template <class T>
T* At(const std::vector<T*>& elements, std::size_t i)
{
    return i < elements.size() ? elements[i] : nullptr;
}

// The eleven views.
class UIManager final : public eng::Behaviour {
    MV_OBJECT(UIManager)
public:
    UITemplate* splashUI = nullptr;
    UITemplate* userTermUI = nullptr;
    UITemplate* mainUI = nullptr;
    UITemplate* arPhotoUI = nullptr;
    UITemplate* arScanUI = nullptr;
    UITemplate* webUI = nullptr;
    UITemplate* settingsUI = nullptr;
    UITemplate* popupUI = nullptr;
    UITemplate* uploadUI = nullptr;
    UITemplate* tiketUI = nullptr;
    UITemplate* onlyUserTermUI = nullptr;
};
