// Preloaded by startup_vs_bare.py --phases, so that the phases of a
// program's start can be timed apart: with STARTUP_STOP_AT=load the program
// ends as the C library is about to start it (the kernel has loaded it, the
// dynamic loader has relocated everything and run the libraries'
// constructors); with STARTUP_STOP_AT=main it ends just before main (its own
// static constructors have run too). Any other value, or none, changes
// nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*Main)(int, char**, char**);
typedef int (*StartMain)(Main, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);

static int stopBeforeMain(int argc, char** argv, char** envp) {
    (void)argc, (void)argv, (void)envp;
    _exit(0);
}

int __libc_start_main(Main main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
    StartMain start = (StartMain)dlsym(RTLD_NEXT, "__libc_start_main");
    const char* stopAt = getenv("STARTUP_STOP_AT");
    if (stopAt && strcmp(stopAt, "load") == 0) _exit(0);
    if (stopAt && strcmp(stopAt, "main") == 0) main = stopBeforeMain;
    return start(main, argc, argv, init, fini, rtldFini, stackEnd);
}
