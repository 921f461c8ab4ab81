# Toolchain file: the plug-in and its tests for 64-bit ARM Linux, built on a Debian x86-64
# machine with Debian's cross compilers and run there under qemu-user. This checks on Linux
# what Apple Silicon's arithmetic does to the engine (fused multiply-adds, no x86 code).
#
# The compilers come from CC and CXX: aarch64-linux-gnu-gcc and aarch64-linux-gnu-g++, or
# clang and clang++ (given the target below; both use the GNU cross toolchain's C library
# in /usr/aarch64-linux-gnu). KORVALENT_ARM64_LIBS is the folder into which the arm64
# packages of the libraries the build links were unpacked (the README says how); the
# build machine's JUCE package is used for the JUCE modules and juceaide.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# Used by Clang only; GCC's cross compiler has the target built in.
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

set(KORVALENT_ARM64_LIBS "" CACHE PATH "Folder into which the arm64 library packages were unpacked")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVALENT_ARM64_LIBS)
if(NOT IS_DIRECTORY "${KORVALENT_ARM64_LIBS}/usr/lib/aarch64-linux-gnu")
    message(FATAL_ERROR "Set KORVALENT_ARM64_LIBS to the folder the arm64 library packages were unpacked into")
endif()
set(arm64_libdirs "${KORVALENT_ARM64_LIBS}/usr/lib/aarch64-linux-gnu" "${KORVALENT_ARM64_LIBS}/lib/aarch64-linux-gnu")

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu "${KORVALENT_ARM64_LIBS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's CMake package is architecture-independent apart from juceaide, which runs here.
file(GLOB juce_package_dirs "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*")
if(juce_package_dirs AND NOT JUCE_DIR)
    list(GET juce_package_dirs 0 JUCE_DIR)
    set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "The build machine's JUCE package")
endif()

# pkg-config (JUCE's freetype, libpng and libjpeg) reads the arm64 packages' files.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVALENT_ARM64_LIBS}/usr/lib/aarch64-linux-gnu/pkgconfig:${KORVALENT_ARM64_LIBS}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KORVALENT_ARM64_LIBS}")

# The packages' headers sit in their /usr/include, which pkg-config drops as a system folder,
# and the libraries they depend on are found there when linking.
foreach(lang C CXX)
    set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES
        "${KORVALENT_ARM64_LIBS}/usr/include/aarch64-linux-gnu" "${KORVALENT_ARM64_LIBS}/usr/include")
endforeach()
string(REPLACE ";" ":" arm64_rpath_link "${arm64_libdirs}")
list(TRANSFORM arm64_libdirs PREPEND "-L" OUTPUT_VARIABLE arm64_link_dirs)
string(REPLACE ";" " " arm64_link_dirs "${arm64_link_dirs}")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${arm64_link_dirs} -Wl,-rpath-link,${arm64_rpath_link}")
endforeach()

# The test program runs under qemu-user, CTest's test discovery included.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E "LD_LIBRARY_PATH=${arm64_rpath_link}")
