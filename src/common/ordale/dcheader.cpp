/*
 * Reads and writes the text header in front of a document. On receipt, add() hands each byte to
 * step_(), which moves state_ along and collects one field at a time in tag_ and value_; when a
 * field ends, set_() evaluates it and empties both buffers. A NUL where the header may end leads
 * to TERM, an invalid byte, an unwritable offset pair or too many bytes to MYOWNERROR, and after
 * either no more bytes may be fed. The setters and write() demand TERM, which a header built for
 * sending has from the start.
 */
#include "common/ordale/dcheader.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "common/utils/posixregexp.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// Covers the line ends too, so step_() has to test for '\r' and '\n' before it asks isWhite()
// wherever these lead to a state of their own.
bool isWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Bytes of 128 and above fail here, so a field value is plain ASCII without blanks; control
// characters other than NUL and the white ones pass.
bool isValueChar(unsigned char c) {
    return c >= 1 && c <= 127 && !isWhite(c);
}
bool is(unsigned char c, char letter) {
    return c == letter || c == (letter | 0x20);
}

// Compiled when a header first names an endpoint, once, whichever thread
// asks first.
POSIXRegexp& endpointPattern() {
    // In POSIX basic syntax \( \) groups and \{1,\} means one or more: a host without a comma, a
    // comma, then digits only, with host and port as groups 1 and 2. The object is never deleted,
    // so it stays usable until the process ends.
    static POSIXRegexp* pattern = new POSIXRegexp("^\\([^,]\\{1,\\}\\),\\([0-9]\\{1,\\}\\)$");
    return *pattern;
}

// A signed decimal number read as far as it goes.
int32_t decimal(const std::string& text) {
    // strtol stops at the first character that doesn't fit, so "12ab" gives 12 and "ab" gives 0,
    // with no error reported.
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

QDDcHeader::QDDcHeader() : state_(INIT) {
    tag_.reserve(8);
    value_.reserve(8);
}

QDDcHeader::QDDcHeader(int) : state_(TERM) {}

QDDcHeader::QDDcHeader(const QDDcHeader& other) {
    copyFields_(other);
}

QDDcHeader& QDDcHeader::operator=(const QDDcHeader& other) {
    if (this != &other) copyFields_(other);
    return *this;
}

// A new field must be added here as well, since both the copy constructor and the assignment rely
// on this list. tag_ and value_ are left out, so a copy taken inside a field lacks what was read
// of it.
void QDDcHeader::copyFields_(const QDDcHeader& other) {
    type_ = other.type_;
    z_ = other.z_;
    ver_ = other.ver_;
    sz_ = other.sz_;
    ref_ = other.ref_;
    yourtcp_ = other.yourtcp_;
    mytcp_ = other.mytcp_;
    begoff_ = other.begoff_;
    endoff_ = other.endoff_;
    state_ = other.state_;
    count_ = other.count_;
}

template <class T>
QDDcHeader& QDDcHeader::assign_(T& field, const T& value, const char* caller) {
    QD_ASSERT(complete(), caller);
    field = value;
    return *this;
}

QDDcHeader& QDDcHeader::size(long sz) {
    return assign_(sz_, static_cast<int32_t>(sz), "QDDcHeader::size(long): this not ok");
}

QDDcHeader& QDDcHeader::refno(long ref) {
    return assign_(ref_, static_cast<int32_t>(ref), "QDDcHeader::refno(long): this not ok");
}

QDDcHeader& QDDcHeader::yourTCP(const INETAddress& address) {
    return assign_(yourtcp_, address, "QDDcHeader::yourTCP(const INETAddress&): this not ok");
}

QDDcHeader& QDDcHeader::myTCP(const INETAddress& address) {
    return assign_(mytcp_, address, "QDDcHeader::myTCP(const INETAddress&): this not ok");
}

QDDcHeader& QDDcHeader::begOffset(long offset) {
    return assign_(begoff_, static_cast<int32_t>(offset),
                   "QDDcHeader::begOffset(long): this not ok");
}

QDDcHeader& QDDcHeader::endOffset(long offset) {
    return assign_(endoff_, static_cast<int32_t>(offset),
                   "QDDcHeader::endOffset(long): this not ok");
}

const char* QDDcHeader::stateName(State state) {
    // Indexed by the State value, so the names must keep the order of the enum.
    static const char* const NAMES[] = {
        "INIT", "WSPRE", "O",  "D1",  "H",   "D2",  "R",  "WSAFT", "CRB",  "LFB",       "WS0",
        "TAG",  "WS1",   "EQ", "WS2", "VAL", "WS3", "CR", "LF",    "TERM", "MYOWNERROR"};
    return NAMES[state];
}

// The steps of the parser that do more than change state; each returns the
// state that follows.
QDDcHeader::State QDDcHeader::startTag_(unsigned char c) {
    tag_.assign(1, static_cast<char>(c));
    return TAG;
}

QDDcHeader::State QDDcHeader::extendTag_(unsigned char c) {
    tag_ += static_cast<char>(c);
    return TAG;
}

QDDcHeader::State QDDcHeader::extendValue_(unsigned char c) {
    value_ += static_cast<char>(c);
    return VAL;
}

// The field read so far is complete.
QDDcHeader::State QDDcHeader::afterField_(State next) {
    set_();
    return next;
}

// The header ends; the parse buffers are given back.
QDDcHeader::State QDDcHeader::end_() {
    std::string().swap(tag_);
    std::string().swap(value_);
    return TERM;
}

QDDcHeader::State QDDcHeader::endAfterField_() {
    set_();
    return end_();
}

// One transition of the character parser; MYOWNERROR for an invalid byte.
QDDcHeader::State QDDcHeader::step_(unsigned char c) {
    switch (state_) {
        case INIT:
            if (isWhite(c)) return WSPRE;
            if (is(c, 'O')) return O;
            // A NUL ahead of the five opening letters ends the header at once, so an empty header
            // is accepted with its fields at their defaults.
            if (c == 0) return TERM;
            break;
        case WSPRE:
            if (is(c, 'O')) return O;
            if (c == 0) return TERM;
            if (isWhite(c)) return WSPRE;
            break;
        case O:
            if (is(c, 'D')) return D1;
            break;
        case D1:
            if (is(c, 'H')) return H;
            break;
        case H:
            if (is(c, 'D')) return D2;
            break;
        case D2:
            if (is(c, 'R')) return R;
            break;
        case R:
            if (c == '\r') return CRB;
            if (c == '\n') return LFB;
            if (isWhite(c)) return WSAFT;
            if (c == 0) return TERM;
            break;
        case WSAFT:
            if (c == '\r') return CRB;
            if (c == '\n') return LFB;
            if (isLetter(c)) return startTag_(c);
            if (c == 0) return TERM;
            if (isWhite(c)) return WSAFT;
            break;
        case CRB:
            if (c == '\n') return LFB;
            if (isValueChar(c)) return startTag_(c);
            if (isWhite(c)) return WS0;
            if (c == 0) return TERM;
            break;
        case LFB:
            if (isLetter(c)) return startTag_(c);
            if (isWhite(c)) return WS0;
            if (c == 0) return TERM;
            break;
        case WS0:
            if (isLetter(c)) return startTag_(c);
            if (c == 0) return TERM;
            if (isWhite(c)) return WS0;
            break;
        case TAG:
            if (isLetter(c)) return extendTag_(c);
            if (c == '=') return EQ;
            if (isWhite(c)) return WS1;
            // A name without '=' is accepted only at the very end of the header; set_() then sees
            // an empty value.
            if (c == 0) return endAfterField_();
            break;
        case WS1:
            if (c == '=') return EQ;
            if (c == 0) return endAfterField_();
            if (isWhite(c)) return WS1;
            break;
        case EQ:
            if (isValueChar(c)) return extendValue_(c);
            // An empty value still counts as a field: "sz=" and a line end reaches set_(), which
            // leaves the number as it was.
            if (c == '\r') return afterField_(CR);
            if (c == '\n') return afterField_(LF);
            if (isWhite(c)) return WS2;
            if (c == 0) return endAfterField_();
            break;
        case WS2:
            if (isValueChar(c)) return extendValue_(c);
            if (c == 0) return endAfterField_();
            if (isWhite(c)) return WS2;
            break;
        case VAL:
            if (isValueChar(c)) return extendValue_(c);
            if (c == '\r') return afterField_(CR);
            if (c == '\n') return afterField_(LF);
            // The field is stored at the first blank, so set_() has run by the time WS3 is
            // reached; from there only blanks and a line end are accepted, and a second word or a
            // NUL fails the header.
            if (isWhite(c)) return afterField_(WS3);
            if (c == 0) return endAfterField_();
            break;
        case WS3:
            if (c == '\r') return CR;
            if (c == '\n') return LF;
            if (isWhite(c)) return WS3;
            break;
        case CR:
            if (c == '\n') return LF;
            if (isLetter(c)) return startTag_(c);
            if (isWhite(c)) return WS0;
            if (c == 0) return end_();
            return CR;  // any other byte is skipped
        case LF:
            if (isLetter(c)) return startTag_(c);
            if (isWhite(c)) return WS0;
            if (c == 0) return end_();
            break;
        case TERM:
            // The two final states take no byte: a caller of add(char) must stop once one is
            // reached, as the loop in add(const char*, int) does.
            QD_FAIL("QDDcHeader::add() (TERM): didn't see that state?");
        case MYOWNERROR:
            QD_FAIL("QDDcHeader::add() (MYOWNERROR): didn't see that state?");
    }
    if (verboseFlag)
        std::fprintf(stderr, "QDDcHeader::add() (%s): invalid character (char: %c, int: %d)\n",
                     stateName(state_), static_cast<char>(c),
                     static_cast<int>(static_cast<char>(c)));
    return MYOWNERROR;
}

bool QDDcHeader::add(char c) {
    state_ = step_(static_cast<unsigned char>(c));
    // A received header must be one this side could send on: an end offset
    // needs a begin offset. Taking such a header would make a copy of it
    // unwritable.
    if (state_ == TERM && !offsetsWritable_()) {
        if (verboseFlag)
            std::fprintf(stderr, "QDDcHeader::add(): end offset %ld without a begin offset\n",
                         static_cast<long>(endoff_));
        state_ = MYOWNERROR;
    }
    // The byte is counted even if it failed. The 1024th byte may still complete the header; the
    // 1025th fails it, even when it is the closing NUL.
    if (++count_ > MAX_SIZE && state_ != MYOWNERROR) {
        if (verboseFlag)
            std::fprintf(stderr, "QDDcHeader::add(): exceeded maximum header size (which is %d)\n",
                         MAX_SIZE);
        state_ = MYOWNERROR;
    }
    return state_ != MYOWNERROR;
}

// A failing byte ends the loop uncounted, while the closing NUL is counted: for "ODHDR\nsz=5\n"
// and its NUL the result is 6 + 5 + 1 = 12, and data[12] is the first document byte. A header
// already in a final state takes nothing and gives 0.
int QDDcHeader::add(const char* data, int len) {
    int accepted = 0;
    for (int i = 0; i < len && state_ != TERM && state_ != MYOWNERROR; ++i)
        if (add(data[i])) ++accepted;
    return accepted;
}

// Evaluates the field in tag_ and value_. Names are matched without regard to case, a repeated
// field overrides the earlier one, and an unknown name or a bad endpoint is dropped without
// failing the header. Both buffers must be empty afterwards, because extendValue_() only appends.
void QDDcHeader::set_() {
    QD_ASSERT(!tag_.empty(), "QDDcHeader::set_(): tag does not contain any data yet");
    const char* tag = tag_.c_str();
    int32_t* number = nullptr;
    if (strcasecmp(tag, "sz") == 0)
        number = &sz_;
    else if (strcasecmp(tag, "ref") == 0)
        number = &ref_;
    else if (strcasecmp(tag, "begoff") == 0)
        number = &begoff_;
    else if (strcasecmp(tag, "endoff") == 0)
        number = &endoff_;

    if (number) {
        if (!value_.empty()) *number = decimal(value_);
    } else if (strcasecmp(tag, "type") == 0 || strcasecmp(tag, "z") == 0 ||
               strcasecmp(tag, "ver") == 0) {
        // This side always sends its own values; what the peer says is ignored.
    } else if (strcasecmp(tag, "yourtcp") == 0 || strcasecmp(tag, "mytcp") == 0) {
        bool yours = strcasecmp(tag, "yourtcp") == 0;
        INETAddress address;
        if (is_tcp_(value_, address)) {
            (yours ? yourtcp_ : mytcp_) = address;
        } else if (verboseFlag) {
            std::fprintf(stderr, "QDDcHeader::set_(): (%s): not a valid TCP endpoint\n",
                         yours ? "yourtcp" : "mytcp");
        }
    } else if (verboseFlag) {
        std::fprintf(stderr, "QDDcHeader::set_(): unknown field \"%s\"\n", tag);
    }
    tag_.clear();
    value_.clear();
}

// Splits "name,80" into host "name" and port 80. out is written only on success, so set_() keeps
// the former address when this returns false.
bool QDDcHeader::is_tcp_(const std::string& value, INETAddress& out) {
    POSIXRegMatches groups(2);
    RString subject(value.c_str(), static_cast<int>(value.size()));
    if (value.empty() || endpointPattern().match(subject, groups) != 0) {
        if (verboseFlag) std::fprintf(stderr, "QDDcHeader::is_tcp_(): did not match\n");
        return false;
    }
    RString host = groups.match(1);
    int port = static_cast<int>(std::strtol(groups.match(2).c_str(), nullptr, 10));
    INETAddress address(host.c_str(), port);
    if (!address.isSet()) return false;
    out = address;
    return true;
}

void QDDcHeader::write(OBuffer& out) const {
    QD_ASSERT(complete(), "QDDcHeader::write(): attempt to write an incomplete header");
    QD_ASSERT(offsetsWritable_(), "QDDcHeader::write(): invalid begin offset");
    char line[64];
    auto put = [&out, &line](int n) { out.append(line, n); };
    out.append("ODHDR\n");
    put(std::snprintf(line, sizeof line, "ver=%d\n", ver_));
    put(std::snprintf(line, sizeof line, "type=%d\n", type_));
    // Unset fields hold -1 and are left out. A size of 0 is left out too, whereas a reference
    // number of 0 is sent.
    if (sz_ > 0) put(std::snprintf(line, sizeof line, "sz=%ld\n", static_cast<long>(sz_)));
    if (ref_ >= 0) put(std::snprintf(line, sizeof line, "ref=%ld\n", static_cast<long>(ref_)));
    put(std::snprintf(line, sizeof line, "Z=%d\n", z_));
    if (yourtcp_.isSet())
        put(std::snprintf(line, sizeof line, "yourtcp=%s,%d\n", yourtcp_.host(), yourtcp_.port()));
    if (mytcp_.isSet())
        put(std::snprintf(line, sizeof line, "mytcp=%s,%d\n", mytcp_.host(), mytcp_.port()));
    // The offsets go out as a pair: begin 100 without an end gives "begoff=100" and "endoff=-1",
    // and the receiver's decimal() reads the -1 back as unset.
    if (begoff_ >= 0 || endoff_ >= 0) {
        put(std::snprintf(line, sizeof line, "begoff=%ld\n", static_cast<long>(begoff_)));
        put(std::snprintf(line, sizeof line, "endoff=%ld\n", static_cast<long>(endoff_)));
    }
    out.append('\0');
}
