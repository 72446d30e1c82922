#ifndef QD_COMMON_DISPATCH_IOSTREAMB_H
#define QD_COMMON_DISPATCH_IOSTREAMB_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

// The value format of the RPC stream.  In text mode every number is decimal
// followed by one blank; in binary mode integers are raw bytes (16 bits for
// short, 32 bits for int and long) in the reader's byte order.  float and
// double are text in both modes, strings are their bytes and a NUL, single
// bytes are raw.  The mode is agreed with the peer by iostreamb::negotiate.

class iosb : public virtual std::ios {
  public:
    iosb() = default;
    ~iosb() override = default;

    bool binary() const { return binary_; }
    void binary(bool on) { binary_ = on; }
    // The peer keeps integers in the other byte order: this side writes in
    // the peer's order (and always reads in its own).
    bool swapped() const { return swapped_; }
    void swapped(bool on) { swapped_ = on; }

  private:
    bool binary_ = false;
    bool swapped_ = false;
};

class istreamb : public std::istream, public virtual iosb {
  public:
    explicit istreamb(std::streambuf* buffer);

    istreamb& operator>>(short& value);
    istreamb& operator>>(unsigned short& value);
    istreamb& operator>>(int& value);
    istreamb& operator>>(unsigned int& value);
    istreamb& operator>>(long& value);
    istreamb& operator>>(unsigned long& value);
    istreamb& operator>>(float& value);
    istreamb& operator>>(double& value);
    // Stores up to the NUL, which is consumed.  The buffer's capacity is the
    // stream width (reset to 0); a string that does not fit sets failbit.
    // Without a width the read is bounded by the input: the RPC stream stops
    // at the end of the current request.
    istreamb& operator>>(char* text);
    istreamb& operator>>(istreamb& (*manipulator)(istreamb&)) { return manipulator(*this); }
    istreamb& operator>>(std::ios& (*manipulator)(std::ios&)) {
        manipulator(*this);
        return *this;
    }

  protected:
    istreamb();

  private:
    template <class T>
    istreamb& extractText_(T& value);
    template <class Wire, class T>
    istreamb& extractBinary_(T& value);
};

class ostreamb : public std::ostream, public virtual iosb {
  public:
    explicit ostreamb(std::streambuf* buffer);

    ostreamb& operator<<(short value);
    ostreamb& operator<<(unsigned short value);
    ostreamb& operator<<(int value) { return *this << long(value); }
    ostreamb& operator<<(unsigned int value) { return *this << static_cast<unsigned long>(value); }
    ostreamb& operator<<(long value);
    ostreamb& operator<<(unsigned long value);
    ostreamb& operator<<(float value);
    ostreamb& operator<<(double value);
    ostreamb& operator<<(const char* text);
    ostreamb& operator<<(ostreamb& (*manipulator)(ostreamb&)) { return manipulator(*this); }
    ostreamb& operator<<(std::ios& (*manipulator)(std::ios&)) {
        manipulator(*this);
        return *this;
    }

  protected:
    ostreamb();

  private:
    template <class T>
    ostreamb& insertText_(T value);
    template <class Wire>
    ostreamb& insertBinary_(Wire value);
};

class iostreamb : public istreamb, public ostreamb {
  public:
    explicit iostreamb(std::streambuf* buffer);

    // How a negotiation ended.
    enum Negotiation {
        AGREED,
        NO_LETTER,        // the stream failed, ended or the wait gave up before a letter
        NO_ORDER_LETTER,  // the same after the peer's mode letter, before its byte order
        FOREIGN_LETTER    // the peer sent a byte that is no letter of the negotiation
    };

    // Agrees on text or binary mode and the byte order with the peer.  Both
    // sides send their letter first and then read the other's.  Failure
    // shows in the stream state too (badbit for a letter out of place).
    // awaitLetter, when given, is asked before each letter that has not
    // arrived yet; false gives the peer up (failbit).
    Negotiation negotiate(bool wantBinary, const std::function<bool()>& awaitLetter = nullptr);
    // The bytes the last negotiation took from the peer, a foreign one
    // included: what a peer of another protocol is shows from its first
    // byte on, and a letter may have come in an earlier read than the rest.
    const std::string& peerLetters() const { return peerLetters_; }

  protected:
    iostreamb();

  private:
    std::string peerLetters_;
};

// Byte order of this host as a negotiation letter: 'l' or 'B'.
char hostOrderLetter();

// Whether bytes (count > 0) are all that a peer of these streams sends
// before it has read a fitting letter of this side's: its mode letter ('T'
// or 'F') and, after a 'T', perhaps its byte-order letter ('l' or 'B'). A
// client of another protocol that finds them has reached such a peer.
bool isNegotiationStart(const char* bytes, size_t count);

#endif
