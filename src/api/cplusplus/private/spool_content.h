#ifndef QD_API_CPLUSPLUS_PRIVATE_SPOOL_CONTENT_H
#define QD_API_CPLUSPLUS_PRIVATE_SPOOL_CONTENT_H

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/error_private.h"
#include "common/Dispatch/tio.h"
#include "common/communication/odstub.h"
#include "common/spool/spooler.h"
#include "common/utils/inetaddr.h"

// A content read through the transparent-IO interface, so that a spooler's
// source can take it. Read only.
class ContentTIO : public TransparentIO, public ContentImplUser {
  public:
    explicit ContentTIO(const ContentPrivate& content);
    ~ContentTIO() override;

    void registerOutput(TransparentIOUser*) override {}
    void registerInput(TransparentIOUser* reader) override;
    int read(void* buffer, int size) override;
    int write(const void*, int) override { return -1; }
    void egoist(bool) override {}
    bool doTheHack(Hack action) override;
    void contentReady(ContentImpl* content) override;

  private:
    TransparentIOUser* reader_ = nullptr;
    ContentImplPtr content_;
};

// Opens a negotiated connection to the document cache and builds, without
// starting it, a spooler that sends a header (reference 50001, the
// content's size when it states one above 0) and then the content over it.
// endpoint: the connection's own address, which the server must be told.
// Reasons 5 (no cache address) and 6 (no connection) leave spooler and
// endpoint unchanged.
ErrorPrivate spool_content(OdStub& stub, const ContentPrivate& content, SpoolerPtr& spooler,
                           INETAddress& endpoint);

#endif
