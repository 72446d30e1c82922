#include "tools/qdupload/apiuploaduser.h"

#include <iostream>

namespace {

const char* const kIgnoreOrRetry = "[[i]]gnore or  [r]etry ? ";
const char* const kIgnoreOrReplace = "[[i]]gnore or [r]eplace ? ";
const char* const kFollowOrIgnore = "[[f]]ollow or [i]gnore ? ";

}  // namespace

APIUploadUser::APIUploadUser() : answers_(&std::cin), questions_(&std::cout) {}

bool APIUploadUser::ask(const RString& text, const char* prompt, char letter) {
    *questions_ << text << '\n' << prompt << std::flush;
    RString answer;
    answer.getline(*answers_, '\n');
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
    std::cerr << "Error: " << text << '\n' << std::flush;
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
