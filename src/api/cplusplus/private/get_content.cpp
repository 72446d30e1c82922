#include "api/cplusplus/private/get_content.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "api/cplusplus/private/content_tio.h"
#include "api/cplusplus/private/input_wait.h"
#include "common/Dispatch/tiobr.h"
#include "common/doccache/common/dcconnfactory.h"
#include "common/ordale/dcheader.h"
#include "common/ordale/objrecord.h"
#include "common/utils/qdassert.h"
#include "common/utils/stoprequest.h"
#include "common/utils/str.h"
#include "common/utils/verbose.h"

namespace {

constexpr int CONTENT_PIECE = 1024;
constexpr int HEADER_PIECE = 256;
constexpr int MAX_HEADER_BYTES = 16384;

// Whether the content has recorded a failure of this kind.
bool hasReason(const ContentPrivate& content, int code) {
    for (const UniversalErrorEntry& reason : content.error().reasons())
        if (reason.code() == code) return true;
    return false;
}

// Whether the content has recorded that its stream ended before its length.
bool endedEarly(const ContentPrivate& content) {
    return hasReason(content, CONTENT_ENDED_EARLY);
}

// A read that failed: a silent peer is told as such, like a silent header.
ErrorPrivate readError(const ContentPrivate& content, long read) {
    QD_VERBOSE_TEXT(RString("eat_content(): error reading content (having read ") +
                    decimal_text(read) + " bytes");
    if (hasReason(content, CONTENT_TIMED_OUT))
        return makeApiError(8, RString(stopNow() ? "stopped" : "timed out"));
    return makeApiError(12);
}

// The size after the first blank of the Path value. Anything that is not a
// whole non-negative number there counts as unknown (the largest int), so
// that it is streamed rather than fetched whole into memory.
long documentSize(const RString& record) {
    RString path;
    findValue(record, RString("Path="), path);
    const int blank = path.index(' ');
    if (blank < 0) return INT_MAX;
    const char* text = path.c_str() + blank + 1;
    char* end = nullptr;
    errno = 0;
    const long size = std::strtol(text, &end, 0);
    if (end == text || errno != 0 || size < 0 || (*end != '\0' && *end != ' ')) return INT_MAX;
    return size;
}

// The document's stream after the header (length -1: up to the end). Every
// read of it is bounded by the inactivity limit, as the header read is.
ContentImplPtr cacheContent(const SmartPtr<TransparentBReadIO>& reader, int length) {
    ContentImpl_TIO* content =
        length < 0 ? new ContentImpl_TIO_NoCleanup(TransparentIOPtr(reader.get()))
                   : new ContentImpl_TIO_NoCleanup(TransparentIOPtr(reader.get()), length);
    content->limitIdleWaits();
    return ContentImplPtr(content);
}

// Reads the cache's header in front of the document and hands out the
// document's stream.
ErrorPrivate readPipedDocument(const DcConnectionPtr& connection, ContentImplPtr& content) {
    SmartPtr<TransparentBReadIO> reader(new TransparentBReadIO(TransparentIOPtr(connection.get())));
    QDDcHeader header;
    char piece[HEADER_PIECE];
    int count = 0;
    std::string collected;
    InputWait input(*reader);
    for (;;) {
        if (!input.wait()) {
            QD_VERBOSE_TEXT("get_plain(): (reading header) the cache stayed silent or a stop");
            return makeApiError(8, RString(input.stopped() ? "stopped" : "timed out"));
        }
        const int got = reader->read(piece, HEADER_PIECE);
        if (got < 0) {
            QD_VERBOSE_TEXT(RString("get_plain(): (reading header) read returned ") +
                            decimal_text(got));
            return makeApiError(8, RString("read error"));
        }
        if (got == 0) {
            QD_VERBOSE_TEXT("get_plain(): (reading header) eof");
            return makeApiError(8, RString("eof"));
        }
        const int used = header.add(piece, got);
        if (header.state() == QDDcHeader::MYOWNERROR) {
            // No header after all: every byte read so far is the document's,
            // so all of them go back, not only this read's.
            QD_VERBOSE_TEXT(RString("get_plain(): header error, putting back ") +
                            decimal_text(count + got) + " bytes");
            collected.append(piece, static_cast<size_t>(got));
            reader->putBack(collected.data(), static_cast<int>(collected.size()));
            content = cacheContent(reader, -1);
            return ErrorPrivate();
        }
        if (header.complete()) {
            QD_VERBOSE_TEXT(RString("get_plain(): got header, putting back ") +
                            decimal_text(got - used) + " bytes");
            if (got > used) reader->putBack(piece + used, got - used);
            QD_VERBOSE_TEXT(RString("get_plain(): size: ") + decimal_text(header.size()));
            const long size = header.size();
            content =
                cacheContent(reader, size >= 1 && size <= INT_MAX ? static_cast<int>(size) : -1);
            return ErrorPrivate();
        }
        count += got;
        collected.append(piece, static_cast<size_t>(got));
        if (count > MAX_HEADER_BYTES) {
            QD_VERBOSE_TEXT(RString("get_plain(): collected more (i.e., ") + decimal_text(count) +
                            ") than max. header size (which is " + decimal_text(MAX_HEADER_BYTES) +
                            ")");
            return makeApiError(8, RString("header size exceeded"));
        }
    }
}

}  // namespace

ErrorPrivate get_plain(OdStub& stub, const RString& record, ContentImplPtr& content,
                       int threshold) {
    if (documentSize(record) <= threshold) {
        RString text;
        if (!stub.getText(record, text)) return makeNativeError(stub.state());
        content = new ContentImpl_RString(text);
        return ErrorPrivate();
    }
    INETAddress cache;
    if (!stub.dcServerAddress(cache)) return makeApiError(5);
    DcConnectionPtr connection =
        DcConnectionFactory::instance()->make(TIOINETAttributes(cache), nullptr);
    if (!connection.get() || connection->state() != DcConnection::NEGOTIATED) {
        // Every failure of the connection is refused here, also one whose
        // code this client does not know.
        const int code = connection.get() ? connection->error() : 0;
        return makeApiError(6, RString(DcConnection::errorText(code)));
    }
    // The cache sends to the address of this connection, as the connection
    // itself sees it.
    const INETAddress& self = connection->attributes().thisAddress;
    QD_VERBOSE_TEXT(RString("get_plain(): this is host \"") + self.host() + "\", port \"" +
                    decimal_text(self.port()) + "\"");
    ObjectID id;
    findObjectID(record, id);
    stub.pipeDocument(RString(self.host()), self.port(), id, 1L);
    if (stub.state() != 0) return makeNativeError(stub.state());
    return readPipedDocument(connection, content);
}

ErrorPrivate get_html(EditStub& stub, const RString& record, bool forPlainText,
                      ContentImplPtr& content) {
    QD_VERBOSE_TEXT("get_html()");
    RString html;
    if (!stub.getHTMLText(
            GetHTMLTextArgs(record).setWholeDocument(true).setForPlainText(forPlainText), html)) {
        QD_VERBOSE_TEXT("get_html(): EditStub::getHTMLText() returned false for whatever reason");
        return makeApiError(11);
    }
    content = new ContentImpl_RString(html);
    return ErrorPrivate();
}

ErrorPrivate eat_content(ContentPrivate& content, RString& text) {
    QD_ASSERT(content.impl().get() != nullptr, "eat_content(): nil content");
    char piece[CONTENT_PIECE];
    const int length = content.length();
    if (length <= 0) {
        // Without a stated length only the end is the end: a failing read is
        // an error here too, not a short document.
        long read = 0;
        for (;;) {
            const int got = content.read(piece, CONTENT_PIECE);
            if (got == 0) return ErrorPrivate();
            if (got < 0) return readError(content, read);
            text.append(piece, got);
            read += got;
        }
    }
    int expected = length;
    int read = 0;
    while (expected > 0) {
        int got = content.read(piece, std::min(expected, CONTENT_PIECE));
        // A stream that reports its early end as a failure ended all the same.
        if (got < 0 && endedEarly(content)) got = 0;
        if (got < 0) return readError(content, read);
        if (got == 0) {
            QD_VERBOSE_TEXT(RString("eat_content(): unexpected eof reading content (having read ") +
                            decimal_text(read) + " bytes");
            return makeApiError(13);
        }
        text.append(piece, got);
        read += got;
        expected -= got;
    }
    return ErrorPrivate();
}
