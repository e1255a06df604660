#include "app/scan/DynamicImageLibrary.h"

const eng::ClassInfo& DynamicImageLibrary::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<DynamicImageLibrary>("DynamicImageLibrary", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("m_MarkerLessPop", &DynamicImageLibrary::m_MarkerLessPop)
                                           .build();
    return info;
}
