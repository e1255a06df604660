#pragma once
// What an input backend keeps between two samples: a press (a key, a mouse button, a finger)
// whose press and release both came between two frames still shows as held for one frame,
// and the fingers of a touch screen, each given the smallest finger id not in use. Owned by
// one input backend; its thread only.
#include "engine/input/Input.h"
#include "engine/math/Math.h"

#include <algorithm>
#include <map>
#include <vector>

namespace eng {

inline TouchPhase touchPhase(bool held, bool wasHeld, Vec2 at, Vec2 before)
{
    if (!held)
        return TouchPhase::Ended;
    if (!wasHeld)
        return TouchPhase::Began;
    return at == before ? TouchPhase::Stationary : TouchPhase::Moved;
}

// One held thing, with a press that has not been sampled yet kept down until it has.
struct HeldPress {
    bool down = false;
    bool unsampled = false;
    bool releaseLater = false;

    void press()
    {
        down = unsampled = true;
        releaseLater = false;
    }
    void release()
    {
        if (unsampled)
            releaseLater = true;
        else
            down = false;
    }
    // The state to report now; a deferred release follows in the next sample.
    bool take()
    {
        const bool held = down;
        unsampled = false;
        if (releaseLater)
            releaseLater = down = false;
        return held;
    }
};

// The fingers on a touch screen, keyed by the backend's own id for each.
template <class Key>
class FingerPresses {
public:
    // A finger put down; a new one takes the smallest id from `firstId` up that no listed
    // finger has (a finger lifted but not yet reported keeps its id until it is).
    void down(Key key, Vec2 at, int firstId = 0)
    {
        auto it = m_fingers.find(key);
        if (it == m_fingers.end()) {
            Finger f;
            f.id = freeId(firstId); // before it is listed itself
            it = m_fingers.emplace(key, f).first;
        }
        it->second.press.press();
        it->second.position = at;
    }
    // Moves and lifts of a finger that is not down are ignored (a mouse moving with no button).
    void moved(Key key, Vec2 at)
    {
        if (Finger* f = heldFinger(key))
            f->position = at;
    }
    void up(Key key, Vec2 at)
    {
        if (Finger* f = heldFinger(key)) {
            f->position = at;
            f->press.release();
        }
    }
    bool held(Key key) const
    {
        auto it = m_fingers.find(key);
        return it != m_fingers.end() && it->second.press.down;
    }

    // Appends the touches of this sample (down now, or lifted since the last sample), and calls
    // `each(key, touch, held)` for each; a finger reported lifted is forgotten.
    template <class Each>
    void sample(std::vector<Touch>& touches, Each&& each)
    {
        for (auto it = m_fingers.begin(); it != m_fingers.end();) {
            Finger& f = it->second;
            const bool held = f.press.take();
            if (held || f.reported) {
                touches.push_back({f.id, f.position, touchPhase(held, f.reported, f.position, f.lastPosition)});
                each(it->first, touches.back(), held);
            }
            f.reported = held;
            f.lastPosition = f.position;
            if (!held && !f.press.down)
                it = m_fingers.erase(it);
            else
                ++it;
        }
    }

private:
    struct Finger {
        int id = 0;
        HeldPress press;
        bool reported = false; // was down in the last sample
        Vec2 position, lastPosition;
    };

    Finger* heldFinger(Key key)
    {
        auto it = m_fingers.find(key);
        return it != m_fingers.end() && it->second.press.down ? &it->second : nullptr;
    }
    int freeId(int firstId) const
    {
        for (int id = firstId;; ++id)
            if (std::none_of(m_fingers.begin(), m_fingers.end(), [id](const auto& f) { return f.second.id == id; }))
                return id;
    }

    std::map<Key, Finger> m_fingers;
};

} // namespace eng
