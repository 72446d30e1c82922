#include "api/cplusplus/private/content_multi.h"

#include <cstdio>

#include "common/utils/qdassert.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace {

const char* stateName(int state) {
    static const char* const names[] = {"CM_ADDING",   "CM_NORMAL", "CM_PUTBACK",
                                        "CM_EOFTIMER", "CM_EOF",    "CM_ERROR"};
    return names[state];
}

}  // namespace

ContentImpl_Multi::ContentImpl_Multi() : timer_(new QDTimer(TimeVal(0, 0), this)) {}

ContentImpl_Multi::~ContentImpl_Multi() {
    QD_ASSERT(user_ == nullptr,
              contentStillHasUserText("ContentImpl_Multi::~ContentImpl_Multi", user_).c_str());
    stopTimer_();
}

void ContentImpl_Multi::stopTimer_() {
    if (timer_->isRunning()) timer_->stop();
}

void ContentImpl_Multi::add(const ContentPrivate& part) {
    QD_ASSERT(state_ == CM_ADDING,
              "ContentImpl_Multi::add(): already complete (state!=CM_ADDING))");
    if (part.eof()) {
        QD_VERBOSE_TEXT("ContentImpl_Multi::add(): ignoring content which is at eof already");
        return;
    }
    const int partLength = part.length();
    if (partLength < 0) length_ = -1;
    parts_.append(part);
    if (length_ >= 0) length_ += partLength;
}

void ContentImpl_Multi::commit() {
    QD_ASSERT(state_ == CM_ADDING, "ContentImpl_Multi::commit(): state!=CM_ADDING");
    QD_ASSERT(parts_.count() > 0, "ContentImpl_Multi::commit(): nothing to read from");
    state_ = CM_NORMAL;
}

// All parts are read: the user hears of the end once more from the timer.
void ContentImpl_Multi::toEndOfParts_() {
    if (user_) timer_->start();
    state_ = CM_EOFTIMER;
}

int ContentImpl_Multi::read(char* buffer, int n) {
    QD_ASSERT(n >= 0, "ContentImpl_Multi::read(): negative length");
    if (n == 0) return 0;
    switch (state_) {
        case CM_ADDING:
            QD_FAIL("ContentImpl_Multi::read() (ADDING)");
        case CM_NORMAL:
            return readParts_(buffer, n);
        case CM_PUTBACK:
            return readPutback_(buffer, n);
        case CM_EOFTIMER:
            QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_EOFTIMER)");
            // The user reached the end itself: the end timer has nothing
            // left to announce.
            stopTimer_();
            state_ = CM_EOF;
            return 0;
        case CM_EOF:
            QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_EOF)");
            return 0;
        case CM_ERROR:
            QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_ERROR)");
            return -1;
    }
    return -1;
}

int ContentImpl_Multi::readParts_(char* buffer, int n) {
    QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_NORMAL)");
    QD_ASSERT(parts_.count() > 0, "ContentImpl_Multi::read() (CM_NORMAL): none in my list");
    bool registered = user_ != nullptr;  // the sequence listens to the first part
    for (;;) {
        ContentImpl& part = first_();
        const int r = part.read(buffer, n);
        if (r < 0) {
            // The failing part stays in the list with its reasons, and the
            // sequence's reader hears them: they say why it failed.
            error.add(part.error);
            if (registered) part.registerCallback(nullptr);
            state_ = CM_ERROR;
            return r;
        }
        if (r > 0) {
            QD_VERBOSE_TEXT(RString("ContentImpl_Multi::read() (CM_NORMAL): nread==") +
                            decimal_text(r));
            if (part.eof()) {
                if (registered) part.registerCallback(nullptr);
                parts_.removeAt(0);
                if (parts_.count() == 0) {
                    toEndOfParts_();
                } else if (user_) {
                    first_().registerCallback(this);
                }
            } else if (user_ && !registered) {
                part.registerCallback(this);
            }
            consumed_ += r;
            return r;
        }
        // The part returned nothing: only a part of unknown length at its
        // end may do so; anything else is a broken part.
        if (part.length() >= 0 || !part.eof()) {
            QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_NORMAL): encountered eof readingly");
            error.add(makeContentReason(CONTENT_PART_ENDED_EARLY,
                                        RString("part ended after ") +
                                            decimal_text(part.consumed()) + " of " +
                                            decimal_text(part.length()) + " bytes"));
            if (registered) part.registerCallback(nullptr);
            state_ = CM_ERROR;
            return -1;
        }
        QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_NORMAL): one more eof");
        if (registered) part.registerCallback(nullptr);
        parts_.removeAt(0);
        registered = false;
        if (parts_.count() == 0) {
            QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_NORMAL): at overall eof");
            state_ = CM_EOF;
            return 0;
        }
    }
}

int ContentImpl_Multi::readPutback_(char* buffer, int n) {
    QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_PUTBACK)");
    const int r = area_.read(buffer, n);
    QD_ASSERT(r > 0,
              (RString("ContentImpl_Multi::read() (CM_PUTBACK): putback read() area returned ") +
               decimal_text(r))
                  .c_str());
    if (area_.bytes() == 0) {
        QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_PUTBACK): eof at putback area");
        if (user_) area_.registerCallback(nullptr);
        if (parts_.count() > 0) {
            if (user_) first_().registerCallback(this);
            state_ = CM_NORMAL;
        } else {
            QD_VERBOSE_TEXT("ContentImpl_Multi::read() (CM_PUTBACK): at overall eof");
            toEndOfParts_();
        }
    }
    consumed_ += r;
    return r;
}

void ContentImpl_Multi::putback(const char* data, int n) {
    QD_VERBOSE_TEXT("ContentImpl_Multi::putback()");
    QD_ASSERT(n >= 1, (RString("ContentImpl_Multi::putback(): cannot putback ") + decimal_text(n) +
                       " bytes")
                          .c_str());
    QD_ASSERT(n <= consumed_,
              contentPutbackTooMuchText("ContentImpl_Multi::putback", n, consumed_).c_str());
    QD_ASSERT(state_ != CM_ADDING, "ContentImpl_Multi::putback() (CM_ADDING)");
    QD_ASSERT(state_ != CM_ERROR, "ContentImpl_Multi::putback() (CM_ERROR)");
    const bool hadBytes = area_.bytes() > 0;
    switch (state_) {
        case CM_NORMAL:
            QD_ASSERT(!hadBytes,
                      "ContentImpl_Multi::putback() (CM_NORMAL): already have a putback area");
            QD_ASSERT(parts_.count() > 0,
                      "ContentImpl_Multi::putback() (CM_NORMAL): no item in my list");
            area_.putback(data, n);
            if (user_) {
                first_().registerCallback(nullptr);
                area_.registerCallback(this);
            }
            break;
        case CM_PUTBACK:
            QD_ASSERT(hadBytes, "ContentImpl_Multi::putback() (CM_PUTBACK): no putback area");
            area_.putback(data, n);
            break;
        case CM_EOFTIMER:
        case CM_EOF:
            QD_ASSERT(!hadBytes, (RString("ContentImpl_Multi::putback() (") + stateName(state_) +
                                  "): already have a putback area")
                                     .c_str());
            // Bytes given back at the end are read again: the end timer (if
            // it still runs) has nothing to announce any more.
            stopTimer_();
            area_.putback(data, n);
            if (user_) area_.registerCallback(this);
            break;
        default:
            break;
    }
    state_ = CM_PUTBACK;
}

void ContentImpl_Multi::cleanup() {
    QD_VERBOSE_TEXT("ContentImpl_Multi::cleanup()");
    QD_ASSERT(user_ == nullptr, "ContentImpl_Multi::cleanup(): still got a user");
    while (parts_.count() > 0) parts_.removeAt(0);
    state_ = CM_ERROR;
}

void ContentImpl_Multi::registerCallback(ContentImplUser* user) {
    QD_VERBOSE_TEXT(RString("ContentImpl_Multi::registerCallback(") + contentPointerText(user) +
                    "): state: " + decimal_text(state_));
    if (user_) {
        QD_ASSERT(user == nullptr, "ContentImpl_Multi::registerCallback(): already have a user");
        user_ = nullptr;
        switch (state_) {
            case CM_ADDING:
                QD_FAIL("ContentImpl_Multi::registerCallback() (CM_ADDING)");
            case CM_NORMAL:
                first_().registerCallback(nullptr);
                break;
            case CM_PUTBACK:
                area_.registerCallback(nullptr);
                break;
            case CM_EOFTIMER:
                stopTimer_();
                break;
            case CM_EOF:
            case CM_ERROR:
                break;
        }
        return;
    }
    if (!user) return;
    switch (state_) {
        case CM_ADDING:
            QD_FAIL("ContentImpl_Multi::registerCallback() (CM_ADDING)");
        case CM_ERROR:
            QD_FAIL("ContentImpl_Multi::registerCallback() (CM_ERROR)");
        case CM_NORMAL:
            QD_ASSERT(parts_.count() > 0,
                      "ContentImpl_Multi::registerCallback() (CM_NORMAL): no items in my list");
            user_ = user;
            first_().registerCallback(this);
            break;
        case CM_PUTBACK:
            QD_ASSERT(area_.bytes() > 0,
                      "ContentImpl_Multi::registerCallback() (CM_PUTBACK): no putback area");
            user_ = user;
            area_.registerCallback(this);
            break;
        case CM_EOFTIMER:
            QD_ASSERT(!timer_->isRunning(),
                      "ContentImpl_Multi::registerCallback() (CM_EOFTIMER): timer is running");
            user_ = user;
            timer_->start();
            break;
        case CM_EOF:
            user_ = user;
            break;
    }
}

void ContentImpl_Multi::catchupLength() {
    contentCatchupLength("ContentImpl_Multi::catchupLength", length_, consumed_);
}

void ContentImpl_Multi::contentReady(ContentImpl*) {
    QD_VERBOSE_TEXT("ContentImpl_Multi::contentReady()");
    QD_ASSERT(user_ != nullptr, (RString("ContentImpl_Multi::contentReady() (state ") +
                                 decimal_text(state_) + "): no user")
                                    .c_str());
    QD_ASSERT(state_ == CM_NORMAL || state_ == CM_PUTBACK,
              (RString("ContentImpl_Multi::contentReady() (") + stateName(state_) + ")").c_str());
    user_->contentReady(this);
}

void ContentImpl_Multi::pbDataReady(QDPutbackArea*) {
    QD_VERBOSE_TEXT("ContentImpl_Multi::pbDataReady()");
    QD_ASSERT(state_ == CM_PUTBACK,
              (RString("ContentImpl_Multi::pbDataReady() (") + stateName(state_) + ")").c_str());
    QD_ASSERT(area_.bytes() > 0,
              "ContentImpl_Multi::pbDataReady() (CM_PUTBACK): no bytes in putback area");
    QD_ASSERT(user_ != nullptr, "ContentImpl_Multi::pbDataReady() (CM_PUTBACK): no user");
    user_->contentReady(this);
}

void ContentImpl_Multi::timerExpired(QDTimer* timer, const TimeVal&) {
    QD_VERBOSE_TEXT("ContentImpl_Multi::timerExpired()");
    QD_ASSERT(timer == timer_.get(), "ContentImpl_Multi::timerExpired(): not my timer");
    // A timer that fires after the state moved on has nothing to announce.
    if (state_ != CM_EOFTIMER || !user_) return;
    user_->contentReady(this);
}
