// The stub's document-transfer requests: the text of a document in a reply,
// and the requests that make the server send a document to, or take one
// from, a document-cache endpoint, plus the remote and script requests.

#include <cstdio>
#include <string>

#include "common/Dispatch/tiorpcbuf.h"
#include "common/communication/odobuffer.h"
#include "common/communication/odstub.h"
#include "common/communication/odstubcall.h"
#include "common/utils/verbose.h"

namespace {
// Selector word 0, begin 0 and end -1 are the same values as the defaults of QDRangeSpec. The
// overloads without a range pass this one.
constexpr QDRangeSpec kWholeDocument(0, 0, -1);
}

// A negative number gives an empty text, which pipeDocument treats as no reference. For example,
// 255 gives "Refno=0x000000ff".
RString OdStub::referenceText(long refno) {
    if (refno < 0) return RString();
    char text[32];
    // The mask keeps the low 32 bits, so exactly eight digits are printed even where long has 64
    // bits. The result is 16 characters plus the NUL and fits the buffer.
    std::snprintf(text, sizeof text, "Refno=0x%08lx",
                  static_cast<unsigned long>(refno) & 0xFFFFFFFFul);
    return RString(text);
}

// Returns its argument, so a caller can test and leave in one line; the side effect is the state.
// The callers run it before they construct a Call, so a refused request is never begun.
bool OdStub::versionRefused_(bool refused) {
    if (!refused) return false;
    // A server already marked as not responding keeps that state, because the version error would
    // hide it.
    if (state_ != OD_SERVER_NOT_RESPONDING) state_ = OD_WRONG_VERSION;
    return true;
}

// With null items the line has no "rf:" part at all, while an empty array still prints the
// heading. Only the full pipeDocument passes its items.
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

// The data of a remote request: up to 715 none (the callers refuse data
// there), 716 a text, from 717 counted bytes.
OdStub::Call& OdStub::remoteData_(Call& call, const RString& data) {
    // An equality test, since 716 alone takes a plain text. Below it the call comes back unchanged
    // and the data is dropped, so the version test must come before this.
    if (version() == 716) return call << data;
    if (version() >= 717) return call.countedBytes(data);
    return call;
}

// The data of a script request or a remote objects request: a text up to
// 716, counted bytes from 717.
OdStub::Call& OdStub::scriptData_(Call& call, const RString& data) {
    // Unlike remoteData_, this has a form for the data at every version, so its callers need no
    // test on the length of the data.
    return version() >= 717 ? call.countedBytes(data) : call << data;
}

// Sends a remote or script request whose reply is a text; text gets it
// whatever the reply reports.
bool OdStub::textReply_(Call& call, const char* name, RString& text) {
    const OdReply answer = call.reply();
    // Without an answer, text keeps the caller's value.
    if (!answer) return false;
    text = answer->text;
    QD_VERBOSE_LINE("OdStub::%s(): return  %d", name, int(answer->ok));
    return answer->ok;
}

// Two request layouts split at version 720. Below it only the record goes out: the range is
// dropped without an error and header becomes QDDcHeader(0).
bool OdStub::getText(const RString& record, const QDRangeSpec& range, QDDcHeader& header,
                     RString& text) {
    Call call(*this, OD_GETTEXT);
    if (!call.registered()) return false;
    // Decided once, so that the fields written and the header taken from the reply belong to the
    // same layout.
    const bool ranged = version() >= 720;
    QD_VERBOSE_LINE(ranged ? "OdStub::getText(): >= 720" : "OdStub::getText(): < 720");
    if (ranged)
        call.countedBytes(record) << OD_UL32(range.word) << OD_L32(range.begin)
                                  << OD_L32(range.end);
    else
        call << record;
    const OdReply answer = call.reply();
    text = answer->text;
    header = ranged ? answer->header : QDDcHeader(0);
    return answer->ok;
}

bool OdStub::getText(const RString& record, RString& text) {
    QDDcHeader scratch;
    return getText(record, kWholeDocument, scratch, text);
}

// The other overloads all end here, with an empty item list, the whole range or a reference made
// from a number filled in. Below 720 neither range nor items are sent, and between 720 and 750
// only the items are left out. None of this is reported to the caller; at version 730 the items
// show up in the trace but not in the request.
bool OdStub::pipeDocument(const RString& host, int32_t port, const Array<RString>& items,
                          const ObjectID& id, const QDRangeSpec& range, const RString& reference) {
    Call call(*this, OD_PIPEDOCUMENT);
    if (!call.registered()) return false;
    traceEndpoint_("OdStub::pipeDocument", host, port, &items);
    call << id << OD_L32(port);
    if (version() >= 720) {
        call.countedBytes(host) << OD_UL32(range.word) << OD_L32(range.begin) << OD_L32(range.end);
        call.countedBytes(reference);
        // The items come last, so the fields before them are laid out alike from 720 on.
        if (version() >= 751) call.items(items);
    } else {
        call << host;
        // In the old layout an empty reference means no field at all; from 720 it is written even
        // when empty.
        if (reference.length() > 0) call << reference;
    }
    return call.ok();
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                          const QDRangeSpec& range, const RString& reference) {
    return pipeDocument(host, port, Array<RString>(), id, range, reference);
}

bool OdStub::pipeDocument(const RString& host, int32_t port, const ObjectID& id,
                          const RString& reference) {
    return pipeDocument(host, port, Array<RString>(), id, kWholeDocument, reference);
}

// The number goes through referenceText, so a negative refno sends an empty reference.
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

// Below 751 the items are dropped without an error and the rest of the request still goes out.
bool OdStub::putDocument(const RString& host, int32_t port, const Array<RString>& items,
                         const ObjectID& id, const RString& parameters) {
    Call call(*this, OD_PUTDOCUMENT);
    if (!call.registered()) return false;
    traceEndpoint_("OdStub::putDocument", host, port, nullptr);
    // Id and port stand before the host here, while putElsewhere_ writes the host first. The order
    // is the request's layout and cannot be changed on this side alone.
    call << id << OD_L32(port) << host << parameters;
    if (version() >= 751) call.items(items);
    return call.ok();
}

bool OdStub::putDocument(const RString& host, int32_t port, const ObjectID& id,
                         const RString& parameters) {
    return putDocument(host, port, Array<RString>(), id, parameters);
}

// Up to version 7 the request is refused outright; from 8 to 715 it passes only with empty data.
// At version 700 empty data sends the request alone, while "x" as data returns false.
bool OdStub::getRemote(const RString& request, const RString& data, RString& text) {
    if (versionRefused_(version() <= 7 || (version() <= 715 && data.length() > 0))) return false;
    // The temporary Call lives until the end of this full expression, so the reference handed
    // through remoteData_ is still valid while textReply_ waits for the reply.
    return textReply_(remoteData_(Call(*this, OD_GETREMOTE) << request, data), "getRemote", text);
}

// The reply holds all objects joined in one text, with their lengths beside it, and this cuts the
// text up again. Data needs no version test, as scriptData_ can write it at each version let
// through.
bool OdStub::getRemoteObjects(const RString& request, const RString& data, RStringArray& texts) {
    if (versionRefused_(version() <= 7)) return false;
    const OdReply answer = scriptData_(Call(*this, OD_GETREMOTEOBJECTS) << request, data).reply();
    if (!answer) return false;
    // Cleared only once there is an answer, so without one the caller's old texts remain.
    texts.clear();
    const char* bytes = answer->text.c_str();
    const int total = answer->text.length();
    int position = 0;
    // Both bounds are needed, since the reply gives the count and the lengths separately: a count
    // of 5 with three lengths yields three texts.
    for (int i = 0; i < answer->count && i < int(answer->lengths.size()); ++i) {
        int piece = answer->lengths[size_t(i)];
        // A negative length becomes an empty text instead of being skipped, so the later texts
        // keep their index.
        if (piece < 0) piece = 0;
        // A piece never reaches past the end of the text.
        if (piece > total - position) piece = total - position;
        // With ten bytes and the lengths 4, 8 and 3, the texts get 4, 6 and 0 bytes.
        texts.append(RString(bytes + position, piece));
        position += piece;
    }
    // The texts are filled even when the reply reports failure.
    return answer->ok;
}

// A put request for another server: its endpoint and request, the data as
// writeData writes it, the number and, from 751, the items.
bool OdStub::putElsewhere_(OdMessageType type, const char* operation, const RString& host,
                           int32_t port, const RString& request, const RString& data,
                           DataWriter writeData, int32_t number, const Array<RString>& items) {
    // There is no version test here beyond registered(), so putRemote and putCGI must make theirs
    // first. They differ in the message type and in writeData, which is remoteData_ or
    // scriptData_.
    Call call(*this, type);
    if (!call.registered()) return false;
    traceEndpoint_(operation, host, port, nullptr);
    call << host << OD_L32(port) << request;
    (this->*writeData)(call, data) << OD_L32(number);
    if (version() >= 751) call.items(items);
    return call.ok();
}

bool OdStub::putRemote(const RString& request, const RString& data, const RString& host,
                       int32_t port, const Array<RString>& items, int32_t number) {
    // The same limits as in getRemote. Without the test on the data, remoteData_ would leave it
    // out below 716 and the request would go out without it.
    if (versionRefused_(version() <= 7 || (version() <= 715 && data.length() > 0))) return false;
    return putElsewhere_(OD_PUTREMOTE, "OdStub::putRemote", host, port, request, data,
                         &OdStub::remoteData_, number, items);
}

bool OdStub::putRemote(const RString& request, const RString& data, const RString& host,
                       int32_t port, int32_t number) {
    return putRemote(request, data, host, port, Array<RString>(), number);
}

// Script requests start at version 711. From there to 716 the data is a text, later counted bytes.
bool OdStub::getCGI(const RString& request, const RString& data, RString& text) {
    if (versionRefused_(version() <= 710)) return false;
    return textReply_(scriptData_(Call(*this, OD_GETCGI) << request, data), "getCGI", text);
}

bool OdStub::putCGI(const RString& host, int32_t port, const Array<RString>& items,
                    const RString& request, const RString& data, int32_t number) {
    if (versionRefused_(version() <= 710)) return false;
    return putElsewhere_(OD_PUTCGI, "OdStub::putCGI", host, port, request, data,
                         &OdStub::scriptData_, number, items);
}

bool OdStub::putCGI(const RString& host, int32_t port, const RString& request, const RString& data,
                    int32_t number) {
    return putCGI(host, port, Array<RString>(), request, data, number);
}
