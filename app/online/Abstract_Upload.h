#pragma once
// The streaming video screen with pause, play and a seekable progress bar.
// FIXME: for now the state only shows its view on entry and hides it on exit.
#include "app/core/Abstract_Core.h"

class UITemplate;

namespace States {

class Abstract_Upload final : public Abstract_Core {
    MV_OBJECT(Abstract_Upload)
public:
    static Abstract_Upload* Instance(GameManager* host);

    void Enter(GameManager* host) override;
    void Stay(GameManager* host) override;
    void Exit(GameManager* host) override;

    UITemplate* ui = nullptr;

private:
    template <class T>
    friend T* InstanceOf(T*&, GameManager*);
    static Abstract_Upload* _instance;
    Abstract_Core* core = nullptr;
};

} // namespace States
