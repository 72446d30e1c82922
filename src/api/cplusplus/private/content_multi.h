#ifndef QD_API_CPLUSPLUS_PRIVATE_CONTENT_MULTI_H
#define QD_API_CPLUSPLUS_PRIVATE_CONTENT_MULTI_H

#include "api/cplusplus/private/content_private.h"
#include "common/Dispatch/putback.h"
#include "common/utils/array.h"

// Content code of a part that broke the sequence's expectations: it ended
// before its announced length, or returned nothing without being at its end.
enum { CONTENT_PART_ENDED_EARLY = 6 };

using ContentPrivateArray = Array<ContentPrivate>;

// Several contents read one after the other as one stream. Parts are added,
// the sequence is committed, then read; bytes given back are kept in a
// put-back area of its own and delivered before the parts go on.
class ContentImpl_Multi : public ContentImpl,
                          public ContentImplUser,
                          public QDPutbackAreaUser,
                          public QDTimerHandler {
  public:
    enum State { CM_ADDING = 0, CM_NORMAL, CM_PUTBACK, CM_EOFTIMER, CM_EOF, CM_ERROR };

    ContentImpl_Multi();
    ~ContentImpl_Multi() override;

    // A part already at its end is not added.
    void add(const ContentPrivate& part);
    void commit();
    // Parts added and not yet finished.
    int parts() const { return parts_.count(); }
    State state() const { return state_; }

    int length() override { return length_; }
    int consumed() override { return consumed_; }
    bool eof() override { return state_ == CM_EOFTIMER || state_ == CM_EOF; }
    int read(char* buffer, int n) override;
    void putback(const char* data, int n) override;
    void cleanup() override;
    void registerCallback(ContentImplUser* user) override;
    void catchupLength() override;

    void contentReady(ContentImpl* part) override;
    void pbDataReady(QDPutbackArea* area) override;
    void timerExpired(QDTimer* timer, const TimeVal& now) override;

  private:
    ContentImpl& first_() { return *parts_[0].impl(); }
    void toEndOfParts_();
    int readParts_(char* buffer, int n);
    int readPutback_(char* buffer, int n);
    void stopTimer_();

    State state_ = CM_ADDING;
    ContentImplUser* user_ = nullptr;
    QDPutbackArea area_;
    ContentPrivateArray parts_;
    SmartPtr<QDTimer> timer_;
    int length_ = 0;
    int consumed_ = 0;
};

#endif
