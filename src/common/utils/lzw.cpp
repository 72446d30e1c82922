/*
 * Compresses and expands bytes with LZW codes whose width grows with the dictionary. The entry
 * points at the end wrap strings or C++ streams in sources and sinks and pass them to the two
 * coders, which move codes through LZWCodeWriter and LZWCodeReader and keep the strings in an
 * encode or decode table. Encoder and decoder must widen, clear and switch at the same codes, so a
 * change to one needs its mirror image in the other. Mode 0 clears a full dictionary when
 * compression gets worse; mode 2 learns a second dictionary and switches to it.
 */
#include "common/utils/lzw.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>

namespace {

// Returns 1, the failure result of the coders, so that a caller can report and leave in one
// statement.
int fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
}

const char* const TOO_WIDE = "lzw E013: dictionary size not supported";
// The encoder never produces these; only a damaged or hostile stream does.
const char* const BAD_CODE = "lzw E019: invalid code in input";

int largestCode(int width, uint16_t bits) {
    // With 12 bits, width 9 gives 511, the largest code that fits. Width 12 gives 4096, which no
    // 12-bit code reaches.
    return width == bits ? 1 << bits : (1 << width) - 1;
}

}  // namespace

int lzwTableSize(uint16_t bits) {
    // Each size exceeds 1 << bits, as 5003 does 4096. The decoder can therefore use a code as an
    // index, and the encoder's probing finds a free slot. The result 0 stands for an unsupported
    // width.
    if (bits <= 12) return 5003;
    switch (bits) {
        case 13:
            return 9001;
        case 14:
            return 18013;
        case 15:
            return 35023;
        case 16:
            return 69001;
        default:
            return 0;
    }
}

void* lzwEncodeWorkArea(uint16_t bits) {
    int size = lzwTableSize(bits);
    // Six bytes for each slot: four for the hash code and two for the code.
    return size > 0 ? std::malloc(static_cast<size_t>(size) * 6) : nullptr;
}

void* lzwDecodeWorkArea(uint16_t bits) {
    int size = lzwTableSize(bits);
    // Four bytes for each slot: one suffix, one stack byte and a two-byte prefix.
    return size > 0 ? std::malloc(static_cast<size_t>(size) * 4) : nullptr;
}

void* lzwWorkArea(uint16_t bits) {
    // The encoder's area is the larger one, so it serves either coder.
    return lzwEncodeWorkArea(bits);
}

// ------------------------------------------------------------ code buffers

LZWCodeBuffer::LZWCodeBuffer(uint16_t bits)
    : width_(LZW_INIT_BITS),
      bits_(bits),
      maxcode_(largestCode(LZW_INIT_BITS, bits)),
      maxmaxcode_(1 << bits) {}

void LZWCodeBuffer::setWidth(int width) {
    // The upper bound is raised to LZW_INIT_BITS for smaller values of bits, because std::clamp
    // requires the lower bound not to exceed the upper.
    width_ = std::clamp(width, LZW_INIT_BITS, std::max<int>(bits_, LZW_INIT_BITS));
    maxcode_ = largestCode(width_, bits_);
}

LZWCodeWriter::LZWCodeWriter(uint16_t bits, LZWSink& sink) : LZWCodeBuffer(bits), sink_(sink) {}

// Least significant bit first: bit k of the group is bit k mod 8 of byte
// k div 8. Bytes past the code keep what earlier groups left in them.
bool LZWCodeWriter::place_(int code) {
    int byte = offset_ >> 3;
    int shift = offset_ & 7;
    uint32_t value = static_cast<uint32_t>(code);
    // With width 9 and offset 9, the code starts at bit 1 of byte 1. The lowest bit of that byte
    // is kept, seven bits of the code go above it and the last two into byte 2.
    group_[byte] =
        static_cast<unsigned char>((group_[byte] & ((1u << shift) - 1)) | (value << shift));
    value >>= 8 - shift;
    for (int left = width_ - (8 - shift); left > 0; left -= 8) {
        group_[++byte] = static_cast<unsigned char>(value);
        value >>= 8;
    }
    offset_ += width_;
    // A group is eight codes, which fill exactly width_ bytes.
    if (offset_ < width_ * 8) return true;
    offset_ = 0;
    return sink_.write(group_, width_);
}

bool LZWCodeWriter::put(int code, int codeCount) {
    // The code goes out at the old width before any widening. A codeCount of 0, as passed with
    // LZW_CLEAR, can never trigger the widening.
    if (!place_(code)) return false;
    // The decoder notices a wider code only after reading the whole group
    // that holds the last narrow one, so the group goes out whole.
    if (codeCount > maxcode_ && width_ < bits_) {
        if (!writeGroup()) return false;
        setWidth(width_ + 1);
    }
    return true;
}

bool LZWCodeWriter::writeGroup() {
    // The offset is also 0 right after place_ has sent a full group, so that group is not written
    // twice.
    if (offset_ == 0) return sink_.ok();
    offset_ = 0;
    // The whole width_ bytes are written even when the group is partly filled, because the reader
    // fetches groups of that size and skips the rest.
    return sink_.write(group_, width_);
}

bool LZWCodeWriter::finish() {
    if (offset_ == 0) return sink_.ok();
    // The final group is cut to the bytes in use: three codes of 9 bits are 27 bits and take 4
    // bytes.
    int used = (offset_ + 7) / 8;
    offset_ = 0;
    return sink_.write(group_, used);
}

LZWCodeReader::LZWCodeReader(uint16_t bits, LZWSource& source)
    : LZWCodeBuffer(bits), source_(source) {}

int LZWCodeReader::get() {
    if (offset_ >= usable_) {
        int got = source_.read(group_, width_);
        offset_ = 0;
        // A short last group holds only the codes that fit whole.
        usable_ = got * 8 - (width_ - 1);
        if (got <= 0 || usable_ <= 0) {
            usable_ = 0;
            return -1;
        }
    }
    int byte = offset_ >> 3;
    int have = 8 - (offset_ & 7);
    uint32_t value = group_[byte] >> (offset_ & 7);
    // Gathers whole bytes until there are enough bits; the surplus high bits belong to the next
    // code and are masked off at the end.
    while (have < width_) {
        value |= static_cast<uint32_t>(group_[++byte]) << have;
        have += 8;
    }
    offset_ += width_;
    return static_cast<int>(value & ((1u << width_) - 1));
}

// ------------------------------------------------------ both dictionaries

LZWTable::LZWTable(uint16_t bits, void* work, int bytesPerSlot)
    : bits_(bits), maxmaxcode_(1 << bits), size_(lzwTableSize(bits)), workMemory_(work != nullptr) {
    if (size_ == 0) return;
    // A block passed in must have room for size_ * bytesPerSlot bytes, which is not checked here.
    // The destructor frees only a block allocated on this line.
    memory_ = work != nullptr ? work : std::malloc(static_cast<size_t>(size_) * bytesPerSlot);
}

LZWTable::~LZWTable() {
    if (!workMemory_) std::free(memory_);
}

// ------------------------------------------------------- encoder's table

LZWEncodeTable::LZWEncodeTable(uint16_t bits, void* work) : LZWTable(bits, work, 6) {
    if (memory_ == nullptr) return;
    hashCodes_ = static_cast<int32_t*>(memory_);
    // The two-byte codes come after the four-byte hash codes, so both arrays are properly aligned
    // in one block.
    codes_ =
        reinterpret_cast<uint16_t*>(static_cast<char*>(memory_) + static_cast<size_t>(size_) * 4);
    int doublings = 0;
    // Size 5003 takes four doublings to pass 65536, so the shift is 4. A byte shifted by that and
    // combined with a 12-bit prefix stays below 4096 and thus inside the table.
    for (long f = size_; f < 65536; f *= 2) ++doublings;
    hashShift_ = 8 - doublings;
    // A negative hash code marks a free slot; rebuildFrom skips slots by the same sign.
    std::fill(hashCodes_, hashCodes_ + size_, -1);
}

// A dictionary that holds nothing is empty already. The switching mode
// clears its second dictionary at every switch, and at a width that leaves
// no room for any string it switches after every code or two: emptying the
// whole table each time would cost far more than the coding.
void LZWEncodeTable::clear() {
    if (nextFree_ > LZW_FIRST) std::fill(hashCodes_, hashCodes_ + size_, -1);
    nextFree_ = LZW_FIRST;
    // Forgets the best ratio, so that the next check after a clear sets a new standard instead of
    // being held to the old one.
    ratio_ = 0;
}

// Open addressing with the secondary probe of G. Knott: a miss at slot i
// steps backwards by size - i. A probe stops at a slot whose hash code is
// not positive, which is where the string is stored when it is missing.
bool LZWEncodeTable::find(int prefix, int byte, int& code, int& slot) const {
    // The hash code is the pair itself, so equal values mean the same string. With 12 bits, prefix
    // 65 and byte 66 give 66 * 4096 + 65 = 270401, and the probe starts at (66 << 4) ^ 65 = 1121.
    const int32_t hashCode = (static_cast<int32_t>(byte) << bits_) + prefix;
    int i = (byte << hashShift_) ^ prefix;
    if (hashCodes_[i] == hashCode) {
        code = codes_[i];
        return true;
    }
    if (hashCodes_[i] >= 0) {
        // For slot 0 the usual step would be the whole size and lead back to slot 0, hence the 1.
        const int step = i == 0 ? 1 : size_ - i;
        do {
            i -= step;
            if (i < 0) i += size_;
            if (hashCodes_[i] == hashCode) {
                code = codes_[i];
                return true;
            }
        } while (hashCodes_[i] > 0);
    }
    // Set only on a miss. The caller hands it to store for the same prefix and byte, before
    // anything else changes the table.
    slot = i;
    return false;
}

void LZWEncodeTable::store(int slot, int prefix, int byte) {
    // There is no check for room here; callers ask hasRoom first.
    codes_[slot] = static_cast<uint16_t>(nextFree_++);
    hashCodes_[slot] = (static_cast<int32_t>(byte) << bits_) + prefix;
}

bool LZWEncodeTable::ratioWorse(int inCount, int outCount) {
    if (inCount < checkpoint_ || inCount < 1 || outCount < 1) return false;
    // The next comparison waits until LZW_CHECK_GAP more input bytes have been read.
    checkpoint_ = inCount + LZW_CHECK_GAP;
    int ratio;
    if (inCount < (1 << 23)) {
        // The ratio is scaled by 256 to keep fractions in an integer: 30000 bytes in and 10000 out
        // give 768.
        ratio = static_cast<int>((static_cast<long long>(inCount) << 8) / outCount);
    } else {
        // Dividing the output by 256 gives the same scale. Below 256 output bytes that divisor
        // would be 0, so the ratio counts as the highest possible.
        ratio = outCount > 255 ? inCount / (outCount >> 8) : INT_MAX;
    }
    // A ratio that merely equals the best one so far counts as worse.
    if (ratio > ratio_) {
        ratio_ = ratio;
        return false;
    }
    return true;
}

// ------------------------------------------------------- decoder's table

LZWDecodeTable::LZWDecodeTable(uint16_t bits, void* work) : LZWTable(bits, work, 4) {
    if (memory_ == nullptr) return;
    const size_t size = static_cast<size_t>(size_);
    // The block holds size suffix bytes, then size stack bytes, then the prefixes. Their offset of
    // 2 * size is even, as two-byte values need.
    suffix_ = static_cast<unsigned char*>(memory_);
    stack_ = suffix_ + size;
    prefix_ = reinterpret_cast<uint16_t*>(suffix_ + 2 * size);
    std::memset(suffix_, 0, size);
    std::memset(prefix_, 0, 2 * size);
    // Codes below 256 stand for their own byte.
    for (int code = 0; code < 256; ++code) suffix_[code] = static_cast<unsigned char>(code);
}

void LZWDecodeTable::add(int prefix, unsigned char suffix) {
    // A full table ignores the string, and its existing entries remain usable.
    if (!hasRoom()) return;
    prefix_[nextFree_] = static_cast<uint16_t>(prefix);
    suffix_[nextFree_] = suffix;
    ++nextFree_;
}

void LZWDecodeTable::clear() {
    std::fill(prefix_, prefix_ + 256, 0);
    // The first string entered after a clear joins the old previous string to new text, and the
    // encoder has no such entry. It lands on LZW_CLEAR, which the decoder catches before any
    // look-up, so the numbering of later strings matches the encoder's.
    nextFree_ = LZW_CLEAR;
}

void LZWDecodeTable::rebuildFrom(const LZWEncodeTable& learnt) {
    int highest = LZW_FIRST - 1;
    // Nothing learnt, nothing to look for (see LZWEncodeTable::clear).
    if (learnt.nextFree() == LZW_FIRST) {
        nextFree_ = LZW_FIRST;
        return;
    }
    for (int slot = 0; slot < learnt.size(); ++slot) {
        int32_t hashCode = learnt.hashCodeAt(slot);
        if (hashCode < 0) continue;
        int code = learnt.codeAt(slot);
        // Undoes the packing in LZWEncodeTable::store: with 12 bits, 270401 gives suffix 66 and
        // prefix 65.
        int suffix = hashCode >> bits_;
        suffix_[code] = static_cast<unsigned char>(suffix);
        prefix_[code] = static_cast<uint16_t>(hashCode - (suffix << bits_));
        highest = std::max(highest, code);
    }
    nextFree_ = highest + 1;
}

// The string is spelled backwards from the top of the stack. A chain that
// runs out of the table or is longer than the stack (a loop, which only a
// hostile stream can build) gives null.
const unsigned char* LZWDecodeTable::spell(int code, int extra, int& length) {
    int top = size_;
    // The extra byte goes in first because it ends the string.
    if (extra >= 0) stack_[--top] = static_cast<unsigned char>(extra);
    // If code 300 is suffix c on 290, and 290 is suffix b on 97, the stack receives c, b and a,
    // and the text reads abc with length 3.
    while (code >= 256) {
        if (code >= size_ || top == 0) return nullptr;
        stack_[--top] = suffix_[code];
        code = prefix_[code];
    }
    if (top == 0) return nullptr;
    stack_[--top] = static_cast<unsigned char>(code);
    length = size_ - top;
    // Points into the stack, so the text is valid only until the next call of spell.
    return stack_ + top;
}

// ------------------------------------------------------------------ coders

namespace {

// One step of a learning dictionary: the string `current` followed by byte.
// Returns false only when the dictionary is full and misses.
bool learn(LZWEncodeTable& table, int& current, int byte) {
    // A negative current means that no string has been started yet, so the byte alone becomes one.
    if (current < 0) {
        current = byte;
        return true;
    }
    int code = 0;
    int slot = 0;
    if (table.find(current, byte, code, slot)) {
        current = code;
        return true;
    }
    // On a full table current is left as it was; the encoder then switches dictionaries, and the
    // decoder starts again from the byte.
    if (!table.hasRoom()) return false;
    table.store(slot, current, byte);
    current = byte;
    return true;
}

int integerLog2(int value) {
    int log = 0;
    // Rounds down: 5000 gives 12, since 4096 is the largest power of two within it. The values 0
    // and 1 both give 0.
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

}  // namespace

int lzwEncode(LZWSource& source, LZWSink& sink, uint16_t bits, int mode, void* work) {
    if (lzwTableSize(bits) == 0) return fail(TOO_WIDE);
    if (!source.ok() || !sink.ok()) return fail("lzw E006: fehlerhafter Input");
    int c = source.get();
    // Empty input is an error when encoding, whereas the decoder accepts it and returns 0.
    if (c < 0) return fail("lzw E007: fehlerhafter Input");
    int ent = c;

    auto table = std::make_unique<LZWEncodeTable>(bits, work);
    std::unique_ptr<LZWEncodeTable> second;
    // The work area serves the first dictionary only; the second one allocates its own.
    if (mode == 2) second = std::make_unique<LZWEncodeTable>(bits);
    LZWCodeWriter writer(bits, sink);
    if (!table->valid() || (second && !second->valid()))
        return fail("lzw E008: nicht genug Hauptspeicher");

    const char* const GROUP_FAILED = "lzw E014: problem with output stream";
    const char* const SWITCH_FAILED = "lzw E015: problem with output stream";
    bool learning = false;  // mode 2: the second dictionary is being learnt
    int learnt = -1;        // its current string

    while ((c = source.get()) >= 0) {
        int code = 0;
        int slot = 0;
        bool startedLearning = false;
        if (table->find(ent, c, code, slot)) {
            // On a hit the string just grows and nothing is written; ent is the code of the
            // longest string matched so far.
            ent = code;
        } else {
            // The count is taken before the store. The decoder enters each string one code later,
            // so after reading this code it has the same count and widens at the same place.
            if (!writer.put(ent, table->nextFree())) return fail(GROUP_FAILED);
            if (table->hasRoom()) {
                table->store(slot, ent, c);
            } else if (mode == 0) {
                if (table->ratioWorse(source.total(), sink.total())) {
                    table->clear();
                    if (!writer.put(LZW_CLEAR, 0) || !writer.writeGroup())
                        return fail(SWITCH_FAILED);
                    // Narrowed only after LZW_CLEAR has gone out at the old width, at which the
                    // decoder reads it.
                    writer.setWidth(LZW_INIT_BITS);
                }
            } else if (mode == 2 && !learning) {
                // This first LZW_CLEAR tells the decoder to begin learning with the text that
                // follows. No group is closed, since the codes go on at the same width.
                if (!writer.put(LZW_CLEAR, 0)) return fail(GROUP_FAILED);
                learning = true;
                startedLearning = true;
                learnt = c;
            }
            ent = c;
        }
        // The byte at which learning starts is already in learnt and must not be fed in a second
        // time.
        if (!learning || startedLearning || learn(*second, learnt, c)) continue;

        // The second dictionary is full as well: switch to it.
        if (!writer.put(ent, table->nextFree()) || !writer.put(LZW_CLEAR, 0) ||
            !writer.writeGroup())
            return fail(SWITCH_FAILED);
        if (second->nextFree() <= 0)
            return fail("lzw E017: Logarithmus einer nichtpositiven Zahl!");
        writer.setWidth(integerLog2(second->nextFree()));
        // The code just written covers c, so coding resumes with the next byte. The old dictionary
        // is emptied and becomes the one being learnt, so learning never pauses after the first
        // switch.
        std::swap(table, second);
        second->clear();
        c = source.get();
        // The input ended right at the switch: no string is pending, so the final put below must
        // be left out.
        if (c < 0) {
            if (!writer.finish() || !sink.flush())
                return fail("lzw E016: trouble with output stream");
            return 0;
        }
        ent = c;
        learnt = c;
    }

    // The string matched when the input ended has not been written yet.
    if (!writer.put(ent, table->nextFree())) return fail(GROUP_FAILED);
    if (!writer.finish() || !sink.flush()) return fail("lzw E016: trouble with output stream");
    return 0;
}

int lzwDecode(LZWSource& source, LZWSink& sink, uint16_t bits, int mode, void* work) {
    if (lzwTableSize(bits) == 0) return fail(TOO_WIDE);
    LZWDecodeTable table(bits, work);
    std::unique_ptr<LZWEncodeTable> learntTable;
    if (mode == 2) learntTable = std::make_unique<LZWEncodeTable>(bits);
    LZWCodeReader reader(bits, source);
    if (!table.valid() || (learntTable && !learntTable->valid()))
        return fail("lzw E009: nicht genug Hauptspeicher");

    int code = reader.get();
    if (code < 0) return 0;
    // The first code has no string before it, so only a plain byte can be valid.
    if (code > 255) return fail(BAD_CODE);
    if (!sink.put(static_cast<unsigned char>(code)))
        return fail("lzw E010: problem with output stream");
    int previous = code;
    int firstByte = code;
    const int widest = std::max<int>(bits, LZW_INIT_BITS);
    bool learning = false;  // mode 2: the encoder learns a second dictionary
    int learnt = -1;        // the current string of that dictionary

    while ((code = reader.get()) >= 0) {
        if (code == LZW_CLEAR) {
            if (mode != 2) {
                table.clear();
                reader.setWidth(LZW_INIT_BITS);
                // The encoder filled up the group after LZW_CLEAR, so the rest of it carries no
                // codes.
                reader.newGroup();
            } else if (!learning) {
                learning = true;
                learnt = -1;
            } else {
                // The second LZW_CLEAR and each later one mean a switch. The dictionary learnt
                // from the decoded text replaces the current one.
                table.rebuildFrom(*learntTable);
                learntTable->clear();
                learnt = -1;
                // No string may be formed across the switch, as the encoder also starts anew
                // there.
                previous = -1;
                reader.newGroup();
            }
            continue;
        }

        int length = 0;
        const unsigned char* text = nullptr;
        if (code < table.nextFree()) {
            // Without an extra byte the text is just the stored string.
            text = table.spell(code, -1, length);
        } else if (code == table.nextFree() && previous >= 0) {
            // The string being defined: the previous one plus its own first byte.
            text = table.spell(previous, firstByte, length);
        }
        if (text == nullptr) return fail(BAD_CODE);
        firstByte = text[0];
        if (!sink.write(text, length)) return fail("lzw E012: problem with output stream");

        if (previous >= 0 && table.hasRoom()) {
            table.add(previous, static_cast<unsigned char>(firstByte));
            // Mirrors the test in LZWCodeWriter::put, including the skipped rest of the group.
            if (table.nextFree() > reader.maxcode() && reader.width() < widest) {
                reader.setWidth(reader.width() + 1);
                reader.newGroup();
            }
        }
        if (learning) {
            // Replays the encoder's learning byte by byte from the decoded text, so that both
            // arrive at the same second dictionary.
            for (int i = 0; i < length; ++i) {
                if (!learn(*learntTable, learnt, text[i])) learnt = text[i];
            }
        }
        previous = code;
    }
    if (!sink.flush()) return fail("lzw E011: trouble with output stream");
    return 0;
}

// ------------------------------------------------------------ entry points

namespace {

const char* const NO_INPUT_STREAM = "lzw E018: Problem mit Eingabestrom";
const char* const NO_OUTPUT_STREAM = "lzw E018: Problem mit Ausgabestrom";

const unsigned char* bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

unsigned char* allocate(long long size) {
    // Refusing INT_MAX and above keeps the sizes of allocated blocks within int, the type the
    // sinks count in.
    if (size < 1 || size >= INT_MAX) return nullptr;
    return static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
}

int measured(const char* text, int length) {
    // A negative length asks for the text to be measured up to its NUL; any other value is taken
    // as given.
    return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

// Hands a memory sink's block back, with a NUL after the output when there
// is room for it within the capacity.
char* handBack(LZWMemorySink& sink) {
    int count = sink.position();
    bool terminate = count < sink.capacity();
    unsigned char* block = sink.release();
    if (block != nullptr && terminate) block[count] = 0;
    return reinterpret_cast<char*>(block);
}

using Coder = int (*)(LZWSource&, LZWSink&, uint16_t, int, void*);

// Runs a coder and tells how many bytes it consumed and produced.
int run(Coder coder, LZWSource& source, LZWSink& sink, uint16_t bits, int mode, void* work,
        int& consumed, int& produced) {
    int result = coder(source, sink, bits, mode, work);
    // The totals are stored even when the coder fails, so the caller sees how far it got.
    consumed = source.total();
    produced = sink.total();
    return result;
}

int streamToStream(Coder coder, std::istream& in, int& inCount, int inBufferSize, std::ostream& out,
                   int& outCount, int outBufferSize, uint16_t bits, int mode, void* work) {
    if (in.fail()) return fail(NO_INPUT_STREAM);
    if (out.fail()) return fail(NO_OUTPUT_STREAM);
    LZWStreamSource source(in, inBufferSize);
    LZWStreamSink sink(out, outBufferSize);
    return run(coder, source, sink, bits, mode, work, inCount, outCount);
}

}  // namespace

int lzwDecode(const char* in, int inLength, char*& out, int& outCount, int& outCapacity,
              uint16_t bits, int mode, void* work) {
    if (in == nullptr || inLength < 0) return fail("lzw E001: kein Input");
    if (out == nullptr || outCapacity < 1) {
        // The block is freed here when its capacity is not positive, so out must be null or come
        // from malloc.
        std::free(out);
        if (outCapacity < 1) outCapacity = inLength;
        out = reinterpret_cast<char*>(allocate(outCapacity));
    }
    LZWMemorySource source(bytes(in), inLength);
    LZWMemorySink sink(reinterpret_cast<unsigned char*>(out), outCapacity);
    int result = lzwDecode(source, sink, bits, mode, work);
    outCount = sink.position();
    outCapacity = sink.capacity();
    // The block comes back from the sink, so the caller must use the returned pointer and not a
    // copy kept from before.
    out = handBack(sink);
    return result;
}

int lzwEncode(const char* in, int& inLength, char*& out, int& outLength, uint16_t bits, int mode,
              void* work) {
    if (in == nullptr) return fail("lzw E004: kein Input");
    inLength = measured(in, inLength);
    if (out == nullptr) {
        out = reinterpret_cast<char*>(allocate(static_cast<long long>(inLength) + 1));
        if (out == nullptr) return fail("lzw E005: zu wenig Speicher");
        outLength = inLength;
    } else {
        outLength = measured(out, outLength);
    }
    LZWMemorySource source(bytes(in), inLength);
    // One byte beyond outLength is offered for the closing NUL, so a block passed in must have
    // outLength + 1 bytes.
    LZWMemorySink sink(reinterpret_cast<unsigned char*>(out), outLength + 1);
    // Both lengths change meaning here: they go in as sizes and come out as bytes consumed and
    // produced.
    int result = run(lzwEncode, source, sink, bits, mode, work, inLength, outLength);
    out = handBack(sink);
    return result;
}

int lzwDecode(std::istream& in, int& inCount, int inBufferSize, std::ostream& out, int& outCount,
              int outBufferSize, uint16_t bits, int mode, void* work) {
    // The Coder parameter type selects the overload that works on a source and a sink.
    return streamToStream(lzwDecode, in, inCount, inBufferSize, out, outCount, outBufferSize, bits,
                          mode, work);
}

int lzwEncode(std::istream& in, int& inCount, int inBufferSize, std::ostream& out, int& outCount,
              int outBufferSize, uint16_t bits, int mode, void* work) {
    return streamToStream(lzwEncode, in, inCount, inBufferSize, out, outCount, outBufferSize, bits,
                          mode, work);
}

int lzwEncode(const char* in, int& inLength, std::ostream& out, int& outCount, int outBufferSize,
              uint16_t bits, int mode, void* work) {
    if (out.fail()) return fail(NO_OUTPUT_STREAM);
    if (in == nullptr) return fail("lzw E004: kein Input");
    inLength = measured(in, inLength);
    LZWMemorySource source(bytes(in), inLength);
    LZWStreamSink sink(out, outBufferSize);
    return run(lzwEncode, source, sink, bits, mode, work, inLength, outCount);
}

int lzwEncode(std::istream& in, int& inCount, int inBufferSize, char*& out, int& outLength,
              uint16_t bits, int mode, void* work) {
    if (out == nullptr) {
        // With no block given, outLength serves as the expected size of the output.
        out = reinterpret_cast<char*>(allocate(static_cast<long long>(outLength) + 1));
        if (out == nullptr) return fail("lzw E005: zu wenig Speicher");
    } else {
        outLength = measured(out, outLength);
    }
    if (in.fail()) return fail(NO_INPUT_STREAM);
    LZWStreamSource source(in, inBufferSize);
    LZWMemorySink sink(reinterpret_cast<unsigned char*>(out), outLength + 1);
    int result = run(lzwEncode, source, sink, bits, mode, work, inCount, outLength);
    out = handBack(sink);
    return result;
}

int lzwDecode(const char* in, int& inLength, std::ostream& out, int& outCount, int outBufferSize,
              uint16_t bits, int mode, void* work) {
    if (in == nullptr || inLength < 0) return fail("lzw E001: kein Input");
    if (out.fail()) return fail(NO_OUTPUT_STREAM);
    LZWMemorySource source(bytes(in), inLength);
    LZWStreamSink sink(out, outBufferSize);
    return run(lzwDecode, source, sink, bits, mode, work, inLength, outCount);
}

int lzwDecode(std::istream& in, int& inCount, int inBufferSize, char*& out, int& outLength,
              uint16_t bits, int mode, void* work) {
    // A block passed in stays the caller's; the output always gets its own.
    long long length = outLength;
    // Twice the input count is the first guess when no usable length is given: an inCount of 1000
    // leads to a block of 2001 bytes.
    if (length <= 0 || out != nullptr) length = 2LL * inCount;
    unsigned char* block = allocate(length + 1);
    if (block == nullptr) return fail("lzw E002: zu wenig Speicher");
    // A length of 0 passes the allocation, which then asks for one byte, and is turned away here.
    if (length <= 0) {
        std::free(block);
        return fail("lzw E003: Output-String zu kurz");
    }
    if (in.fail()) {
        std::free(block);
        return fail(NO_INPUT_STREAM);
    }
    LZWStreamSource source(in, inBufferSize);
    LZWMemorySink sink(block, static_cast<int>(length) + 1);
    int result = run(lzwDecode, source, sink, bits, mode, work, inCount, outLength);
    // Overwrites the pointer passed in, so a caller that supplied a block needs its own copy of
    // the address to free it.
    out = handBack(sink);
    return result;
}
