#ifndef QD_COMMON_COMMUNICATION_USERAUTHOR_H
#define QD_COMMON_COMMUNICATION_USERAUTHOR_H

#include "common/utils/str.h"

// The author that documents stored under an identified user get: the user
// text itself, or for a system identification ("...(system)") its first run
// of characters without a parenthesis ("uploader (system)" gives
// "uploader ").
RString authorOfUser(const RString& userText);

#endif
