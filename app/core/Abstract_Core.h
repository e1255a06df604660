#pragma once
// The screen-state contract: each screen is a plain object created once on first use and
// reached through its static Instance(host); the host calls Enter, Stay and Exit.
// Main thread only.
#include "engine/reflect/ClassInfo.h"

#include <functional>
#include <vector>

class GameManager;

namespace States {

class Abstract_Core : public eng::Object {
    MV_OBJECT(Abstract_Core)
public:
    // The shared host through which every state reaches it; written by every Instance call.
    static GameManager* gameManager;

    virtual void Enter(GameManager* host) = 0;
    virtual void Stay(GameManager* host) = 0;
    virtual void Exit(GameManager* host) = 0;

    // Forgets every state, as a new process would; used when the app is launched again in
    // the same process (tests, the scenario runner's relaunch).
    static void ResetAll();
    // Called by InstanceOf when it creates a state.
    static void RegisterReset(void (*reset)());

protected:
    Abstract_Core() {}

private:
    static std::vector<void (*)()>& resets();
};

// The accessor every state shares: create on first use, record the host, return it.
template <class T>
T* InstanceOf(T*& instance, GameManager* host)
{
    if (!instance) {
        instance = new T();
        Abstract_Core::RegisterReset([] {
            delete T::_instance;
            T::_instance = nullptr;
        });
    }
    Abstract_Core::gameManager = host;
    return instance;
}

// What every concrete state declares alike: its singleton accessor Instance(host) and the
// private static `_instance` it keeps. Placed right after MV_OBJECT, before `public:`.
#define MV_SCREEN_STATE(T)                                                                  \
public:                                                                                     \
    static T* Instance(GameManager* host) { return InstanceOf(_instance, host); }          \
                                                                                            \
private:                                                                                    \
    template <class U>                                                                      \
    friend U* InstanceOf(U*&, GameManager*);                                                \
    inline static T* _instance = nullptr;

} // namespace States
