#pragma once
// The AR photo screen: a frame placed on a detected plane, posed towards the camera.
// FIXME: for now the state only shows its view on entry and hides it on exit.
#include "app/core/Abstract_Core.h"

class UITemplate;

namespace States {

class Abstract_Photo final : public Abstract_Core {
    MV_OBJECT(Abstract_Photo)
public:
    static Abstract_Photo* Instance(GameManager* host);

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    UITemplate* ui = nullptr;

private:
    template <class T>
    friend T* InstanceOf(T*&, GameManager*);
    static Abstract_Photo* _instance;
    Abstract_Core* core = nullptr;
};

} // namespace States
