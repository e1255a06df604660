#pragma once
// The renderer's plain row loops compiled without auto-vectorisation, for the kernels' timing
// program only (kernels::use() takes it like any table).
#include "platform/draw/RasterKernels.h"

namespace mv::bench {

const eng::draw::kernels::Table& unvectorisedKernels();

} // namespace mv::bench
