#pragma once
// The scene's stored reference library as files to read: each marker's name, its picture's
// asset and its printed width as the room gives it. Reads no picture and needs no OpenCV, so
// that a web page, whose tracker reads the pictures in a worker's module, links none. Any
// thread (the scene is only read).
#include <string>
#include <vector>

namespace eng {
class AssetSource;
class Scene;
}

namespace runner {

struct ReferenceFile {
    std::string name;
    std::string picture;                     // the asset, as the scene names it
    const eng::AssetSource* assets = nullptr; // the scene's (any thread)
    double widthMetres = 0;
};
// Empty with `error` set when the scene has no library or a marker has no picture.
std::vector<ReferenceFile> sceneReferenceFiles(const eng::Scene& scene, std::string& error);

} // namespace runner
