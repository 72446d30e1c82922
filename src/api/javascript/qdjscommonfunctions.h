#ifndef QD_API_JAVASCRIPT_QDJSCOMMONFUNCTIONS_H
#define QD_API_JAVASCRIPT_QDJSCOMMONFUNCTIONS_H

// Functions of every global object, the program's and those made for
// document-class methods: writeError, writelnError, timestamp, msleep, sleep.

#include <jsapi.h>

class QDJS_CommonFunctions {
  public:
    static const JSFunctionSpec functions[];
};

#endif
