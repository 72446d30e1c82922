#ifndef QD_COMMON_COMMUNICATION_ODSTUBCALL_H
#define QD_COMMON_COMMUNICATION_ODSTUBCALL_H

#include <cstdint>
#include <memory>

#include "common/communication/odobuffer.h"
#include "common/communication/odstub.h"

// A reply record taken from the stub's queue; its holder owns it.
typedef std::unique_ptr<Request> OdReply;

// One request of the stub, from its registration to its reply. The
// constructor numbers and registers it and starts its body; the fields go
// in with << (and the counted forms) in wire order; one reply step then
// sends it and waits. A request the stub refused to register (a wait in
// progress, a request of the type still outstanding up to version 704, no
// connection, a server lost) takes no fields, sends nothing, and its reply steps answer
// false or nil. So a request reads as one statement:
//
//     return (Call(*this, OD_INSERTANCHOR) << document << record).id(newId);
class OdStub::Call {
  public:
    Call(OdStub& stub, int32_t type) : stub_(stub), type_(type) {
        number_ = ++stub.requestCounter_;
        registered_ = stub.newRequest_(number_, type) != nullptr;
        if (registered_) stub.encoder_->start(uint32_t(number_), uint32_t(type));
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool registered() const { return registered_; }
    int32_t number() const { return number_; }

    // A field in the encoder's own form (OD_UL32, OD_L32, an id, an id list,
    // a text with its NUL).
    template <typename Field>
    Call& operator<<(const Field& field) {
        if (registered_) *stub_.encoder_ << field;
        return *this;
    }
    // A yes/no word: 1 or 0.
    Call& flag(bool on) { return *this << OD_UL32(on ? 1 : 0); }
    // A version number: major, then minor.
    Call& version(int32_t major, int32_t minor) {
        return *this << OD_UL32(uint32_t(major)) << OD_UL32(uint32_t(minor));
    }
    // A text behind its length, the NUL that ends it counted.
    Call& countedText(const RString& text) {
        return *this << OD_UL32(uint32_t(text.length()) + 1) << text;
    }
    // Bytes behind their length, without a NUL.
    Call& countedBytes(const RString& bytes) {
        *this << OD_UL32(uint32_t(bytes.length()));
        if (registered_) stub_.encoder_->write(bytes.c_str(), bytes.length());
        return *this;
    }
    // A count, then each item with its NUL.
    Call& items(const Array<RString>& items) {
        *this << OD_UL32(uint32_t(items.count()));
        for (int i = 0; i < items.count(); ++i) *this << items[i];
        return *this;
    }
    // A count, then each item behind its length, without a NUL.
    Call& countedItems(const Array<RString>& items) {
        *this << OD_L32(items.count());
        for (int i = 0; i < items.count(); ++i) countedBytes(items[i]);
        return *this;
    }

    // Sends the request without waiting (the caller collects or drops its
    // registration).
    void send() {
        if (!registered_) return;
        stub_.encoder_->send(*stub_.stream_);
        stub_.flush_();
    }
    // Waits for the reply of the request sent; nil when not registered.
    OdReply wait() {
        if (!registered_) return nullptr;
        return OdReply(stub_.waitRequ(number_, type_));
    }
    // Sends the request and waits for its reply; nil when not registered.
    OdReply reply() {
        send();
        return wait();
    }
    // The reply reports success.
    bool ok() {
        const OdReply answer = reply();
        return answer && answer->ok;
    }
    // As ok(); on success out gets the reply's id.
    bool id(ObjectID& out) {
        const OdReply answer = reply();
        if (!answer || !answer->ok) return false;
        out = answer->id;
        return true;
    }
    // As ok(); out gets the reply's ids whatever the reply reports, and is
    // emptied when the request was not registered.
    bool ids(ObjIdArray& out) {
        const OdReply answer = reply();
        out = answer ? answer->ids : ObjIdArray();
        return answer && answer->ok;
    }
    // As ok(); once the reply is in, out is emptied and on success gets the
    // reply's ids. A request that was not registered leaves out alone.
    bool idsIfOk(ObjIdArray& out) {
        const OdReply answer = reply();
        if (!answer) return false;
        out.clear();
        if (answer->ok) out = answer->ids;
        return answer->ok;
    }

  private:
    OdStub& stub_;
    int32_t type_;
    int32_t number_ = 0;
    bool registered_ = false;
};

#endif
