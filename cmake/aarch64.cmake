# Cross build for arm64 (aarch64) Linux with Debian's cross compiler and the arm64 libraries
# that multiarch installs beside the host's (PACKAGE:arm64): headers and libraries are found
# under the host's own /usr, in the aarch64-linux-gnu folders. Programs built with it run here
# under user-mode emulation (qemu-aarch64-static), which CMake uses for the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers: the arm64 ones only; build tools: the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake /lib/x86_64-linux-gnu)

# pkg-config reads the arm64 .pc files and the architecture-free ones, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The arm64 loader and libraries sit in the host's root (multiarch), so the root is the
# emulator's sysroot.
find_program(MV_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(MV_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MV_QEMU_AARCH64} -L /)
endif()
