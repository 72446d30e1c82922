#ifndef QD_COMMON_UTILS_POSIXREGEXP_H
#define QD_COMMON_UTILS_POSIXREGEXP_H

#include <regex.h>

#include <cstdint>
#include <vector>

#include "common/utils/mutexlock.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// Length-counted forms of regcomp and regexec: the pattern and the subject
// are exactly length bytes, NUL bytes included. Flags and results as for
// regcomp and regexec.
int regncomp(regex_t* preg, const char* pattern, int length, int cflags);
int regnexec(const regex_t* preg, const char* string, int length, int nmatch, regmatch_t* pmatch,
             int eflags);

// Where an expression matched: entry 0 is the whole match, entry i the i-th
// parenthesised subexpression (-1, -1 when it took no part). The match texts
// are cut from the subject most recently matched into this object.
class POSIXRegMatches {
  public:
    explicit POSIXRegMatches(int subexpressions);

    POSIXRegMatches(const POSIXRegMatches&) = delete;
    POSIXRegMatches& operator=(const POSIXRegMatches&) = delete;

    int count() const { return count_; }
    const RString& subject() const { return subject_; }

    // False, writing nothing, when i is not in 0 .. count-1.
    bool range(int i, int& start, int& end) const;
    bool match(int i, RString& text) const;
    // Empty when i is out of range.
    RString match(int i) const;

  private:
    friend class POSIXRegexp;

    std::vector<regmatch_t> offsets_;
    int32_t count_;
    RString subject_;
};

// A compiled POSIX basic regular expression. Every call of the regex library
// holds one process-wide lock; the match forms also hold the expression's own
// lock (match_ leaves that to a caller that already holds it). A pattern that
// does not compile leaves ok() false and its code for compileError(); such an
// expression must not be matched.
class POSIXRegexp : public RefCountedMTSafe {
  public:
    POSIXRegexp();
    explicit POSIXRegexp(const char* pattern);
    POSIXRegexp(const char* pattern, int length);
    explicit POSIXRegexp(const RString& pattern);
    ~POSIXRegexp() override;

    POSIXRegexp(const POSIXRegexp&) = delete;
    POSIXRegexp& operator=(const POSIXRegexp&) = delete;

    bool ok() const { return code_ == 0; }
    // 0 compiled, a library error code, or -1 when nothing was compiled.
    int code() const { return code_; }
    // The code; the library's message for it goes to text when it is not 0.
    int compileError(RString& text) const;

    QDMutexLock& lock() { return lock_; }

    // Matching: 0 matched, REG_NOMATCH (1) not. The forms with a trailing
    // text put the library's message for a non-zero result into it.
    int match(const char* subject);
    int match(const char* subject, RString& error);
    int match(const char* subject, POSIXRegMatches& matches);
    int match(const char* subject, POSIXRegMatches& matches, RString& error);
    int match(const char* subject, regmatch_t* offsets, int count, RString& error);
    int match(const char* subject, int length);
    int match(const char* subject, int length, RString& error);
    int match(const char* subject, int length, POSIXRegMatches& matches);
    int match(const char* subject, int length, POSIXRegMatches& matches, RString& error);
    int match(const char* subject, int length, regmatch_t* offsets, int count);
    int match(const char* subject, int length, regmatch_t* offsets, int count, RString& error);
    int match(const RString& subject);
    int match(const RString& subject, RString& error);
    int match(const RString& subject, POSIXRegMatches& matches);
    int match(const RString& subject, POSIXRegMatches& matches, RString& error);

    int match_(const char* subject);
    int match_(const char* subject, RString& error);
    int match_(const char* subject, POSIXRegMatches& matches);
    int match_(const char* subject, POSIXRegMatches& matches, RString& error);
    int match_(const char* subject, regmatch_t* offsets, int count);
    int match_(const char* subject, regmatch_t* offsets, int count, RString& error);
    int match_(const char* subject, int length);
    int match_(const char* subject, int length, RString& error);
    int match_(const char* subject, int length, POSIXRegMatches& matches);
    int match_(const char* subject, int length, POSIXRegMatches& matches, RString& error);
    int match_(const char* subject, int length, regmatch_t* offsets, int count, RString& error);
    int match_(const RString& subject);
    int match_(const RString& subject, RString& error);
    int match_(const RString& subject, POSIXRegMatches& matches);
    int match_(const RString& subject, POSIXRegMatches& matches, RString& error);

    // regexec / regnexec under the process-wide lock, for callers holding the
    // expression's lock themselves.
    int exec_(const char* subject, regmatch_t* offsets, int count);
    int exec_(const char* subject, int length, regmatch_t* offsets, int count);

  protected:
    static void errorText_(RString& text, int code);

  private:
    void compile_(const char* pattern, int length);
    // length < 0: a NUL-terminated subject.
    int run_(const char* subject, int length, regmatch_t* offsets, int count, RString* error);
    int runInto_(RString subject, bool counted, POSIXRegMatches& matches, RString* error);

    int32_t code_ = -1;
    regex_t* pattern_ = nullptr;
    QDMutexLock lock_;
};

typedef SmartPtr<POSIXRegexp> POSIXRegexpPtr;

#endif
