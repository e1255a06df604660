#include "app/photo/Abstract_Photo.h"

#include "app/core/GameManager.h"

namespace States {

Abstract_Photo* Abstract_Photo::_instance = nullptr;

Abstract_Photo* Abstract_Photo::Instance(GameManager* host) { return InstanceOf(_instance, host); }

void Abstract_Photo::Enter(GameManager*)
{
    ui = gameManager->uiManager->arPhotoUI;
    ui->Show();
}

void Abstract_Photo::Stay(GameManager*) {}

void Abstract_Photo::Exit(GameManager*)
{
    if (ui)
        ui->Hide();
}

const eng::ClassInfo& Abstract_Photo::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Photo>("Abstract_Photo", &Abstract_Core::staticClass()).state("ui", &Abstract_Photo::ui).build();
    return info;
}

} // namespace States
