#ifndef QD_COMMON_COMMUNICATION_ODREADER_H
#define QD_COMMON_COMMUNICATION_ODREADER_H

#include "common/Dispatch/timermanager.h"
#include "common/Dispatch/tiorpcreader.h"
#include "common/utils/str.h"

class OdStub;

// Reads every message the document server sends on one native connection:
// decodes its body by message type and files the result in the pending
// request it answers (moving it to the stub's reply queue). It also handles
// the READY reply, serves as the READY timer's handler, and tells the stub
// when the connection is gone.
//
// Nothing a reply says is trusted to size an allocation: every count and
// length is checked against what the reply frame still holds, and a
// compressed block may not decode to more than MAX_BLOCK bytes. A reply
// that breaks these rules fails its request with "undefined error" (511);
// the connection goes on with the next message.
class ODReader : public TIORpcReader, public TimerUser {
  public:
    static constexpr int TABLE_SIZE = 103;
    static constexpr int MAX_BLOCK = 64 * 1024 * 1024;
    static constexpr int LZW_BITS = 12;

    ODReader(TIOrpcstream* stream, OdStub* stub);
    ~ODReader() override;

    void connectionClosed(TransparentIO* io) override;
    // The READY reply did not come in time.
    void timerExpired(long sec, long usec) override;

    OdStub* stub() const { return stub_; }

    // Decodes a compressed block (12-bit codes, block mode) in place; false
    // when it is corrupt or would decode to more than MAX_BLOCK bytes.
    static bool inflate(RString& block);

  private:
    static void receiveReady_(TIORpcReader* reader, TIORpcIHeader* header, TIOrpcstream* stream);

    OdStub* stub_;
};

#endif
