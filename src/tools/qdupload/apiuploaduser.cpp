#include "tools/qdupload/apiuploaduser.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "common/utils/stoprequest.h"

namespace {

const char* const kIgnoreOrRetry = "[[i]]gnore or  [r]etry ? ";
const char* const kIgnoreOrReplace = "[[i]]gnore or [r]eplace ? ";
const char* const kFollowOrIgnore = "[[f]]ollow or [i]gnore ? ";

// Whether an answer is to be read. On a terminal the wait for it gives up
// on a stop now (a second Ctrl-C), and nothing is answered then. A terminal
// hands over one line a read, so no typed answer waits unseen in the
// standard input's buffer meanwhile.
bool answerComes(std::istream* answers) {
    if (answers != &std::cin || !::isatty(STDIN_FILENO)) return true;
    pollfd typed{STDIN_FILENO, POLLIN, 0};
    return !(pollUnlessStopped(&typed, 1, -1) < 0 && errno == ECANCELED);
}

}  // namespace

APIUploadUser::APIUploadUser() : answers_(&std::cin), questions_(&std::cout) {}

bool APIUploadUser::ask(const RString& text, const char* prompt, char letter) {
    // Once a stop is asked for nothing more is asked: the answer is the
    // one that leaves the object as it is.
    if (stopRequested()) return false;
    *questions_ << text << '\n' << prompt << std::flush;
    RString answer;
    if (answerComes(answers_)) answer.getline(*answers_, '\n');
    *questions_ << '\n' << std::flush;
    answer.toLower();
    return answer.length() == 1 && answer[0] == letter;
}

int APIUploadUser::askOnFailure(const RString& text) {
    return ask(text, kIgnoreOrRetry, 'r') ? Retry : Ignore;
}

int APIUploadUser::askReplace(const RString& text) {
    return ask(text, kIgnoreOrReplace, 'r') ? Replace : Ignore;
}

int APIUploadUser::askFollowLink(const RString& text) {
    return ask(text, kFollowOrIgnore, 'i') ? Ignore : Follow;
}

void APIUploadUser::message(const RString& text) {
    std::cout << text << '\n' << std::flush;
}

void APIUploadUser::error(const RString& text) {
    // Many of the inserters' texts say "Error: " themselves; the line says
    // it once.
    std::cerr << (text.startsWith("Error: ") ? "" : "Error: ") << text << '\n' << std::flush;
}

void APIUploadUser::fatal(const RString& text) {
    std::cerr << "FatalError: " << text << '\n' << std::flush;
}

APIUploadUser& APIUploadUser::defaultUser() {
    static APIUploadUser* user = new APIUploadUser;
    return *user;
}

void QdUploadUser::useTerminal(std::istream& answers, std::ostream& questions) {
    answers_ = &answers;
    questions_ = &questions;
}

int QdUploadUser::askOnFailure(const RString& text) {
    if (answerNothing_) {
        std::cout << text << "\n* ignored *\n" << std::flush;
        return Ignore;
    }
    return ask(text, kIgnoreOrReplace, 'r') ? Replace : Ignore;
}

int QdUploadUser::askReplace(const RString& text) {
    return askOnFailure(text);
}

int QdUploadUser::askFollowLink(const RString&) {
    return Follow;
}

void QdUploadUser::message(const RString& text) {
    std::cerr << text << '\n' << std::flush;
}
