#pragma once
// The C++20 coroutine names the engine uses, from whichever header the standard library has:
// libc++ before 14 ships them only as <experimental/coroutine> (the WebAssembly toolchain's),
// every other library as <coroutine>. Header only; no state.
#if defined(__has_include) && __has_include(<coroutine>) && !(defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000)
#include <coroutine>
namespace eng::co {
using std::coroutine_handle;
using std::suspend_always;
} // namespace eng::co
#else
#include <experimental/coroutine>
namespace eng::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
} // namespace eng::co
#endif
