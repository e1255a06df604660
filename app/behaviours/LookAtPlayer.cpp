/*
 * Aims the object at the target's current position on each update, with no easing, so a moving
 * target is followed at once; without a target the rotation stays.
 */
#include "app/behaviours/LookAtPlayer.h"

void LookAtPlayer::onUpdate()
{
    if (targetTr)
        object().lookAt(targetTr->position(), {0, 1, 0});
}

const eng::ClassInfo& LookAtPlayer::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<LookAtPlayer>("LookAtPlayer", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("targetTr", &LookAtPlayer::targetTr)
                                           .build();
    return info;
}
