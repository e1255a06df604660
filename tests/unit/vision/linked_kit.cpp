// The unit tests link the marker tracker: the runner is handed it instead of opening the
// vision module (which lies beside the program, not beside the tests).
#include "session/VisionKit.h"

namespace {

const bool handedOver = (runner::useVisionKit(&runner::linkedVisionKit()), true);

} // namespace
