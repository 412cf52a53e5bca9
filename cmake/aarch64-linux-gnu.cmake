# Cross build for the array's processor (64-bit ARM) with Debian's g++-aarch64-linux-gnu.
# Programs built with it run on this machine under qemu-aarch64-static; CTest and
# gtest_discover_tests put the emulator in front of every test program by themselves.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(VORLINQ_AARCH64_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Libraries of the aarch64 target")
# More target prefixes (e.g. GoogleTest built for aarch64), searched like the target's own.
set(VORLINQ_AARCH64_PREFIXES "" CACHE STRING "Further aarch64 install prefixes")

set(CMAKE_FIND_ROOT_PATH ${VORLINQ_AARCH64_SYSROOT} ${VORLINQ_AARCH64_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VORLINQ_QEMU_AARCH64 qemu-aarch64-static)
if(VORLINQ_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLINQ_QEMU_AARCH64} -L ${VORLINQ_AARCH64_SYSROOT})
endif()
