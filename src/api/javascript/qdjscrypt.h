#ifndef QD_API_JAVASCRIPT_QDJSCRYPT_H
#define QD_API_JAVASCRIPT_QDJSCRYPT_H

// The script function crypt(key [, salt]): the crypt(3)-compatible DES
// password hash, with a random salt when none is given.

#include <jsapi.h>

class QDJS_Crypt {
  public:
    static const JSFunctionSpec functions[];
};

#endif
