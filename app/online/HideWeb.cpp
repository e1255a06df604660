#include "app/online/HideWeb.h"

const eng::ClassInfo& HideWeb::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<HideWeb>("HideWeb", &eng::Behaviour::staticClass()).creatable().build();
    return info;
}
