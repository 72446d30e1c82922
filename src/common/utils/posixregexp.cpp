#include "common/utils/posixregexp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/utils/constinit.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// The process-wide lock of the library's compiler and matcher. The compiler
// makes it (no static constructor), so it exists before any static
// expression is compiled.
QD_CONSTINIT QDMutexLock libraryLock;

// The library's compiler reports failures as message texts; the code is the
// one whose message it is.
int codeOfMessage(const char* message) {
    char text[256];
    for (int code = 1; code <= REG_ERPAREN; ++code) {
        ::regerror(code, nullptr, text, sizeof text);
        if (std::strcmp(text, message) == 0) return code;
    }
    return REG_BADPAT;
}

}  // namespace

int regncomp(regex_t* preg, const char* pattern, int length, int cflags) {
    reg_syntax_t syntax =
        (cflags & REG_EXTENDED) ? RE_SYNTAX_POSIX_EXTENDED : RE_SYNTAX_POSIX_BASIC;
    preg->buffer = nullptr;
    preg->allocated = 0;
    preg->used = 0;
    // No fast map: the search runs without one.
    preg->fastmap = nullptr;

    preg->translate = nullptr;
    if (cflags & REG_ICASE) {
        unsigned char* table = static_cast<unsigned char*>(std::malloc(256));
        if (table == nullptr) return REG_ESPACE;
        for (int c = 0; c < 256; ++c)
            table[c] = (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : (unsigned char)c;
        preg->translate = table;
    }
    if (cflags & REG_NEWLINE) {
        syntax &= ~RE_DOT_NEWLINE;
        syntax |= RE_HAT_LISTS_NOT_NEWLINE;
    }
    if (cflags & REG_NOSUB) syntax |= RE_NO_SUB;

    // The compiler takes its syntax from a process-wide setting.
    reg_syntax_t previous = re_set_syntax(syntax);
    const char* failure = re_compile_pattern(pattern, size_t(length < 0 ? 0 : length), preg);
    re_set_syntax(previous);

    preg->newline_anchor = (cflags & REG_NEWLINE) ? 1 : 0;
    preg->no_sub = (cflags & REG_NOSUB) ? 1 : 0;
    if (failure == nullptr) return 0;
    int code = codeOfMessage(failure);
    // POSIX knows no difference between the two unmatched parentheses.
    return code == REG_ERPAREN ? REG_EPAREN : code;
}

int regnexec(const regex_t* preg, const char* string, int length, int nmatch, regmatch_t* pmatch,
             int eflags) {
    const bool wantPositions = nmatch > 0 && !preg->no_sub;
    regex_t search = *preg;
    search.not_bol = (eflags & REG_NOTBOL) ? 1 : 0;
    search.not_eol = (eflags & REG_NOTEOL) ? 1 : 0;
    search.regs_allocated = REGS_FIXED;

    re_registers registers;
    registers.num_regs = 0;
    registers.start = registers.end = nullptr;
    if (wantPositions) {
        registers.num_regs = __re_size_t(nmatch);
        registers.start = static_cast<regoff_t*>(std::malloc(sizeof(regoff_t) * size_t(nmatch)));
        registers.end = static_cast<regoff_t*>(std::malloc(sizeof(regoff_t) * size_t(nmatch)));
        if (registers.start == nullptr || registers.end == nullptr) {
            std::free(registers.start);
            std::free(registers.end);
            return REG_NOMATCH;
        }
    }
    regoff_t found =
        re_search(&search, string, length, 0, length, wantPositions ? &registers : nullptr);
    if (found >= 0 && wantPositions) {
        for (int i = 0; i < nmatch; ++i) {
            pmatch[i].rm_so = registers.start[i];
            pmatch[i].rm_eo = registers.end[i];
        }
    }
    std::free(registers.start);
    std::free(registers.end);
    return found >= 0 ? 0 : REG_NOMATCH;
}

POSIXRegMatches::POSIXRegMatches(int subexpressions) {
    QD_ASSERT(subexpressions >= 0,
              "POSIXRegMatches::POSIXRegMatches(): negative subexpression count");
    count_ = subexpressions + 1;
    offsets_.resize(size_t(count_));
}

bool POSIXRegMatches::range(int i, int& start, int& end) const {
    if (i < 0 || i >= count_) return false;
    start = int(offsets_[size_t(i)].rm_so);
    end = int(offsets_[size_t(i)].rm_eo);
    return true;
}

bool POSIXRegMatches::match(int i, RString& text) const {
    int start, end;
    if (!range(i, start, end)) return false;
    if (start < 0 || end <= start)
        text = RString();
    else
        text = RString(subject_.c_str() + start, end - start);
    return true;
}

RString POSIXRegMatches::match(int i) const {
    RString text;
    match(i, text);
    return text;
}

POSIXRegexp::POSIXRegexp() = default;

POSIXRegexp::POSIXRegexp(const char* pattern) {
    compile_(pattern, -1);
}

POSIXRegexp::POSIXRegexp(const char* pattern, int length) {
    compile_(pattern, length);
}

POSIXRegexp::POSIXRegexp(const RString& pattern) {
    compile_(pattern.c_str(), pattern.length());
}

void POSIXRegexp::compile_(const char* pattern, int length) {
    pattern_ = new regex_t;
    std::memset(pattern_, 0, sizeof *pattern_);
    {
        QDMutexGuard guard(&libraryLock);
        code_ =
            length < 0 ? ::regcomp(pattern_, pattern, 0) : regncomp(pattern_, pattern, length, 0);
    }
    if (code_ != 0 && verboseFlag) {
        std::fputs("POSIXRegexp::POSIXRegexp(", stderr);
        std::fwrite(pattern, 1, length < 0 ? std::strlen(pattern) : size_t(length), stderr);
        std::fprintf(stderr, "): compilation error (%d)\n", int(code_));
        std::fflush(stderr);
    }
}

POSIXRegexp::~POSIXRegexp() {
    if (code_ != -1) {
        QDMutexGuard guard(&libraryLock);
        ::regfree(pattern_);
    }
    delete pattern_;
}

int POSIXRegexp::compileError(RString& text) const {
    if (code_ > 0) errorText_(text, code_);
    return code_;
}

void POSIXRegexp::errorText_(RString& text, int code) {
    std::string message;
    {
        QDMutexGuard guard(&libraryLock);
        size_t size = ::regerror(code, nullptr, nullptr, 0);
        message.resize(size);
        ::regerror(code, nullptr, &message[0], size);
    }
    text = RString(message.c_str());
}

int POSIXRegexp::exec_(const char* subject, regmatch_t* offsets, int count) {
    QD_ASSERT(code_ == 0, "POSIXRegexp::exec_(): expression not compiled");
    QDMutexGuard guard(&libraryLock);
    return ::regexec(pattern_, subject, size_t(count), offsets, 0);
}

int POSIXRegexp::exec_(const char* subject, int length, regmatch_t* offsets, int count) {
    QD_ASSERT(code_ == 0, "POSIXRegexp::exec_(): expression not compiled");
    QDMutexGuard guard(&libraryLock);
    return regnexec(pattern_, subject, length, count, offsets, 0);
}

int POSIXRegexp::run_(const char* subject, int length, regmatch_t* offsets, int count,
                      RString* error) {
    int result =
        length < 0 ? exec_(subject, offsets, count) : exec_(subject, length, offsets, count);
    if (result != 0 && error != nullptr) errorText_(*error, result);
    return result;
}

int POSIXRegexp::runInto_(RString subject, bool counted, POSIXRegMatches& matches, RString* error) {
    // The subject is taken over first, so that a subject cut from the match
    // object's own text stays valid.
    matches.subject_ = subject;
    const RString& text = matches.subject_;
    return run_(text.c_str(), counted ? text.length() : -1, matches.offsets_.data(), matches.count_,
                error);
}

// The locking forms hold the expression's own lock around the whole call.
#define QD_REGEXP_LOCKED(call)  \
    QDMutexGuard guard(&lock_); \
    return call

int POSIXRegexp::match_(const char* s) {
    return run_(s, -1, nullptr, 0, nullptr);
}
int POSIXRegexp::match_(const char* s, RString& e) {
    return run_(s, -1, nullptr, 0, &e);
}
int POSIXRegexp::match_(const char* s, POSIXRegMatches& m) {
    return runInto_(RString(s), false, m, nullptr);
}
int POSIXRegexp::match_(const char* s, POSIXRegMatches& m, RString& e) {
    return runInto_(RString(s), false, m, &e);
}
int POSIXRegexp::match_(const char* s, regmatch_t* o, int n) {
    return run_(s, -1, o, n, nullptr);
}
int POSIXRegexp::match_(const char* s, regmatch_t* o, int n, RString& e) {
    return run_(s, -1, o, n, &e);
}
int POSIXRegexp::match_(const char* s, int l) {
    return run_(s, l, nullptr, 0, nullptr);
}
int POSIXRegexp::match_(const char* s, int l, RString& e) {
    return run_(s, l, nullptr, 0, &e);
}
int POSIXRegexp::match_(const char* s, int l, POSIXRegMatches& m) {
    return runInto_(RString(s, l), true, m, nullptr);
}
int POSIXRegexp::match_(const char* s, int l, POSIXRegMatches& m, RString& e) {
    return runInto_(RString(s, l), true, m, &e);
}
int POSIXRegexp::match_(const char* s, int l, regmatch_t* o, int n, RString& e) {
    return run_(s, l, o, n, &e);
}
int POSIXRegexp::match_(const RString& s) {
    return run_(s.c_str(), s.length(), nullptr, 0, nullptr);
}
int POSIXRegexp::match_(const RString& s, RString& e) {
    return run_(s.c_str(), s.length(), nullptr, 0, &e);
}
int POSIXRegexp::match_(const RString& s, POSIXRegMatches& m) {
    return runInto_(s, true, m, nullptr);
}
int POSIXRegexp::match_(const RString& s, POSIXRegMatches& m, RString& e) {
    return runInto_(s, true, m, &e);
}

int POSIXRegexp::match(const char* s) {
    QD_REGEXP_LOCKED(match_(s));
}
int POSIXRegexp::match(const char* s, RString& e) {
    QD_REGEXP_LOCKED(match_(s, e));
}
int POSIXRegexp::match(const char* s, POSIXRegMatches& m) {
    QD_REGEXP_LOCKED(match_(s, m));
}
int POSIXRegexp::match(const char* s, POSIXRegMatches& m, RString& e) {
    QD_REGEXP_LOCKED(match_(s, m, e));
}
int POSIXRegexp::match(const char* s, regmatch_t* o, int n, RString& e) {
    QD_REGEXP_LOCKED(match_(s, o, n, e));
}
int POSIXRegexp::match(const char* s, int l) {
    QD_REGEXP_LOCKED(match_(s, l));
}
int POSIXRegexp::match(const char* s, int l, RString& e) {
    QD_REGEXP_LOCKED(match_(s, l, e));
}
int POSIXRegexp::match(const char* s, int l, POSIXRegMatches& m) {
    QD_REGEXP_LOCKED(match_(s, l, m));
}
int POSIXRegexp::match(const char* s, int l, POSIXRegMatches& m, RString& e) {
    QD_REGEXP_LOCKED(match_(s, l, m, e));
}
int POSIXRegexp::match(const char* s, int l, regmatch_t* o, int n) {
    QD_REGEXP_LOCKED(exec_(s, l, o, n));
}
int POSIXRegexp::match(const char* s, int l, regmatch_t* o, int n, RString& e) {
    QD_REGEXP_LOCKED(match_(s, l, o, n, e));
}
int POSIXRegexp::match(const RString& s) {
    QD_REGEXP_LOCKED(match_(s));
}
int POSIXRegexp::match(const RString& s, RString& e) {
    QD_REGEXP_LOCKED(match_(s, e));
}
int POSIXRegexp::match(const RString& s, POSIXRegMatches& m) {
    QD_REGEXP_LOCKED(match_(s, m));
}
int POSIXRegexp::match(const RString& s, POSIXRegMatches& m, RString& e) {
    QD_REGEXP_LOCKED(match_(s, m, e));
}
