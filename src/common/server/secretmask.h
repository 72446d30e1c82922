#ifndef QD_COMMON_SERVER_SECRETMASK_H
#define QD_COMMON_SERVER_SECRETMASK_H

#include "common/utils/str.h"

// Record texts and modify commands end up in traces and in the quotes of
// reasons; passwords stored as attributes must not. An attribute counts as
// secret when its name holds "pwd" or "passw" in any case.
bool isSecretAttribute(const RString& name);

// The text with the value of every secret attribute line replaced by
// "*****". Lines are record lines ("Name=value") or command lines
// ("add Name=value", "rem Name=value"); line feeds stay where they were.
RString maskSecrets(const RString& text);

#endif
