#include "app/online/Abstract_Upload.h"

#include "app/core/GameManager.h"

namespace States {

Abstract_Upload* Abstract_Upload::_instance = nullptr;

Abstract_Upload* Abstract_Upload::Instance(GameManager* host) { return InstanceOf(_instance, host); }

void Abstract_Upload::Enter(GameManager*)
{
    ui = gameManager->uiManager->uploadUI;
    ui->Show();
}

void Abstract_Upload::Stay(GameManager*) {}

void Abstract_Upload::Exit(GameManager*)
{
    if (ui)
        ui->Hide();
}

const eng::ClassInfo& Abstract_Upload::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Upload>("Abstract_Upload", &Abstract_Core::staticClass()).state("ui", &Abstract_Upload::ui).build();
    return info;
}

} // namespace States
