#pragma once
// Takes a picture of the whole screen once it has been drawn and stores it: in the normal
// path (OnClick, OnClickCaptureBtn) into the gallery album "Moonvale AR" through the
// gallery service; in the folder path (StartCapture) as a PNG file under the app's data
// folder, with a small preview on `img`. A behaviour the scene author attaches and binds;
// main thread only, with PNG encoding and writing on the background worker.
#include "engine/core/DateTime.h"
#include "engine/scene/Component.h"
#include "engine/scene/Sequence.h"

#include <string>
#include <vector>

namespace eng {
class Image;
class SceneObject;
class Texture;
} // namespace eng

class ScreenShot_b final : public eng::Behaviour {
    MV_OBJECT(ScreenShot_b)
public:
    eng::Image* img = nullptr;
    std::vector<eng::SceneObject*> m_objEnable;
    std::vector<eng::SceneObject*> m_objDisable;
    std::string strLocal;

    void OnClick();
    void OnClickCaptureBtn();
    eng::Sequence TakeScreenshotAndSave();
    eng::Sequence StartCapture();

    static constexpr const char* kAlbum = "Moonvale AR";
    static constexpr const char* kFolder = "mnt/sdcard/DCIM/Camera/Moonvale AR";
    // "yyyy-MM-dd_HH-mm-ss_{0}.png", for the gallery to fill in.
    static std::string GalleryPattern(const eng::CivilTime& t);
    // "Moonvale AR" + y + "_" + M + "_" + d + "_" + H + m + s + ".png", numbers unpadded.
    static std::string FolderFileName(const eng::CivilTime& t);

private:
    void FillFromScreen(eng::Texture& texture) const;
    void FillBlack(eng::Texture& texture) const;
    // strLocal below the data folder; empty when it would leave it or there is none.
    std::string FolderPath(std::string& error) const;
    bool EnsureFolder(const std::string& folder, std::string& error) const;

    int m_captures = 0; // names the textures of StartCapture's previews
};
