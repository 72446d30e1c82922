// Put in front of every file that is compiled with the JavaScript engine's
// headers, by GCC only (see the top CMakeLists.txt). A rooted value enters
// the context's list of roots in its constructor and leaves it in its
// destructor; GCC 12 sees the first step inlined into our functions and
// reports it as a dangling pointer (-Wdangling-pointer), although the header
// is a system header. Read here first, under the pragma, the header's code
// is exempt wherever it is inlined; our own code keeps the warning.
#ifndef QD_CMAKE_ENGINE_ROOTING_GCC_H
#define QD_CMAKE_ENGINE_ROOTING_GCC_H

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#include <js/RootingAPI.h>
#pragma GCC diagnostic pop

#endif
