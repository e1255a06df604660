#include "app/photo/ScrollbarContent.h"

const eng::ClassInfo& ScrollbarContent::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<ScrollbarContent>("ScrollbarContent", &eng::Behaviour::staticClass()).creatable().build();
    return info;
}
