#ifndef QD_COMMON_ORDALE_DCHEADER_H
#define QD_COMMON_ORDALE_DCHEADER_H

#include <cstdint>
#include <string>

#include "common/utils/buffer.h"
#include "common/utils/inetaddr.h"

// The header that opens every byte stream exchanged with the document cache:
//   ODHDR\n ver=1\n type=7\n [sz=..\n] [ref=..\n] Z=0\n [yourtcp=a.b.c.d,port\n]
//   [mytcp=..\n] [begoff=..\n endoff=..\n] NUL
// at most 1024 bytes. A header built for sending is complete from the start
// and written with write(); a header built for receiving is fed byte by byte
// with add() until it is complete (TERM) or has failed (MYOWNERROR). A
// received header that write() could not send (an end offset without a
// begin offset) fails at its terminating NUL.
class QDDcHeader {
  public:
    enum State {
        INIT,
        WSPRE,
        O,
        D1,
        H,
        D2,
        R,
        WSAFT,
        CRB,
        LFB,
        WS0,
        TAG,
        WS1,
        EQ,
        WS2,
        VAL,
        WS3,
        CR,
        LF,
        TERM,
        MYOWNERROR
    };
    enum { MAX_SIZE = 1024 };

    // For receiving.
    QDDcHeader();
    // For sending (the argument only selects this constructor; pass 0).
    explicit QDDcHeader(int);
    // Copies the fields and the parser state, not a partly collected key or
    // value.
    QDDcHeader(const QDDcHeader& other);
    QDDcHeader& operator=(const QDDcHeader& other);

    QDDcHeader& size(long sz);
    QDDcHeader& refno(long ref);
    QDDcHeader& yourTCP(const INETAddress& address);
    QDDcHeader& myTCP(const INETAddress& address);
    QDDcHeader& begOffset(long offset);
    QDDcHeader& endOffset(long offset);

    int32_t type() const { return type_; }
    int32_t Z() const { return z_; }
    int32_t ver() const { return ver_; }
    long size() const { return sz_; }
    long refno() const { return ref_; }
    const INETAddress& yourTCP() const { return yourtcp_; }
    const INETAddress& myTCP() const { return mytcp_; }
    long begOffset() const { return begoff_; }
    long endOffset() const { return endoff_; }
    State state() const { return state_; }
    int count() const { return count_; }
    bool complete() const { return state_ == TERM; }

    // Feeds one byte; false exactly when the header has now failed.
    bool add(char c);
    // Feeds bytes until the header completes or fails; returns how many
    // were accepted: on completion the offset of the first document byte.
    int add(const char* data, int len);

    void write(OBuffer& out) const;

    static const char* stateName(State state);

  private:
    // Sets a field of a complete header; caller names the setter for the
    // assertion.
    template <class T>
    QDDcHeader& assign_(T& field, const T& value, const char* caller);
    void copyFields_(const QDDcHeader& other);
    bool offsetsWritable_() const { return !(endoff_ >= 0 && begoff_ < 0); }
    State step_(unsigned char c);
    State startTag_(unsigned char c);
    State extendTag_(unsigned char c);
    State extendValue_(unsigned char c);
    State afterField_(State next);
    State end_();
    State endAfterField_();
    void set_();
    static bool is_tcp_(const std::string& value, INETAddress& out);

    int32_t type_ = 7;
    int32_t z_ = 0;
    int32_t ver_ = 1;
    int32_t sz_ = -1;
    int32_t ref_ = -1;
    INETAddress yourtcp_;
    INETAddress mytcp_;
    int32_t begoff_ = -1;
    int32_t endoff_ = -1;
    std::string tag_;
    std::string value_;
    State state_;
    int count_ = 0;
};

#endif
