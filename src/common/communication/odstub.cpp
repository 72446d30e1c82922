#include "common/communication/odstub.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "common/Dispatch/dispatcher.h"
#include "common/Dispatch/tifs.h"
#include "common/Dispatch/timermanager.h"
#include "common/Dispatch/tsockio.h"
#include "common/communication/oderror.h"
#include "common/communication/odobuffer.h"
#include "common/communication/odreader.h"
#include "common/communication/odstubcall.h"
#include "common/utils/environ.h"
#include "common/utils/idletimeout.h"
#include "common/utils/inetsocket.h"
#include "common/utils/peertext.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

const char kApiWhat[] = "@(#)[Quendle] [QD-API] api\t1.14 [Quendle API] [almost all developers]";
const char* clientWhatText = kApiWhat;

// Reads a line from standard input, which must be a terminal, without echo.
RString promptPassword(const char* prompt) {
    std::cerr << prompt << std::flush;
    termios saved{};
    const bool terminal = tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(0, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c;
    // A stop now ends the wait for the next key: the line is then cut short.
    pollfd input{0, POLLIN, 0};
    while (pollUnlessStopped(&input, 1, -1) > 0 && ::read(0, &c, 1) == 1 && c != '\n') line += c;
    if (terminal) tcsetattr(0, TCSAFLUSH, &saved);
    std::cerr << std::endl;
    return RString(line.data(), int(line.size()));
}

long long steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

OdStub::OdStub(const RString& host, int port, bool binaryMode, bool distributed, bool compress,
               int version, int timeout)
    : TIORpcWriter() {
    open_(host, port, binaryMode);
    setUp_(host, port, version, timeout);
    openSession_(RString(), RString(), distributed, compress);
}

OdStub::OdStub(const RString& host, int port, const RString& clientString, bool binaryMode,
               bool distributed, bool compress, int version, int timeout)
    : TIORpcWriter() {
    open_(host, port, binaryMode);
    clientString_ = clientString;
    setUp_(host, port, version, timeout);
    openSession_(RString(), RString(), distributed, compress);
}

OdStub::OdStub(const RString& user, const RString& passwd, const RString& host, int port,
               bool binaryMode, bool distributed, bool compress, int version, int timeout)
    : TIORpcWriter() {
    open_(host, port, binaryMode);
    setUp_(host, port, version, timeout);
    openSession_(user, passwd, distributed, compress);
}

OdStub::OdStub(const RString& host, int port, bool binaryMode, bool distributed, bool compress,
               int version, int timeout, bool)
    : TIORpcWriter() {
    open_(host, port, binaryMode);
    setUp_(host, port, version, timeout);
    init(distributed, compress);
}

OdStub::~OdStub() {
    if (reader_) {
        delete reader_;
        TransparentIOPtr io = stream_->rdbuf()->io();
        if (io.ok()) {
            io->registerInput(nullptr);
            io->registerOutput(nullptr);
        }
    }
    delete encoder_;
    recQueue_.deleteAll();
    waitQueue_.deleteAll();
}

long OdStub::openingLimitSeconds() {
    return ::openingLimitSeconds();
}

void OdStub::open_(const RString& host, int port, bool binary) {
    // From the connect to the READY answer the peer is given the opening's
    // limit in all: a port whose packets a firewall drops never answers the
    // connect, and a peer of another protocol that waits for a request of
    // its own (a web server) says nothing at all. A native server sends its
    // letter as it accepts, whatever this side sends.
    openingDeadlineUs_ = steadyMicroseconds() + openingLimitSeconds() * 1000000LL;
    const TransparentIOPtr io =
        openChannel_(host, port, "OdStub::open_()", &connectError_, &connectReport_);
    if (!io.ok()) {
        openingFault_ = connectError_ == UNKNOWN_HOST ? NO_ADDRESS : CONNECT_FAILED;
        if (connectError_ < 0) connectError_ = 0;
        fail_(false);
        return;
    }
    const auto* channel = dynamic_cast<const TransparentSocketIO*>(io.get());
    const SocketPtr socket = channel ? channel->socket() : SocketPtr();
    if (socket.ok()) socket->setReceiveTimeout(timeval{openingLimitSeconds(), 0});
    bool gaveUp = false;
    std::function<bool()> awaitLetter;
    const int fd = socket.ok() ? socket->fd() : -1;
    if (socket.ok()) {
        awaitLetter = [this, fd, &gaveUp] {
            const bool ready = awaitPeer_(fd);
            gaveUp = !ready && !stopNow();
            return ready;
        };
    }
    stream_->attach(io);
    iostreamb::Negotiation negotiation = stream_->negotiate(binary, awaitLetter);
    std::string firstBytes;
    if (negotiation == iostreamb::FOREIGN_LETTER)
        firstBytes = peerFirstBytes_(fd);
    else if (negotiation == iostreamb::AGREED && !onlyLettersCame_(fd, firstBytes))
        negotiation = iostreamb::FOREIGN_LETTER;
    // A stop is no fault of the peer's: the stub then ends as on a server
    // that does not answer.
    const bool lettersLost =
        negotiation == iostreamb::NO_LETTER || negotiation == iostreamb::NO_ORDER_LETTER;
    if (lettersLost && !stopNow()) {
        const int error = socket.ok() ? socket->error() : 0;
        negotiationTimedOut_ =
            gaveUp || error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
        // A peer that sent the mode letter speaks the native protocol: it is
        // a server lost in the negotiation, not a silent or foreign peer.
        if (negotiation == iostreamb::NO_ORDER_LETTER)
            openingFault_ = ORDER_LETTER_LOST;
        else
            openingFault_ = negotiationTimedOut_ ? SILENT_PEER : PEER_CLOSED;
    } else if (negotiation == iostreamb::FOREIGN_LETTER) {
        openingFault_ = FOREIGN_PEER;
        const std::string text = peerText(firstBytes.data(), firstBytes.size());
        foreignAnswer_ = RString(text.data(), int(text.size()));
    }
    if (socket.ok()) socket->setReceiveTimeout(timeval{0, 0});
    if (negotiation != iostreamb::AGREED) {
        QD_VERBOSE_LINE("OdStub::open_(): negotiate error");
        fail_(false);
    }
}

bool OdStub::awaitPeer_(int fd) const {
    const long long left = openingDeadlineUs_ - steadyMicroseconds();
    if (left <= 0) return false;
    pollfd input{fd, POLLIN, 0};
    // Rounded up: a wait never ends before its time.
    const long long ms = (left + 999) / 1000;
    return pollUnlessStopped(&input, 1, int(std::min<long long>(ms, INT_MAX))) > 0;
}

namespace {

// Whether the peer has sent bytes that wait unread on fd.
bool bytesWaiting(int fd) {
    char byte;
    return fd >= 0 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

}  // namespace

// A peer of another protocol may begin with a letter of ours ("TELNET
// ready", "FOO"): what it is shows from its first byte on, and the letters
// may have come in an earlier read than the bytes after them.
std::string OdStub::peerFirstBytes_(int fd) {
    std::string bytes = stream_->peerLetters();
    std::streambuf* buffer = stream_->rdbuf();
    while (bytes.size() < kPeerTextBytes && (buffer->in_avail() > 0 || bytesWaiting(fd))) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        bytes += char(c);
    }
    return bytes;
}

// A native server sends its letters and then waits for READY: a peer whose
// letters came with more bytes speaks another protocol. A byte-order letter
// sent before the server read ours belongs to the negotiation and is taken.
bool OdStub::onlyLettersCame_(int fd, std::string& firstBytes) {
    if (stream_->rdbuf()->in_avail() <= 0 && !bytesWaiting(fd)) return true;
    firstBytes = peerFirstBytes_(fd);
    return isNegotiationStart(firstBytes.data(), firstBytes.size());
}

namespace {

// Whether bytes can begin a reply's length field in text mode: the decimal
// length right-aligned in ten columns, then a blank.
bool beginsTextLength(const std::string& bytes) {
    bool digits = false;
    for (size_t i = 0; i < bytes.size() && i < 11; ++i) {
        const char c = bytes[i];
        if (i == 10) return c == ' ';
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != ' ' || digits)
            return false;
    }
    return true;
}

}  // namespace

// A peer of another protocol whose first byte was the text mode's letter
// ("FOO", its line sent in two pieces) has its next bytes taken as the
// READY answer: bytes that cannot begin one name it as what it is.
bool OdStub::answeredInAnotherProtocol_() {
    if (stream_->binary()) return false;
    std::string after;
    std::streambuf* buffer = stream_->rdbuf();
    while (after.size() < kPeerTextBytes && buffer->in_avail() > 0) after += char(buffer->sbumpc());
    if (after.empty() || beginsTextLength(after)) return false;
    const std::string first = stream_->peerLetters() + after;
    const std::string text = peerText(first.data(), first.size());
    foreignAnswer_ = RString(text.data(), int(text.size()));
    openingFault_ = FOREIGN_PEER;
    return true;
}

RString OdStub::openingProblem() const {
    const RString at = hostAndPortText(host_.c_str(), port_).c_str();
    const RString peer = "the peer at " + at;
    const RString seconds = RString(std::to_string(openingLimitSeconds()).c_str()) + " s";
    switch (openingFault_) {
        case OPENED:
            return RString();
        case NO_ADDRESS:
        case CONNECT_FAILED:
            return connectFailureText("", connectReport_).c_str();
        case PEER_CLOSED:
            return peer +
                   " ended the connection without a word of the native protocol: it does not "
                   "speak it, or it turned this client away";
        case FOREIGN_PEER:
            return peer + " does not speak the native protocol" +
                   (foreignAnswer_.isEmpty() ? RString()
                                             : RString(": it answered \"") + foreignAnswer_ + "\"");
        case SILENT_PEER:
            return peer + " gave no answer to the native protocol's opening within " + seconds +
                   ": it is silent, or it does not speak the native protocol and waits for a "
                   "request of its own, as a web server does";
        case ORDER_LETTER_LOST:
            return negotiationTimedOut_
                       ? "connection timed out: the server at " + at +
                             " sent the native protocol's mode letter but no byte-order "
                             "letter within " +
                             seconds
                       : "server not responding: the server at " + at +
                             " ended the connection after the native protocol's mode letter, "
                             "before its byte-order letter";
        case READY_UNANSWERED:
            return "connection timed out: the server at " + at +
                   " gave no whole answer to the native protocol's READY within " + seconds;
        case READY_CUT:
            return "server not responding: the server at " + at +
                   " ended the connection before its whole answer to the native protocol's READY";
        case IDENTIFY_LOST:
            return (state_ == OD_CONNECTION_TIMED_OUT
                        ? "connection timed out: the server at " + at +
                              " answered READY but gave no answer to the identification "
                              "that follows it"
                        : "server not responding: the server at " + at +
                              " answered READY and then ended the connection at the "
                              "identification that follows it");
    }
    return RString();
}

RString OdStub::lossProblem() const {
    if (openingFault_ != OPENED || state_ != OD_SERVER_NOT_RESPONDING) return RString();
    const RString server =
        RString("the server at ") + hostAndPortText(host_.c_str(), port_).c_str();
    switch (loss_) {
        case NOT_LOST:
            return RString();
        case CONNECTION_ENDED:
            return server + " ended the connection";
        case WAIT_RAN_OUT:
            // A wait of the caller's own limit is not the shared one.
            return server + " sent nothing for " + RString(std::to_string(lossSeconds_).c_str()) +
                   " s" + (timeout_ > 0 ? RString() : RString(" (") + IDLE_TIMEOUT_SETTING + ")");
    }
    return RString();
}

RString OdStub::stateText() const {
    const RString loss = lossProblem();
    return odErrorDescription(state_) + (loss.isEmpty() ? RString() : ": " + loss);
}

// The opening handshake ends with the answer to the identification: until
// then no request of the caller has gone out. A server silent anywhere in
// it (the stream's negotiation, the READY answer, the identification's
// answer) has timed out, state 16; one that closed the connection is not
// responding, state 7. Either way the stub sends nothing more.
void OdStub::openSession_(const RString& user, const RString& passwd, bool distributed,
                          bool compress) {
    if (init(distributed, compress)) {
        waitTimedOut_ = false;
        identify(user, passwd);
        if (state_ == OD_SERVER_NOT_RESPONDING && waitTimedOut_) state_ = OD_CONNECTION_TIMED_OUT;
        if ((state_ == OD_SERVER_NOT_RESPONDING || state_ == OD_CONNECTION_TIMED_OUT) && !stopNow())
            openingFault_ = IDENTIFY_LOST;
    }
    openingFailed_ = state_ == OD_SERVER_NOT_RESPONDING || state_ == OD_CONNECTION_TIMED_OUT;
}

void OdStub::setUp_(const RString& host, int port, int version, int timeout) {
    state_ = 0;
    requestCounter_ = 0;
    waitState_ = OD_IDLE;
    firstIdentification_ = true;
    host_ = host;
    port_ = port;
    timeout_ = timeout;
    versionWord_.version(version);
}

const char* OdStub::clientWhat() {
    return clientWhatText;
}

void OdStub::setClientWhat(const char* text) {
    clientWhatText = text;
}

RString OdStub::placeholderPassword() {
    RString value;
    if (Environ::getenv(PLACEHOLDER_SETTING, value) && !value.isEmpty()) return value;
    return PLACEHOLDER_DEFAULT;
}

bool OdStub::init(bool distributed, bool compress) {
    distributed_ = distributed;
    compress_ = compress;
    Environ::getenv("ODDISTRIBUTED", distributed_);
    Environ::getenv("ODCOMPRESS", compress_);
    state_ = 0;
    readyReceived_ = false;
    waitState_ = OD_IDLE;
    awaitedRequest_ = 0;
    if (!stream_ || stream_->fail()) {
        state_ = negotiationTimedOut_ ? OD_CONNECTION_TIMED_OUT : OD_SERVER_NOT_RESPONDING;
        return false;
    }
    delete reader_;
    delete encoder_;
    reader_ = new ODReader(stream_, this);
    encoder_ = new OdOBuffer(0);
    encoder_->binary(stream_->binary());
    encoder_->swapped(stream_->swapped());
    // The READY answer is awaited for what the opening's limit has left
    // since the connection (a later handshake on the stub for all of it).
    long long waitUs = openingLimitSeconds() * 1000000LL;
    // At least a millisecond: an answer already on its way still counts.
    if (openingDeadlineUs_ > 0)
        waitUs = std::max(1000LL, openingDeadlineUs_ - steadyMicroseconds());
    openingDeadlineUs_ = 0;
    TimerManager::instance()->startTimer(long(waitUs / 1000000), long(waitUs % 1000000), reader_);
    sendReady();
    while (!readyReceived_ && state_ == 0 && !stopNow()) Dispatcher::instance()->dispatch();
    // A stop now gives the server up as a silent one.
    if (!readyReceived_ && state_ == 0) state_ = OD_SERVER_NOT_RESPONDING;
    if (!readyReceived_ && state_ == OD_CONNECTION_TIMED_OUT) openingFault_ = READY_UNANSWERED;
    // A stop gives the server up without its fault.
    if (!readyReceived_ && state_ == OD_SERVER_NOT_RESPONDING && openingFault_ == OPENED &&
        !stopNow())
        openingFault_ = READY_CUT;
    if (state_ != OD_CONNECTION_TIMED_OUT) TimerManager::instance()->stopTimer(reader_);
    if (!readyReceived_ && (openingFault_ == READY_UNANSWERED || openingFault_ == READY_CUT) &&
        answeredInAnotherProtocol_())
        state_ = OD_SERVER_NOT_RESPONDING;
    QD_VERBOSE_LINE("OdStub::init(): state %d, version %d", state_, version());
    return state_ == 0;
}

void OdStub::sendReady() {
    uint32_t word = versionWord_.word();
    if (distributed_) word |= OdVersionWord::DISTRIBUTED_BIT;
    if (compress_) word |= OdVersionWord::COMPRESS_BIT;
    encoder_->start(word, OD_READY);
    encoder_->send(*stream_);
    flush_();
}

void OdStub::flush_() {
    stream_->flush();
}

bool OdStub::identify(const RString& user, const RString& passwd) {
    RString name;
    RString password;
    if (!user.isEmpty()) {
        name = user;
        password = passwd.isEmpty() ? placeholderPassword() : passwd;
    } else {
        RString login;
        RString databaseField;
        if (!Environ::getpw(login, databaseField)) return false;
        // The password database's field is never sent: the server learns who
        // we are from the credential or checks the placeholder.
        password = placeholderPassword();
        setuidIdentify(login);
        RString known = user_;
        const int parenthesis = known.index('(');
        if (parenthesis >= 0) known = known.substring(0, parenthesis - 1);
        if (known == login) return true;
        name = login;
    }
    name += "@";
    name += Environ::hostAddress();
    return identify_(name, password, 1);
}

bool OdStub::identify_(const RString& user, const RString& passwd, uint32_t flag) {
    RString password = passwd;
    if (password.isEmpty()) {
        if (!isatty(0)) {
            std::cerr << "OdStub::identify_(): no password given and standard input is not a "
                         "terminal: identification abandoned"
                      << std::endl;
            return false;
        }
        password = promptPassword("Password:");
        flag = 0;
    }
    Call call(*this, OD_IDENTIFY);
    if (!call.registered()) return false;
    call << OD_UL32(flag) << user << password;
    if (firstIdentification_ && version() > 701) {
        RString clientText = clientWhat();
        if (version() > 711) {
            clientText += "\n";
            clientText += clientString_;
        }
        call << clientText;
    }
    call.send();
    QD_VERBOSE_LINE("OdStub::identify_(): IDENTIFY #%d sent", call.number());
    const OdReply reply = call.wait();
    firstIdentification_ = false;
    userId_ = ObjectID(reply->text);
    user_ = reply->text.substring(11);
    return true;
}

bool OdStub::readTrusted_(RString& content) {
    return trusted_.read(content) == QDReadTrusted::READ;
}

bool OdStub::trustedIdentify(const RString& user, const Array<RString>& groups) {
    const RString name = user.isEmpty() ? RString("odsystem") : user;
    RString content;
    if (!readTrusted_(content)) return false;
    RString credential = "AuthType=trusted\nUName=";
    credential += name;
    for (int i = 0; i < groups.count(); ++i) {
        credential += "\nGroup=";
        credential += groups[i];
    }
    credential += "\nValue=";
    credential += content;
    credential += "\n";
    return identify_(RString(), credential, 0);
}

bool OdStub::setuidIdentify(const RString& user, const RString& trusted) {
    if (user.isEmpty()) return false;
    RString credential = "AuthType=setuid\nUName=";
    credential += user;
    credential += "\nValue=";
    credential += trusted;
    credential += "\n";
    return identify_(RString(), credential, 0);
}

bool OdStub::setuidIdentify(const RString& user) {
    if (user.isEmpty()) return false;
    RString content;
    if (!readTrusted_(content)) return false;
    return setuidIdentify(user, content);
}

bool OdStub::isBusy() {
    if (waitState_ == OD_IDLE) return false;
    setState_(OD_PRIOR_REQUEST_NOT_FINISHED);
    return true;
}

bool OdStub::takeServerMessage(RString& message) {
    if (!serverMessagePending_) return false;
    message = serverMessage_;
    serverMessagePending_ = false;
    return true;
}

void OdStub::connectionClosed() {
    std::cerr << "Fatal error: ODReader::connectionClosed by ODServer!" << std::endl;
    state_ = OD_SERVER_NOT_RESPONDING;
    if (loss_ == NOT_LOST) loss_ = CONNECTION_ENDED;
}

Request* OdStub::find_(IntrusiveList& queue, int32_t requestId, int32_t type) {
    for (IntrusiveListItem* item = queue.first(); item; item = item->next()) {
        Request* record = static_cast<Request*>(item);
        if (record->type == type && record->requestId == requestId) return record;
    }
    return nullptr;
}

Request* OdStub::newRequest_(int32_t requestId, int32_t type) {
    if (isBusy()) return nullptr;
    // A stub whose connection failed at the handshake has nothing to send on,
    // nor one whose server is lost (state 7 stays): no reply could come.
    if (!encoder_ || state_ == OD_SERVER_NOT_RESPONDING || openingFailed_) return nullptr;
    if (version() <= 704) {
        if (find_(recQueue_, 0, type) || find_(waitQueue_, 0, type)) {
            setState_(OD_PRIOR_REQUEST_NOT_FINISHED);
            return nullptr;
        }
        requestId = 0;
    }
    Request* record = new Request(requestId, type);
    waitQueue_.append(record);
    return record;
}

Request* OdStub::remWaiting(int32_t requestId, int32_t type) {
    Request* record = find_(waitQueue_, matchNumber_(requestId), type);
    if (record) waitQueue_.remove(record);
    return record;
}

void OdStub::fileReply(Request* record) {
    recQueue_.append(record);
}

void OdStub::becomeIdle_() {
    awaitedRequest_ = 0;
    waitState_ = OD_IDLE;
}

bool OdStub::dispatchOnce_() {
    // A wait without its own limit still gives up after the shared
    // inactivity limit; the time counts from the last event.
    long seconds = timeout_ > 0 ? timeout_ : idleTimeoutSeconds();
    long microseconds = 0;
    Dispatcher::instance()->dispatch(seconds, microseconds);
    if (stopNow()) {
        // The request is given up as on a server that does not answer.
        QD_VERBOSE_LINE("OdStub::waitRequ(): stopped");
        state_ = OD_SERVER_NOT_RESPONDING;
        return false;
    }
    // A wait's own time-out is counted in whole seconds: a pass that leaves
    // less than a second counts as timed out. The inactivity limit is not:
    // with a limit of one second every answer would arrive in its "last
    // second", and a peer that answers steadily must never be cut off.
    if (seconds != 0 || (timeout_ <= 0 && microseconds != 0)) return true;
    QD_VERBOSE_LINE("OdStub::waitRequ(): timed out");
    state_ = OD_SERVER_NOT_RESPONDING;
    waitTimedOut_ = true;
    if (loss_ == NOT_LOST) {
        loss_ = WAIT_RAN_OUT;
        lossSeconds_ = timeout_ > 0 ? timeout_ : idleTimeoutSeconds();
    }
    return false;
}

Request* OdStub::waitRequ(int32_t requestId, int32_t type) {
    requestId = matchNumber_(requestId);
    if (waitState_ != OD_IDLE) {
        // Called from inside another wait's dispatch pass: never dispatch.
        Request* record = find_(recQueue_, requestId, type);
        if (record) {
            recQueue_.remove(record);
            setState_(record->error);
            return record;
        }
        record = find_(waitQueue_, requestId, type);
        if (record) {
            waitQueue_.remove(record);
            record->ok = false;
        } else {
            record = new Request(requestId, type);
        }
        setState_(OD_PRIOR_REQUEST_NOT_FINISHED);
        return record;
    }
    awaitedRequest_ = requestId;
    waitState_ = type;
    for (;;) {
        Request* record = find_(recQueue_, requestId, type);
        if (record) {
            recQueue_.remove(record);
            becomeIdle_();
            setState_(record->error);
            return record;
        }
        if (state_ != OD_SERVER_NOT_RESPONDING) dispatchOnce_();
        if (state_ == OD_SERVER_NOT_RESPONDING || state_ == OD_REORGANIZATION ||
            state_ == OD_USER_LIMIT) {
            // The request is given up: its records go now, so a late reply
            // finds nothing to fill and a later request of the type is free.
            for (IntrusiveList* queue : {&waitQueue_, &recQueue_}) {
                Request* stale = find_(*queue, requestId, type);
                if (stale) {
                    queue->remove(stale);
                    delete stale;
                }
            }
            becomeIdle_();
            return new Request(requestId, type);
        }
    }
}

void OdStub::command(const RString& text, RString& reply) {
    Call call(*this, OD_COMMAND);
    if (!call.registered()) {
        // A stub that never connected leaves the text as it was; one whose
        // server is lost answers nothing, as its wait did.
        if (state_ == OD_PRIOR_REQUEST_NOT_FINISHED)
            reply = "ERROR:Request pending";
        else if (encoder_)
            reply = RString();
        return;
    }
    reply = (call << OD_UL32(1) << text).reply()->text;
}

void OdStub::commandNoReply(const RString& text) {
    if (!encoder_) return;
    long seconds = 0;
    long microseconds = 0;
    Dispatcher::instance()->dispatch(seconds, microseconds);
    const int32_t number = ++requestCounter_;
    encoder_->start(uint32_t(number), OD_COMMAND);
    *encoder_ << OD_UL32(0) << text;
    encoder_->send(*stream_);
    flush_();
}

bool OdStub::idListRequest_(int32_t type, const ObjectID& id, ObjIdArray& ids) {
    ids.clear();
    return (Call(*this, type) << id).idsIfOk(ids);
}

// The count forms: the list request, then the number of ids it gave
// (whatever the reply said).
int OdStub::countOf_(IdListRequest request, const ObjectID& id, ObjIdArray& ids) {
    (this->*request)(id, ids);
    return ids.count();
}

bool OdStub::docByAnchor(const ObjectID& anchor, ObjectID& document) {
    const OdReply answer = (Call(*this, OD_DOCBYANCHOR) << anchor).reply();
    // The document is the reply's whatever it reports.
    document = answer ? answer->id : ObjectID();
    return answer && answer->ok;
}

bool OdStub::childList3(const ObjectID& id, ObjIdArray& ids) {
    return idListRequest_(OD_CHILDLIST3, id, ids);
}

int OdStub::childList3Count(const ObjectID& id, ObjIdArray& ids) {
    return countOf_(&OdStub::childList3, id, ids);
}

bool OdStub::parents(const ObjectID& id, ObjIdArray& ids) {
    return idListRequest_(OD_PARENTS, id, ids);
}

int OdStub::parentsCount(const ObjectID& id, ObjIdArray& ids) {
    return countOf_(&OdStub::parents, id, ids);
}

bool OdStub::childList5(const ObjectID& id, ObjIdArray& ids) {
    return idListRequest_(OD_CHILDLIST5, id, ids);
}

int OdStub::childList5Count(const ObjectID& id, ObjIdArray& ids) {
    return countOf_(&OdStub::childList5, id, ids);
}

int OdStub::request6(const ObjectID& id, ObjIdArray& ids) {
    (Call(*this, OD_OBJIDS6) << id).ids(ids);
    return ids.count();
}

bool OdStub::anchors(const ObjectID& document, ObjIdArray& ids) {
    return idListRequest_(OD_ANCHORS, document, ids);
}

int OdStub::anchorsCount(const ObjectID& document, ObjIdArray& ids) {
    return countOf_(&OdStub::anchors, document, ids);
}

bool OdStub::idPair(const ObjectID& id, ObjectID& first, ObjectID& second) {
    const OdReply answer = (Call(*this, OD_IDPAIR) << id).reply();
    if (!answer || !answer->ok) return false;
    first = answer->id;
    second = answer->id2;
    return true;
}

bool OdStub::idPair(const ObjectID& id, ObjectID& second) {
    ObjectID first;
    return idPair(id, first, second);
}

bool OdStub::srcsOfDst(const ObjectID& destination, ObjIdArray& ids, uint32_t flags) {
    if (version() < 6) {
        std::cerr << "Error: CSP version less than 0.06" << std::endl;
        state_ = OD_WRONG_VERSION;
        return false;
    }
    ids.clear();
    Call call(*this, OD_SRCSOFDST);
    call << destination;
    if (version() >= 752) call << OD_UL32(flags);
    return call.idsIfOk(ids);
}

bool OdStub::children(const ObjectID& id, ObjIdArray& ids) {
    ids.clear();
    if (version() > 704) return idListRequest_(OD_CHILDREN, id, ids);
    // Old servers have no single request for all children: the two lists
    // are merged, an id found in both once.
    if (!childList3(id, ids)) return false;
    ObjIdArray more;
    if (!childList5(id, more)) return false;
    ids.unite(more);
    return true;
}

int OdStub::childrenCount(const ObjectID& id, ObjIdArray& ids) {
    return countOf_(&OdStub::children, id, ids);
}
