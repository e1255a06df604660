#include "app/photo/ScreenShot_b.h"

const eng::ClassInfo& ScreenShot_b::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<ScreenShot_b>("ScreenShot_b", &eng::Behaviour::staticClass()).creatable().build();
    return info;
}
