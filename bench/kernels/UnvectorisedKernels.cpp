// The plain loops once more, built with the compiler's auto-vectorisation off (this file's
// flags, bench/kernels/CMakeLists.txt): the loops as written, one pixel at a time, for the
// timing program to set beside both the vector code and the plain loops as the build compiles
// them (which clang vectorises by itself for WebAssembly).
#include "bench/kernels/UnvectorisedKernels.h"

#include "platform/draw/PlainKernels.h"

namespace mv::bench {

const eng::draw::kernels::Table& unvectorisedKernels()
{
    using namespace eng::draw::kernels::plain;
    static const eng::draw::kernels::Table table = {overRow, overRowFaded, tintRow, rgbToPixels, pixelsToRgb, mixAcross, mixDown, fetchTexels, "unvectorised"};
    return table;
}

} // namespace mv::bench
