#include "hosts/web/media/WebMedia.h"

#include "hosts/web/media/WebAudio.h"
#include "hosts/web/media/WebVideo.h"

namespace web {

namespace {

std::function<std::string(const std::string&)> addressOf(const eng::AssetSource& assets)
{
    return [&assets](const std::string& name) {
        if (name.rfind("http://", 0) == 0 || name.rfind("https://", 0) == 0)
            return name;
        return assets.locate(name);
    };
}

} // namespace

std::unique_ptr<eng::VideoService> makeVideoService() { return std::make_unique<WebVideo>(nullptr); }

std::unique_ptr<eng::AudioOutput> makeAudioOutput(const eng::AssetSource& assets) { return std::make_unique<WebAudio>(addressOf(assets)); }

} // namespace web
