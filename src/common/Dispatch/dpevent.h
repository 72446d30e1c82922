#ifndef QD_COMMON_DISPATCH_DPEVENT_H
#define QD_COMMON_DISPATCH_DPEVENT_H

// A posted event: a type (0 to 3) and the address of the object it is for.
// It never leaves the process, so it travels exactly as it lies in memory.
struct QDEvent {
    int type = 0;
    void* object = nullptr;
};

#endif
