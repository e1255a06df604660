#pragma once
// The host's entry points to the browser's media: the video service (its players hand it the
// address the scene's assets give a clip) and the sound, which reads a clip's file through
// the scene's assets. The page calls createMediaService(Module) (media.js) before the module's
// first frame. Made and owned by the web host's composition; main thread only; WebAssembly
// builds only.
#include "engine/assets/AssetSource.h"
#include "engine/media/Audio.h"
#include "engine/media/VideoBackend.h"

#include <memory>

namespace web {

std::unique_ptr<eng::VideoService> makeVideoService();
// `assets` outlives the output.
std::unique_ptr<eng::AudioOutput> makeAudioOutput(const eng::AssetSource& assets);

} // namespace web
