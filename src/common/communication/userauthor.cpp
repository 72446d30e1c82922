#include "common/communication/userauthor.h"

#include "common/utils/charset.h"

RString authorOfUser(const RString& userText) {
    static const RString kSystem("(system)");
    const int length = userText.length();
    if (length < kSystem.length() || userText.substring(length - kSystem.length()) != kSystem)
        return userText;
    int position = 0;
    CharSet scratch;
    RString run;
    userText.nextToken(position, "()", scratch, run);
    return run;
}
