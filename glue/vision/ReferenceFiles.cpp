/*
 * Turns the scene's reference image library into a list of pictures to read, in the library's
 * order. The first library met in the scene tree is used, its names and images are paired by
 * index, and the standard room is asked for each printed width.
 */
#include "glue/vision/ReferenceFiles.h"

#include "engine/ar/ArComponents.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "platform/sim/SimRoom.h"

namespace runner {

namespace {

// The printed width of a marker: as the room has it (the pictures are the whole marker).
double printedWidth(const std::string& name)
{
    const sim::RoomMarker* m = sim::SimRoom::standard().marker(name);
    // A name the room does not know gets 0.3.
    return m ? m->size : 0.3;
}

} // namespace

std::vector<ReferenceFile> sceneReferenceFiles(const eng::Scene& scene, std::string& error)
{
    const eng::AssetSource* assets = scene.services().assets;
    if (!assets) {
        error = "the scene has no assets to read its reference pictures from";
        return {};
    }
    const eng::ArReferenceImageLibrary* library = nullptr;
    // The cast only serves forEach, which visits objects as non-const.
    const_cast<eng::Scene&>(scene).root().forEach([&](eng::SceneObject& o) {
        if (!library)
            library = o.get<eng::ArReferenceImageLibrary>();
    });
    if (!library || library->names.empty()) {
        error = "the scene has no reference image library";
        return {};
    }
    std::vector<ReferenceFile> files;
    for (std::size_t i = 0; i < library->names.size(); ++i) {
        // The images may be fewer than the names; one name without a picture empties the whole
        // result.
        const eng::Sprite* sprite = i < library->images.size() ? library->images[i] : nullptr;
        if (!sprite || sprite->path.empty()) {
            error = "the reference image " + library->names[i] + " has no picture";
            return {};
        }
        files.push_back({library->names[i], sprite->path, assets, printedWidth(library->names[i])});
    }
    return files;
}

} // namespace runner
