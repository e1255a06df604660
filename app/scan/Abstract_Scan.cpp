#include "app/scan/Abstract_Scan.h"

#include "app/core/GameManager.h"

namespace States {

Abstract_Scan* Abstract_Scan::_instance = nullptr;

Abstract_Scan* Abstract_Scan::Instance(GameManager* host) { return InstanceOf(_instance, host); }

void Abstract_Scan::Enter(GameManager*)
{
    ui = gameManager->uiManager->arScanUI;
    ui->Show();
}

void Abstract_Scan::Stay(GameManager*) {}

void Abstract_Scan::Exit(GameManager*)
{
    if (ui)
        ui->Hide();
}

const eng::ClassInfo& Abstract_Scan::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<Abstract_Scan>("Abstract_Scan", &Abstract_Core::staticClass()).state("ui", &Abstract_Scan::ui).build();
    return info;
}

} // namespace States
