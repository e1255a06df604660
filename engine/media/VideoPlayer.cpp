#include "engine/media/VideoPlayer.h"

namespace eng {

const ClassInfo& VideoPlayer::staticClass()
{
    static const ClassInfo info = ClassBuilder<VideoPlayer>("VideoPlayer", &Component::staticClass())
                                      .creatable()
                                      .field("source", &VideoPlayer::source)
                                      .field("loop", &VideoPlayer::loop)
                                      .build();
    return info;
}

} // namespace eng
