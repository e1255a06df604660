#pragma once
// Turns the AR framework's image tracking into marker content: for markers 01 to 08 a content
// copy follows the printed marker and plays that marker's video; a marker lost for 0.1 s shows
// its pop-up instead; marker 09 hands over to the ticket video and view. A scene behaviour
// that works only while its object is shown; main thread only.
#include "app/scan/ScanView.h"
#include "engine/ar/ArComponents.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Ui.h"

#include <map>
#include <span>
#include <string>
#include <vector>

class GameManager;

class DynamicImageLibrary final : public eng::Behaviour {
    MV_OBJECT(DynamicImageLibrary)
public:
    eng::ArReferenceImageLibrary* m_ImageLibrary = nullptr;
    eng::ArTrackedImageManager* m_TrackedImageManager = nullptr;
    GameManager* gameManager = nullptr;
    std::vector<eng::SceneObject*> onPlacePrefabs;
    std::vector<eng::SceneObject*> m_MarkerLessPop;
    std::vector<eng::Text*> logText;

    std::map<std::string, eng::SceneObject*> m_PrefabDictionary;
    std::vector<eng::ArTrackedImage*> m_TrackedImageList;
    std::map<std::string, eng::SceneObject*> m_CameraDictionary;
    std::string currTrackedImageName;
    eng::ArTrackedImage* currentTrackedImage = nullptr;
    std::string r_name;
    eng::SceneObject* prefabDic = nullptr;
    std::string prevContainer;
    std::string currContainer;
    float timer = 0;
    bool isMarkerLost = false;
    int activePrefabCount = 0;

    // How long the current marker may be out of the tracking state before it counts as lost.
    static constexpr float kLossSeconds = 0.1f;

    void OnTrackedImagesChanged(const eng::ArTrackedImagesChanged& eventArgs);
    void SetVideo(const std::string& _name, eng::SceneObject* _object);
    static int GetIndex(const std::string& name);

    // The view elements the tracker indexes (checked when the scene loads).
    static std::span<const ViewNeeds> viewNeeds();

protected:
    void onStart() override;
    void onShown() override;
    void onHidden() override;
    void onUpdate() override;

private:
    void heldPath();
    void searchPath();
    void popupHide();
    void hideAllCopies();
    void hideRecordedCameras();
    void unmuteAllMarkerVideos();
    void ticketHandOver();
    eng::SceneObject* scanObj(ObjIndex i) const;
    eng::Image* scanImg(ImgIndex i) const;
    int m_subscription = 0;
};
