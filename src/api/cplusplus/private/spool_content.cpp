/*
 * Streams a content to the document cache over its own connection, behind a header that carries
 * its size. spool_content() joins a source, a ContentTIO wrapped round the content, to a sink, the
 * negotiated cache connection, and hands the finished spooler back. When a reader registers with
 * the ContentTIO, that object becomes the content's callback; contentReady() then passes each
 * notification on to the reader, and read() draws the bytes straight from the content.
 */
#include "api/cplusplus/private/spool_content.h"

#include <iostream>
#include <string>

#include "common/doccache/common/dcconnfactory.h"
#include "common/ordale/dcheader.h"
#include "common/spool/fromtio.h"
#include "common/spool/totio.h"
#include "common/utils/buffer.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

constexpr long SPOOL_REFNO = 50001;
constexpr int SINK_MAXWRITE = 4096;

void trace(const char* text) {
    if (verboseFlag) std::cerr << text << std::endl;
}

// A spooler that closes its cache connection when the transfer fails (a
// content that shrank, grew or could not be read), so that the cache sees
// the document end short at once and answers the pending request instead
// of waiting out its time-out.
class ClosingSpooler : public Spooler {
  public:
    void closeOnFailure(const DcConnectionPtr& connection) { connection_ = connection; }

  protected:
    void done_() override {
        // A transfer that ended well leaves the connection open here. The pointer is empty until
        // closeOnFailure() has been called.
        if (error().failed() && connection_.get())
            connection_->doTheHack(TransparentIO::HACK_CLOSE);
        // Dropped after success and failure alike, so that a finished spooler no longer holds the
        // connection.
        connection_ = nullptr;
    }

  private:
    DcConnectionPtr connection_;
};

}  // namespace

ContentTIO::ContentTIO(const ContentPrivate& content) : content_(content.impl()) {}

ContentTIO::~ContentTIO() {
    // Without this, a content that outlives the object would call contentReady() on a destroyed
    // one. With no reader registered there is nothing to take back.
    if (reader_ && content_.get()) content_->registerCallback(nullptr);
}

void ContentTIO::registerInput(TransparentIOUser* reader) {
    content_->registerCallback(reader ? this : nullptr);
    reader_ = reader;
}

int ContentTIO::read(void* buffer, int size) {
    return content_->read(static_cast<char*>(buffer), size);
}

bool ContentTIO::doTheHack(Hack action) {
    const std::string text = "ContentTIO::doTheHack(action=" + std::to_string(int(action)) +
                             "): not supposed to be called";
    QD_FAIL(text.c_str());
    return false;
}

void ContentTIO::contentReady(ContentImpl* content) {
    QD_ASSERT(content == content_.get(), "ContentTIO::contentReady(): not mine");
    QD_ASSERT(reader_ != nullptr, "ContentTIO::contentReady(): no reader registered");
    reader_->inputReady(this);
}

ErrorPrivate spool_content(OdStub& stub, const ContentPrivate& content, SpoolerPtr& spooler,
                           INETAddress& endpoint) {
    SmartPtr<ClosingSpooler> built(new ClosingSpooler);
    QDDcHeader header(0);
    header.refno(SPOOL_REFNO);
    header.size(content.impl()->length());
    OBuffer text(64);
    header.write(text);
    FromTIOArgs args;
    args.userdata.push_back(
        SpoolDataPtr(Data::copyOf(text.data(), text.length()), SpoolDataPtr::HEADER));
    args.io = new ContentTIO(content);
    built->from(new FromTransparentIO(args));

    INETAddress cache;
    if (!stub.dcServerAddress(cache)) {
        trace("spool_content(): OdStub::dcServerAddress() failed");
        return makeApiError(5);
    }
    DcConnectionPtr connection =
        DcConnectionFactory::instance()->make(TIOINETAttributes(cache), nullptr);
    // The connection must already be negotiated when make() returns; one still in progress counts
    // as a failure too.
    if (!connection.get() || connection->state() != DcConnection::NEGOTIATED ||
        connection->error() != DcConnection::ERR_OK) {
        trace("spool_content(): DcConnection error");
        return makeApiError(6);
    }
    // No error return follows, so endpoint and spooler are set together or not at all.
    endpoint = connection->attributes().thisAddress;
    built->to(new ToTransparentIO(nullptr, TransparentIOPtr(connection.get()), -1, SINK_MAXWRITE,
                                  ToTransparentIO::bulkMaxcache(SINK_MAXWRITE)));
    built->closeOnFailure(connection);
    spooler = SpoolerPtr(built.get());
    return ErrorPrivate();
}
