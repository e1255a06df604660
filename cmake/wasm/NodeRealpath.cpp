// realpath for the WebAssembly build, which runs on the host's files through node (NODERAWFS):
// the C library's own walks a path a component at a time, each step a call into node that
// fails for a component that is no link (most of them), which made the scene's assets
// (canonicalised on every read) cost more than the rest of a scenario's start. Here it is one
// call to the system's realpath through node (fs.realpathSync.native), the same answers and
// errors as the native program's. Linked into the WebAssembly program only; any thread.
#include <emscripten.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// 0, or which error: the codes are this file's own (node names errors, the C library numbers them).
// clang-format off
EM_JS(int, mvNodeRealpath, (const char* path, char* out, int size), {
    try {
        var r = require('fs').realpathSync.native(UTF8ToString(path));
        if (lengthBytesUTF8(r) + 1 > size) return 5;
        stringToUTF8(r, out, size);
        return 0;
    } catch (e) {
        return { ENOENT: 1, ENOTDIR: 2, EACCES: 3, ELOOP: 4, ENAMETOOLONG: 5 }[e.code] || 6;
    }
});
// clang-format on

} // namespace

extern "C" char* realpath(const char* path, char* resolved)
{
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    if (!*path) {
        errno = ENOENT;
        return nullptr;
    }
    char buffer[PATH_MAX];
    switch (mvNodeRealpath(path, buffer, sizeof buffer)) {
    case 0: break;
    case 1: errno = ENOENT; return nullptr;
    case 2: errno = ENOTDIR; return nullptr;
    case 3: errno = EACCES; return nullptr;
    case 4: errno = ELOOP; return nullptr;
    case 5: errno = ENAMETOOLONG; return nullptr;
    default: errno = EIO; return nullptr;
    }
    if (!resolved)
        return strdup(buffer);
    std::strcpy(resolved, buffer);
    return resolved;
}
