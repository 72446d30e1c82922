#ifndef QD_COMMON_UTILS_LZW_H
#define QD_COMMON_UTILS_LZW_H

// LZW coding of byte strings: the code stream of the classic UNIX compress
// program (codes from 9 bits up to a maximum width, code 256 clears the
// dictionary, codes packed least significant bit first in groups of eight)
// without its three-byte header; the maximum width and the mode are agreed
// out of band.
//
// Modes: 0 clears the dictionary when it is full and the compression ratio
// stops improving (compress's block mode); 1 freezes the full dictionary;
// 2 learns a second dictionary in the background and switches to it when it
// is full.
//
// Every entry point returns 0 on success and 1 on failure; a failure writes
// one line "lzw E<nnn>: <text>" to standard error. Memory blocks are
// allocated with std::malloc; the caller frees output blocks with std::free.
// An output block the caller passes in must come from std::malloc too: it is
// freed and replaced when the output outgrows it. A damaged or hostile code
// stream fails with "lzw E019: invalid code in input".

#include <cstdint>
#include <iosfwd>

#include "common/utils/lzwio.h"

constexpr int LZW_INIT_BITS = 9;
constexpr int LZW_CLEAR = 256;
constexpr int LZW_FIRST = 257;
constexpr int LZW_CHECK_GAP = 10000;
constexpr int LZW_MAX_BITS = 16;

// Hash table size of the encoder's dictionary for a maximum code width, which
// also sizes the decoder's tables; 0 for a width above 16.
int lzwTableSize(uint16_t bits);

// Packs and unpacks codes of a growing width in groups of `width` bytes.
class LZWCodeBuffer {
  public:
    explicit LZWCodeBuffer(uint16_t bits);
    virtual ~LZWCodeBuffer() = default;

    int width() const { return width_; }
    int maxcode() const { return maxcode_; }
    // Sets the current width and the largest code it holds.
    void setWidth(int width);

  protected:
    int width_;
    uint16_t bits_;
    int maxcode_;
    int maxmaxcode_;
    int offset_ = 0;  // bit offset within the group
    unsigned char group_[LZW_MAX_BITS + 1] = {};
};

class LZWCodeWriter : public LZWCodeBuffer {
  public:
    LZWCodeWriter(uint16_t bits, LZWSink& sink);

    // Places a code; a full group goes to the sink. Then, when codeCount
    // exceeds the largest code of the width, the group is written whole and
    // the width grows. False when the sink failed.
    bool put(int code, int codeCount);
    // Writes the group whole when it holds any bit, and starts a new one.
    bool writeGroup();
    // Writes the used bytes of the last group.
    bool finish();

  private:
    bool place_(int code);
    LZWSink& sink_;
};

class LZWCodeReader : public LZWCodeBuffer {
  public:
    LZWCodeReader(uint16_t bits, LZWSource& source);

    // The next code, or -1 at the end of the input.
    int get();
    // The rest of the current group is skipped; the next code starts a new one.
    void newGroup() { offset_ = usable_; }

  private:
    LZWSource& source_;
    int usable_ = 0;  // bits of the group that hold whole codes
};

// What both dictionaries share: the maximum width, the next free code and
// the one block of memory that holds their arrays, which is either the
// caller's work memory (never freed here) or allocated by the table.
class LZWTable {
  public:
    LZWTable(const LZWTable&) = delete;
    LZWTable& operator=(const LZWTable&) = delete;

    // False when the width is above 16 or the memory could not be allocated.
    bool valid() const { return memory_ != nullptr; }
    int nextFree() const { return nextFree_; }
    bool hasRoom() const { return nextFree_ < maxmaxcode_; }
    int size() const { return size_; }
    uint16_t bits() const { return bits_; }

  protected:
    // Without work memory, allocates bytesPerSlot bytes for each of the
    // lzwTableSize(bits) slots.
    LZWTable(uint16_t bits, void* work, int bytesPerSlot);
    ~LZWTable();

    int nextFree_ = LZW_FIRST;
    uint16_t bits_;
    int maxmaxcode_;
    int size_;
    void* memory_ = nullptr;

  private:
    bool workMemory_;
};

// The encoder's dictionary: an open-addressing hash table from the string
// (prefix code, byte) to its code.
class LZWEncodeTable : public LZWTable {
  public:
    // Work memory, when given, must hold lzwEncodeWorkArea(bits) bytes; the
    // table then allocates nothing and frees nothing.
    LZWEncodeTable(uint16_t bits, void* work = nullptr);

    // Looks up prefix followed by byte. Found: true and code holds the
    // string's code. Not found: false and slot holds where to store it.
    bool find(int prefix, int byte, int& code, int& slot) const;
    // Stores prefix followed by byte under the next free code.
    void store(int slot, int prefix, int byte);
    // Empties the dictionary and forgets the best ratio.
    void clear();

    // Checkpoint test of mode 0, called on a miss of the full dictionary:
    // true when the ratio stopped improving and the dictionary should be
    // cleared.
    bool ratioWorse(int inCount, int outCount);

    int32_t hashCodeAt(int slot) const { return hashCodes_[slot]; }
    int codeAt(int slot) const { return codes_[slot]; }

  private:
    int32_t* hashCodes_ = nullptr;  // -1: empty slot
    uint16_t* codes_ = nullptr;
    int hashShift_ = 0;
    int ratio_ = 0;
    int checkpoint_ = LZW_CHECK_GAP;
};

// The decoder's dictionary: suffix byte and prefix code per code, and the
// stack on which a string is spelled out backwards.
class LZWDecodeTable : public LZWTable {
  public:
    // Work memory, when given, must hold lzwDecodeWorkArea(bits) bytes.
    LZWDecodeTable(uint16_t bits, void* work = nullptr);

    void add(int prefix, unsigned char suffix);
    // After a clear code of modes 0 and 1: the next entry lands on 256.
    void clear();
    // Takes over the entries of a learnt dictionary.
    void rebuildFrom(const LZWEncodeTable& learnt);

    // Spells out code's string, followed by `extra` when extra is 0..255;
    // returns the string's start and sets length, or null when the code
    // leads nowhere sensible (a hostile stream).
    const unsigned char* spell(int code, int extra, int& length);

  private:
    unsigned char* suffix_ = nullptr;
    uint16_t* prefix_ = nullptr;
    unsigned char* stack_ = nullptr;
};

// Work memory for the encoder, the decoder or either; null above 16 bits.
// Free it with std::free.
void* lzwEncodeWorkArea(uint16_t bits);
void* lzwDecodeWorkArea(uint16_t bits);
void* lzwWorkArea(uint16_t bits);

// The coders over any source and sink.
int lzwEncode(LZWSource& source, LZWSink& sink, uint16_t bits, int mode, void* work = nullptr);
int lzwDecode(LZWSource& source, LZWSink& sink, uint16_t bits, int mode, void* work = nullptr);

// Memory to memory. Without a block (or with a capacity below 1) the output
// block starts at `capacity` bytes (or the input length) and grows; on
// return block, count and capacity describe it, and a NUL follows the
// output when count is below capacity.
int lzwDecode(const char* in, int inLength, char*& out, int& outCount, int& outCapacity,
              uint16_t bits, int mode, void* work = nullptr);
// Memory to memory. A negative inLength measures the input as a
// NUL-terminated text. Without an output block one of inLength+1 bytes is
// made; a caller's block holds outLength+1 bytes (a negative outLength
// measures it as a NUL-terminated text). On return inLength is the input
// consumed and outLength the output.
int lzwEncode(const char* in, int& inLength, char*& out, int& outLength, uint16_t bits, int mode,
              void* work = nullptr);

// Stream to stream; counts are the bytes consumed and produced.
int lzwDecode(std::istream& in, int& inCount, int inBufferSize, std::ostream& out, int& outCount,
              int outBufferSize, uint16_t bits, int mode, void* work = nullptr);
int lzwEncode(std::istream& in, int& inCount, int inBufferSize, std::ostream& out, int& outCount,
              int outBufferSize, uint16_t bits, int mode, void* work = nullptr);

// Mixed forms.
int lzwEncode(const char* in, int& inLength, std::ostream& out, int& outCount, int outBufferSize,
              uint16_t bits, int mode, void* work = nullptr);
int lzwEncode(std::istream& in, int& inCount, int inBufferSize, char*& out, int& outLength,
              uint16_t bits, int mode, void* work = nullptr);
int lzwDecode(const char* in, int& inLength, std::ostream& out, int& outCount, int outBufferSize,
              uint16_t bits, int mode, void* work = nullptr);
int lzwDecode(std::istream& in, int& inCount, int inBufferSize, char*& out, int& outLength,
              uint16_t bits, int mode, void* work = nullptr);

#endif
