/*
 * Makes the video service without an address function, so locations serve as URLs unchanged, and
 * the sound over the given assets.
 */
#include "hosts/web/media/WebMedia.h"

#include "hosts/web/media/WebAudio.h"
#include "hosts/web/media/WebVideo.h"

namespace web {

std::unique_ptr<eng::VideoService> makeVideoService() { return std::make_unique<WebVideo>(nullptr); }

std::unique_ptr<eng::AudioOutput> makeAudioOutput(const eng::AssetSource& assets) { return std::make_unique<WebAudio>(&assets); }

} // namespace web
