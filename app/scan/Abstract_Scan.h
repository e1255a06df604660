#pragma once
// The AR marker scan screen with the controls for the current marker's video.
// FIXME: for now the state only shows its view on entry and hides it on exit.
#include "app/core/Abstract_Core.h"

class UITemplate;

namespace States {

class Abstract_Scan final : public Abstract_Core {
    MV_OBJECT(Abstract_Scan)
public:
    static Abstract_Scan* Instance(GameManager* host);

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    UITemplate* ui = nullptr;

private:
    template <class T>
    friend T* InstanceOf(T*&, GameManager*);
    static Abstract_Scan* _instance;
    Abstract_Core* core = nullptr;
};

} // namespace States
