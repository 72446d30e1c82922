// The stub's document-transfer requests: the text of a document in a reply,
// and the requests that make the server send a document to, or take one
// from, a document-cache endpoint, plus the remote and script requests.

#include <cstdio>
#include <string>

#include "common/Dispatch/tiorpcbuf.h"
#include "common/communication/odobuffer.h"
#include "common/communication/odstub.h"
#include "common/utils/verbose.h"

namespace {
const QDRangeSpec kWholeDocument(0, 0, -1);
}

RString OdStub::referenceText(long refno) {
    if (refno < 0) return RString();
    char text[32];
    std::snprintf(text, sizeof text, "Refno=0x%08lx",
                  static_cast<unsigned long>(refno) & 0xFFFFFFFFul);
    return RString(text);
}

bool OdStub::beginTransfer_(int32_t type, int32_t& number) {
    number = ++requestCounter_;
    if (!newRequest_(number, type)) return false;
    encoder_->start(uint32_t(number), uint32_t(type));
    return true;
}

Request* OdStub::endTransfer_(int32_t number, int32_t type) {
    encoder_->send(*stream_);
    flush_();
    return waitRequ(number, type);
}

bool OdStub::versionRefused_(bool refused) {
    if (!refused) return false;
    if (state_ != OD_SERVER_NOT_RESPONDING) state_ = OD_WRONG_VERSION;
    return true;
}

void OdStub::counted_(const RString& bytes) {
    *encoder_ << OD_UL32(uint32_t(bytes.length()));
    encoder_->write(bytes.c_str(), bytes.length());
}

void OdStub::items_(const Array<RString>& items) {
    *encoder_ << OD_UL32(uint32_t(items.count()));
    for (int i = 0; i < items.count(); ++i) *encoder_ << items[i];
}

void OdStub::traceEndpoint_(const char* operation, const RString& host, int32_t port,
                            const Array<RString>* items) {
    std::string line =
        std::string(operation) + " host: " + host.c_str() + ", port: " + std::to_string(port);
    if (items) {
        line += ", rf: ";
        for (int i = 0; i < items->count(); ++i) line += std::string((*items)[i].c_str()) + " ";
        line += "\n";
    }
    QD_TRACE("DEB_RECALLER", line);
}

bool OdStub::getText(const RString& record, const QDRangeSpec& range, QDDcHeader& header,
                     RString& text) {
    int32_t number = 0;
    if (!beginTransfer_(OD_GETTEXT, number)) return false;
    const bool ranged = version() >= 720;
    QD_VERBOSE_LINE(ranged ? "OdStub::getText(): >= 720" : "OdStub::getText(): < 720");
    if (ranged) {
        counted_(record);
        *encoder_ << OD_UL32(range.word) << OD_L32(range.begin) << OD_L32(range.end);
    } else {
        *encoder_ << record;
    }
    Request* answer = endTransfer_(number, OD_GETTEXT);
    const bool ok = answer->ok;
    text = answer->text;
    header = ranged ? answer->header : QDDcHeader(0);
    delete answer;
    return ok;
}

bool OdStub::getText(const RString& record, RString& text) {
    QDDcHeader scratch;
    return getText(record, kWholeDocument, scratch, text);
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const Array<RString>& items,
                          const ObjectID& id, const QDRangeSpec& range, const RString& reference) {
    int32_t number = 0;
    if (!beginTransfer_(OD_PIPEDOCUMENT, number)) return false;
    traceEndpoint_("OdStub::pipeDocument", host, port, &items);
    *encoder_ << id << OD_L32(port);
    if (version() >= 720) {
        counted_(host);
        *encoder_ << OD_UL32(range.word) << OD_L32(range.begin) << OD_L32(range.end);
        counted_(reference);
        if (version() >= 751) items_(items);
    } else {
        *encoder_ << host;
        if (reference.length() > 0) *encoder_ << reference;
    }
    Request* answer = endTransfer_(number, OD_PIPEDOCUMENT);
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                          const QDRangeSpec& range, const RString& reference) {
    return pipeDocument(host, port, Array<RString>(), id, range, reference);
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                          const RString& reference) {
    return pipeDocument(host, port, Array<RString>(), id, kWholeDocument, reference);
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const Array<RString>& items,
                          const ObjectID& id, const QDRangeSpec& range, long refno) {
    return pipeDocument(host, port, items, id, range, referenceText(refno));
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                          const QDRangeSpec& range, long refno) {
    return pipeDocument(host, port, Array<RString>(), id, range, referenceText(refno));
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const ObjectID& id, long refno) {
    return pipeDocument(host, port, Array<RString>(), id, kWholeDocument, referenceText(refno));
}

bool OdStub::putDocument(const RString& host, int32_t port, const Array<RString>& items,
                         const ObjectID& id, const RString& parameters) {
    int32_t number = 0;
    if (!beginTransfer_(OD_PUTDOCUMENT, number)) return false;
    traceEndpoint_("OdStub::putDocument", host, port, nullptr);
    *encoder_ << id << OD_L32(port) << host << parameters;
    if (version() >= 751) items_(items);
    Request* answer = endTransfer_(number, OD_PUTDOCUMENT);
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

bool OdStub::putDocument(const RString& host, int32_t port, const ObjectID& id,
                         const RString& parameters) {
    return putDocument(host, port, Array<RString>(), id, parameters);
}

bool OdStub::getRemote(const RString& request, const RString& data, RString& text) {
    if (versionRefused_(version() <= 7 || (version() <= 715 && data.length() > 0))) return false;
    int32_t number = 0;
    if (!beginTransfer_(OD_GETREMOTE, number)) return false;
    *encoder_ << request;
    if (version() == 716) {
        *encoder_ << data;
    } else if (version() >= 717) {
        *encoder_ << OD_L32(data.length());
        encoder_->write(data.c_str(), data.length());
    }
    Request* answer = endTransfer_(number, OD_GETREMOTE);
    const bool ok = answer->ok;
    text = answer->text;
    delete answer;
    QD_VERBOSE_LINE("OdStub::getRemote(): return  %d", int(ok));
    return ok;
}

bool OdStub::getRemoteObjects(const RString& request, const RString& data, RStringArray& texts) {
    if (versionRefused_(version() <= 7)) return false;
    int32_t number = 0;
    if (!beginTransfer_(OD_GETREMOTEOBJECTS, number)) return false;
    *encoder_ << request;
    if (version() >= 717) {
        *encoder_ << OD_L32(data.length());
        encoder_->write(data.c_str(), data.length());
    } else {
        *encoder_ << data;
    }
    Request* answer = endTransfer_(number, OD_GETREMOTEOBJECTS);
    const bool ok = answer->ok;
    texts.clear();
    const char* bytes = answer->text.c_str();
    const int total = answer->text.length();
    int position = 0;
    for (int i = 0; i < answer->count && i < int(answer->lengths.size()); ++i) {
        int piece = answer->lengths[size_t(i)];
        if (piece < 0) piece = 0;
        // A piece never reaches past the end of the text.
        if (piece > total - position) piece = total - position;
        texts.append(RString(bytes + position, piece));
        position += piece;
    }
    delete answer;
    return ok;
}

bool OdStub::putRemote(const RString& request, const RString& data, const RString& host,
                       int32_t port, const Array<RString>& items, int32_t number) {
    if (versionRefused_(version() <= 7 || (version() <= 715 && data.length() > 0))) return false;
    int32_t requestNumber = 0;
    if (!beginTransfer_(OD_PUTREMOTE, requestNumber)) return false;
    traceEndpoint_("OdStub::putRemote", host, port, nullptr);
    *encoder_ << host << OD_L32(port) << request;
    if (version() == 716) {
        *encoder_ << data;
    } else if (version() >= 717) {
        *encoder_ << OD_L32(data.length());
        encoder_->write(data.c_str(), data.length());
    }
    *encoder_ << OD_L32(number);
    if (version() >= 751) items_(items);
    Request* answer = endTransfer_(requestNumber, OD_PUTREMOTE);
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

bool OdStub::putRemote(const RString& request, const RString& data, const RString& host,
                       int32_t port, int32_t number) {
    return putRemote(request, data, host, port, Array<RString>(), number);
}

bool OdStub::getCGI(const RString& request, const RString& data, RString& text) {
    if (versionRefused_(version() <= 710)) return false;
    int32_t number = 0;
    if (!beginTransfer_(OD_GETCGI, number)) return false;
    *encoder_ << request;
    if (version() >= 717)
        counted_(data);
    else
        *encoder_ << data;
    Request* answer = endTransfer_(number, OD_GETCGI);
    const bool ok = answer->ok;
    text = answer->text;
    delete answer;
    QD_VERBOSE_LINE("OdStub::getCGI(): return  %d", int(ok));
    return ok;
}

bool OdStub::putCGI(const RString& host, int32_t port, const Array<RString>& items,
                    const RString& request, const RString& data, int32_t number) {
    if (versionRefused_(version() <= 710)) return false;
    int32_t requestNumber = 0;
    if (!beginTransfer_(OD_PUTCGI, requestNumber)) return false;
    traceEndpoint_("OdStub::putCGI", host, port, nullptr);
    *encoder_ << host << OD_L32(port) << request;
    if (version() >= 717) {
        *encoder_ << OD_L32(data.length());
        encoder_->write(data.c_str(), data.length());
    } else {
        *encoder_ << data;
    }
    *encoder_ << OD_L32(number);
    if (version() >= 751) items_(items);
    Request* answer = endTransfer_(requestNumber, OD_PUTCGI);
    const bool ok = answer->ok;
    delete answer;
    return ok;
}

bool OdStub::putCGI(const RString& host, int32_t port, const RString& request, const RString& data,
                    int32_t number) {
    return putCGI(host, port, Array<RString>(), request, data, number);
}
