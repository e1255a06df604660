#pragma once
// The touch effect of the entry and menu screens: on a new press, the host's touch object
// jumps to the press point seen by the third particle camera. Main thread only.
class GameManager;

// Runs the effect when the pointer went down this frame; true when it did.
bool RunTouchEffect(GameManager& host);
