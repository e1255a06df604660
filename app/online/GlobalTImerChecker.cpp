#include "app/online/GlobalTImerChecker.h"

const eng::ClassInfo& GlobalTImerChecker::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<GlobalTImerChecker>("GlobalTImerChecker", &eng::Behaviour::staticClass()).creatable().build();
    return info;
}
