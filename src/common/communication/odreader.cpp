#include "common/communication/odreader.h"

#include <iostream>
#include <memory>
#include <string>

#include "common/communication/objidstream.h"
#include "common/communication/oderror.h"
#include "common/communication/odstub.h"
#include "common/ordale/ordale_error.h"
#include "common/utils/lzw.h"
#include "common/utils/verbose.h"

namespace {

std::streamoff tell(TIOrpcstream& stream) {
    return std::streamoff(stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
}

// The body of one reply with bounded reads. The first read that fails, or
// that a count or length would carry past the body, marks the reply
// malformed; the stream is cleared again so that the reader skips the rest
// of this message and goes on with the next.
class ReplyBody {
  public:
    ReplyBody(TIORpcIHeader* header, TIOrpcstream* stream)
        : stream_(*stream), length_(header->length()), start_(tell(*stream)) {}

    bool malformed() const { return malformed_; }
    int length() const { return length_; }
    int remaining() {
        const std::streamoff used = tell(stream_) - start_;
        return used >= length_ ? 0 : int(length_ - used);
    }
    bool binary() const { return stream_.binary(); }

    bool l32(int32_t& value) {
        long word = 0;
        if (malformed_) return false;
        stream_ >> word;
        if (!check_("integer")) return false;
        value = int32_t(word);
        return true;
    }
    bool ul32(uint32_t& value) {
        unsigned long word = 0;
        if (malformed_) return false;
        stream_ >> word;
        if (!check_("unsigned integer")) return false;
        value = uint32_t(word);
        return true;
    }
    bool id(ObjectID& id) {
        uint32_t word = 0;
        if (!ul32(word)) return false;
        id = word;
        return true;
    }
    bool ids(ObjIdArray& ids) {
        if (malformed_) return false;
        stream_ >> ids;
        return check_("id list");
    }
    bool ids(Array<ObjectID>& ids) {
        if (malformed_) return false;
        stream_ >> ids;
        return check_("id list");
    }
    bool ftList(FtDocList& list) {
        if (malformed_) return false;
        stream_ >> list;
        return check_("full-text list");
    }
    // count lengths, each 0 or more; the count is checked against the body
    // before anything is allocated.
    bool lengths(int32_t count, std::vector<int32_t>& out) {
        if (malformed_) return false;
        const int fewest = binary() ? 4 : 2;
        if (count < 0 || count > remaining() / fewest)
            return fail_("length table larger than the reply");
        out.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            int32_t length = 0;
            if (!l32(length)) return false;
            if (length < 0) return fail_("negative object length");
            out.push_back(length);
        }
        return true;
    }
    // Exactly count raw bytes.
    bool block(int64_t count, RString& out) {
        if (malformed_) return false;
        if (count < 0 || count > remaining()) return fail_("block larger than the reply");
        std::string bytes(size_t(count), '\0');
        if (count > 0) stream_.read(&bytes[0], std::streamsize(count));
        if (!check_("block")) return false;
        out = RString(bytes.data(), int(count));
        return true;
    }
    bool rest(RString& out) { return block(remaining(), out); }
    // The rest of the body up to its first NUL (or its end).
    bool restAsText(RString& out) {
        RString bytes;
        if (!rest(bytes)) return false;
        out = cutAtNul(bytes);
        return true;
    }
    static RString cutAtNul(const RString& bytes) {
        const int nul = bytes.index('\0');
        return nul < 0 ? bytes : bytes.substring(0, nul - 1);
    }

    bool fail_(const char* why) {
        malformed_ = true;
        QD_VERBOSE_LINE("ODReader: malformed reply: %s", why);
        return false;
    }

  private:
    bool check_(const char* what) {
        if (stream_.good()) return true;
        // The whole message was buffered before its handler ran, so a failed
        // read means the body is short or garbled, not that the connection
        // ended.
        stream_.clear();
        return fail_(what);
    }

    TIOrpcstream& stream_;
    int length_;
    std::streamoff start_;
    bool malformed_ = false;
};

// Collects decoded bytes up to a limit.
class BoundedSink : public LZWSink {
  public:
    explicit BoundedSink(size_t limit) : limit_(limit) {}
    bool put(unsigned char byte) override { return write(&byte, 1); }
    bool write(const unsigned char* block, int n) override {
        count_ = 0;
        if (n < 0 || bytes_.size() + size_t(n) > limit_) {
            overflow_ = true;
            return false;
        }
        bytes_.append(reinterpret_cast<const char*>(block), size_t(n));
        count_ = n;
        total_ += n;
        return true;
    }
    bool ok() const override { return !overflow_; }
    const std::string& bytes() const { return bytes_; }

  private:
    size_t limit_;
    std::string bytes_;
    bool overflow_ = false;
};

// Decodes a block when the connection compresses; false when it is corrupt.
bool inflateIfCompressed(const OdStub& stub, ReplyBody& body, RString& block) {
    if (!stub.compress() || block.isEmpty()) return true;
    if (ODReader::inflate(block)) return true;
    return body.fail_("compressed block does not decode");
}

typedef void (*Family)(ReplyBody& body, Request& record, OdStub& stub);

// Files a reply: finds the request it answers, reads the body into its
// record and hands the record to the waiting side. A reply that nobody
// waits for is dropped unread.
template <Family family, bool announceOrphan>
void receive(TIORpcReader* rpcReader, TIORpcIHeader* header, TIOrpcstream* stream) {
    ODReader* reader = static_cast<ODReader*>(rpcReader);
    OdStub& stub = *reader->stub();
    QD_VERBOSE_LINE("ODReader: reply type %d #%u from odserver", header->type(), header->number());
    Request* record = stub.remWaiting(int32_t(header->number()), header->type());
    if (!record) {
        if (announceOrphan)
            std::cerr << "ODReader::receive_BoolErr(): got reply for request #" << header->type()
                      << ". no associated request pending!!!!!!!" << std::endl;
        return;
    }
    ReplyBody body(header, stream);
    family(body, *record, stub);
    if (body.malformed()) {
        // Whatever was read of a broken reply is not handed on.
        Request* fresh = new Request(record->requestId, record->type);
        delete record;
        record = fresh;
        record->ok = false;
        record->error = OD_UNDEFINED_ERROR;
    }
    stub.fileReply(record);
}

void setCode(Request& record, int32_t code) {
    record.error = code;
    record.ok = code == 0;
}

// A leading code word only from servers above 704.
bool leadingCode(ReplyBody& body, const OdStub& stub, int32_t& code) {
    code = 0;
    return stub.version() <= 704 || body.l32(code);
}

void identificationReply(ReplyBody& body, Request& record, OdStub&) {
    body.restAsText(record.text);
}

void stringReply(ReplyBody& body, Request& record, OdStub&) {
    if (body.length() != 0) body.restAsText(record.text);
}

void objectRecordReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t code = 0;
    if (!body.l32(code)) return;
    if (record.type == 7 && stub.version() <= 704) code = code == 0 ? OD_OBJECT_NOT_FOUND : 0;
    setCode(record, code);
    if (code == 0) body.restAsText(record.objectText);
}

void idListReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t code = 0;
    if (!leadingCode(body, stub, code)) return;
    setCode(record, code);
    body.ids(record.ids);
}

void queryIdListReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t code = 0;
    if (stub.version() > 704) {
        if (!body.l32(code)) return;
    } else if (stub.version() >= 702) {
        int32_t flag = 0;
        if (!body.l32(flag)) return;
        code = flag == 0 ? OD_QUERY_OVERFLOW : 0;
    }
    setCode(record, code);
    body.ids(record.ids);
}

void plainIdListReply(ReplyBody& body, Request& record, OdStub&) {
    body.ids(record.ids);
}

void objectIdReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t code = 0;
    if (!leadingCode(body, stub, code)) return;
    setCode(record, code);
    body.id(record.id);
}

void idReply(ReplyBody& body, Request& record, OdStub&) {
    int32_t code = 0;
    if (!body.l32(code)) return;
    setCode(record, code);
    if (code == 0) body.id(record.id);
}

void idPairReply(ReplyBody& body, Request& record, OdStub&) {
    int32_t code = 0;
    if (!body.l32(code)) return;
    setCode(record, code);
    if (code == 0 && body.id(record.id)) body.id(record.id2);
}

void fullTextReply(ReplyBody& body, Request& record, OdStub&) {
    int32_t code = 0;
    if (!body.l32(code)) return;
    setCode(record, code);
    body.ftList(record.ftList);
}

// The object texts of a counted reply: lengths, then one block.
bool lengthsAndBlock(ReplyBody& body, Request& record, OdStub& stub, int32_t count) {
    if (!body.lengths(count, record.lengths)) return false;
    record.hasLengths = true;
    if (count == 0) return true;
    RString block;
    if (!body.rest(block) || !inflateIfCompressed(stub, body, block)) return false;
    record.text = ReplyBody::cutAtNul(block);
    return true;
}

void countedObjectsReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t code = 0;
    if (record.type != 11 || stub.version() > 704) {
        if (!body.l32(code)) return;
    }
    setCode(record, code);
    // One length per id as the server sent them (duplicates included).
    Array<ObjectID> wireIds;
    if (!body.ids(wireIds)) return;
    for (const ObjectID& id : wireIds) record.ids.insert(id);
    record.count = wireIds.count();
    if (wireIds.count() == 0) return;
    lengthsAndBlock(body, record, stub, wireIds.count());
}

void textReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t value = 0;
    if (!body.l32(value)) return;
    bool success;
    if (stub.version() > 702) {
        success = value == 0;
        record.error = value;
    } else {
        success = value != 0;
        record.error = success ? 0 : OD_UNDEFINED_ERROR;
    }
    record.ok = success;
    if (!success) return;
    if (stub.version() < 720) {
        RString block;
        if (!body.rest(block) || !inflateIfCompressed(stub, body, block)) return;
        record.text = ReplyBody::cutAtNul(block);
        return;
    }
    uint32_t headerLength = 0;
    RString headerText;
    if (!body.ul32(headerLength) || !body.block(headerLength, headerText)) return;
    record.header.add(headerText.c_str(), headerText.length());
    if (!record.header.complete()) {
        QD_VERBOSE_LINE("ODReader::receive_GETTEXT(): no correct header received");
        record.header = QDDcHeader(0);
    }
    uint32_t textLength = 0;
    if (body.ul32(textLength)) body.block(textLength, record.text);
}

void errorCodeReply(ReplyBody& body, Request& record, OdStub&) {
    int32_t code = 0;
    if (body.l32(code)) setCode(record, code);
}

void directoryReply(ReplyBody& body, Request& record, OdStub&) {
    int32_t code = 0;
    if (!body.l32(code)) return;
    setCode(record, code);
    if (code == 0) body.restAsText(record.text);
}

// An error value: not ok when its class is invalid or its code byte is set.
bool errorValue(ReplyBody& body, Request& record) {
    int32_t value = 0;
    if (!body.l32(value)) return false;
    record.ok = Error(value).ok();
    record.error = record.ok ? 0 : value;
    return true;
}

void dataReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t count = 0;
    if (!errorValue(body, record) || !body.l32(count)) return;
    RString bytes;
    if (!body.block(count, bytes) || !inflateIfCompressed(stub, body, bytes)) return;
    record.text = bytes;
}

void objectsReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t count = 0;
    if (!errorValue(body, record) || !body.l32(count)) return;
    record.count = count;
    lengthsAndBlock(body, record, stub, count);
}

void entriesReply(ReplyBody& body, Request& record, OdStub& stub) {
    int32_t code = 0;
    if (!body.l32(code)) return;
    if (code != 0) {
        setCode(record, code);
        return;
    }
    int32_t count = 0;
    if (!body.l32(count)) return;
    record.count = count;
    if (lengthsAndBlock(body, record, stub, count)) record.ok = true;
}

// UNLOCK and its version form are answered from version 740 on; older
// servers' messages of these types are not waited for and are dropped.
void lateErrorCode(TIORpcReader* rpcReader, TIORpcIHeader* header, TIOrpcstream* stream) {
    if (static_cast<ODReader*>(rpcReader)->stub()->version() < 740) return;
    receive<errorCodeReply, true>(rpcReader, header, stream);
}

}  // namespace

// READY: the server's version word in the request-number field, then (when
// there is a body) an error code and a message from version 713 on, or a
// message alone before (read the same way).
void ODReader::receiveReady_(TIORpcReader* rpcReader, TIORpcIHeader* header, TIOrpcstream* stream) {
    OdStub& stub = *static_cast<ODReader*>(rpcReader)->stub();
    const OdVersionWord word(header->number());
    stub.readyReceived_ = true;
    stub.compress_ = word.compress();
    if (word.version() < stub.version()) stub.versionWord_.version(word.version());
    QD_VERBOSE_LINE("ODReader: READY version %d from odserver", word.version());
    if (header->length() == 0) return;
    ReplyBody body(header, stream);
    RString message;
    if (word.version() >= 713) {
        int32_t code = 0;
        if (!body.l32(code)) return;
        if (code != 0) {
            stub.setState_(code);
            return;
        }
        if (body.remaining() > 0 && !body.restAsText(message)) return;
    } else if (!body.restAsText(message)) {
        return;
    }
    if (message.isEmpty()) return;
    Array<RString> tokens;
    RString token;
    for (int at = 0; message.nextToken(at, '$', token);) tokens.append(token);
    const RString first = tokens.count() > 0 ? tokens[0] : RString();
    if (first == "ServerString") {
        if (tokens.count() > 1) stub.serverString_ = tokens[1];
    } else if (first == "Reorganization") {
        stub.setState_(OD_REORGANIZATION);
    } else {
        stub.serverMessage_ = message;
        stub.serverMessagePending_ = true;
        stub.serverMessage();
    }
}

namespace {

struct FamilyEntry {
    int type;
    TIORpcHandler handler;
};

const FamilyEntry FAMILIES[] = {
    {2, receive<objectIdReply, false>},
    {3, receive<idListReply, false>},
    {4, receive<idListReply, false>},
    {5, receive<idListReply, false>},
    {6, receive<plainIdListReply, false>},
    {7, receive<objectRecordReply, false>},
    {8, receive<idListReply, false>},
    {9, receive<queryIdListReply, false>},
    {10, receive<queryIdListReply, false>},
    {11, receive<countedObjectsReply, false>},
    {12, receive<textReply, false>},
    {14, receive<idReply, false>},
    {15, receive<idReply, false>},
    {16, receive<idReply, false>},
    {17, receive<idReply, false>},
    {18, receive<idPairReply, false>},
    {19, receive<idListReply, false>},
    {22, receive<errorCodeReply, true>},
    {23, receive<errorCodeReply, true>},
    {24, receive<identificationReply, false>},
    {25, nullptr},  // READY: ODReader::receiveReady_
    {26, receive<stringReply, false>},
    {27, receive<errorCodeReply, true>},
    {28, receive<errorCodeReply, true>},
    {29, receive<objectRecordReply, false>},
    {30, lateErrorCode},
    {31, receive<idListReply, false>},
    {32, receive<idReply, false>},
    {33, receive<idListReply, false>},
    {34, receive<fullTextReply, false>},
    {35, receive<fullTextReply, false>},
    {36, receive<errorCodeReply, true>},
    {37, receive<errorCodeReply, true>},
    {38, receive<errorCodeReply, true>},
    {39, receive<dataReply, false>},
    {40, receive<objectsReply, false>},
    {41, receive<errorCodeReply, true>},
    {43, receive<idReply, false>},
    {44, receive<idListReply, false>},
    {45, receive<dataReply, false>},
    {46, receive<errorCodeReply, true>},
    {47, receive<errorCodeReply, true>},
    {48, receive<errorCodeReply, true>},
    {49, receive<countedObjectsReply, false>},
    {50, receive<errorCodeReply, true>},
    {51, receive<idReply, false>},
    {52, receive<idReply, false>},
    {53, receive<idReply, false>},
    {54, receive<idReply, false>},
    {55, receive<idReply, false>},
    {56, receive<idListReply, false>},
    {57, receive<idReply, false>},
    {58, receive<idReply, false>},
    {59, receive<errorCodeReply, true>},
    {60, receive<idReply, false>},
    {61, receive<idReply, false>},
    {62, receive<errorCodeReply, true>},
    {63, receive<errorCodeReply, true>},
    {65, receive<idReply, false>},
    {66, receive<idReply, false>},
    {67, receive<errorCodeReply, true>},
    {68, receive<idReply, false>},
    {69, receive<stringReply, false>},
    {70, receive<idReply, false>},
    {71, receive<idReply, false>},
    {72, receive<entriesReply, false>},
    {73, receive<errorCodeReply, true>},
    {74, receive<errorCodeReply, true>},
    {75, receive<errorCodeReply, true>},
    {76, receive<idReply, false>},
    {77, receive<idReply, false>},
    {78, receive<idReply, false>},
    {79, receive<objectRecordReply, false>},
    {80, receive<countedObjectsReply, false>},
    {81, receive<entriesReply, false>},
    {82, receive<idReply, false>},
    {83, receive<objectRecordReply, false>},
    {84, lateErrorCode},
    {85, receive<idReply, false>},
    {86, receive<idReply, false>},
    {87, receive<errorCodeReply, true>},
    {88, receive<errorCodeReply, true>},
    {89, receive<objectRecordReply, false>},
    {92, receive<directoryReply, false>},
    {98, receive<idReply, false>},
    {99, receive<countedObjectsReply, false>},
    {100, receive<idReply, false>},
    {101, receive<errorCodeReply, true>},
};

}  // namespace

ODReader::ODReader(TIOrpcstream* stream, OdStub* stub)
    : TIORpcReader(stream, TABLE_SIZE), stub_(stub) {
    for (const FamilyEntry& entry : FAMILIES) setHandler(entry.type, entry.handler);
    setHandler(OD_READY, receiveReady_);
}

ODReader::~ODReader() {
    TimerManager::instance()->stopTimer(this);
}

void ODReader::connectionClosed(TransparentIO*) {
    stub_->connectionClosed();
}

void ODReader::timerExpired(long, long) {
    stub_->setState_(OD_CONNECTION_TIMED_OUT);
}

bool ODReader::inflate(RString& block) {
    LZWMemorySource source(reinterpret_cast<const unsigned char*>(block.c_str()), block.length());
    BoundedSink sink(MAX_BLOCK);
    if (lzwDecode(source, sink, LZW_BITS, 0) != 0 || !sink.ok()) return false;
    block = RString(sink.bytes().data(), int(sink.bytes().size()));
    return true;
}
