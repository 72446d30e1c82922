#ifndef QD_TESTS_SUPPORT_RECORDING_API_H
#define QD_TESTS_SUPPORT_RECORDING_API_H

// RecordingAPI: the one stand-in for a client API connection in the tests.
//
// It keeps a copy of every input record it is handed, in call order, and
// answers each operation with what the test arranged:
//
//   RecordingAPI api;
//   QD_API_object_Out found;
//   found.object = someObject;
//   api.respond<QD_API_Operation::object>(found);      // next object() call
//   api.respondAlways<QD_API_Operation::children>(list);  // every children()
//   api.handle<QD_API_Operation::find>([](const QD_API_find_In& in) { ... });
//   api.failNext(QD_API_Operation::insert, RecordingAPI::reason(50001, 7));
//
//   ... code under test calls api.object(...), api.insert(...) ...
//
//   EXPECT_EQ(api.names(), (std::vector<std::string>{"object", "insert"}));
//   const QD_API_insert_In& sent = api.input<QD_API_Operation::insert>(0);
//
// An operation answers, in this order of precedence: an injected failure
// (failNext), the next queued reply (respond), the handler (handle), the
// standing reply (respondAlways), else an empty output record without an
// error. The DERIVED operations (insertDocument, insertCollection,
// insertAnchor) are QD_API's own and reach the stand-in as the insert they
// make. clone answers "not cloneable" unless the test allows clones; a clone
// is another RecordingAPI that logs into the same call list.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/qddap/qddap.h"
#include "common/errorhandler/universalerror.h"

class RecordingAPI : public QD_API {
  public:
    template <QD_API_Operation op>
    using In = typename QD_API_OperationTraits<op>::In;
    template <QD_API_Operation op>
    using Out = typename QD_API_OperationTraits<op>::Out;

    // One call as it arrived: the operation and a copy of its input record.
    struct Call {
        QD_API_Operation operation;
        std::shared_ptr<const void> input;
    };

    RecordingAPI() : state_(std::make_shared<State>()) {}

    // -- what the code under test sent ------------------------------------

    const std::vector<Call>& calls() const { return state_->calls; }

    // The operations' names in call order ("object", "insert", ...).
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& call : state_->calls) out.push_back(QD_API_operationName(call.operation));
        return out;
    }

    size_t count(QD_API_Operation operation) const {
        size_t n = 0;
        for (const Call& call : state_->calls) n += call.operation == operation;
        return n;
    }

    // The input record of the index-th call of op (0 = first); a test that
    // asks for a call that was not made fails, and gets an empty record.
    template <QD_API_Operation op>
    const In<op>& input(size_t index = 0) const {
        size_t seen = 0;
        for (const Call& call : state_->calls)
            if (call.operation == op && seen++ == index)
                return *static_cast<const In<op>*>(call.input.get());
        ADD_FAILURE() << "no call " << index << " of " << QD_API_operationName(op) << " was made";
        static const In<op> none{};
        return none;
    }

    // The input record of the last call of op; null when there was none.
    template <QD_API_Operation op>
    const In<op>* last() const {
        for (auto it = state_->calls.rbegin(); it != state_->calls.rend(); ++it)
            if (it->operation == op) return static_cast<const In<op>*>(it->input.get());
        return nullptr;
    }

    void clearCalls() { state_->calls.clear(); }

    // -- what it answers --------------------------------------------------

    // The next call of op answers out; several are answered in order.
    template <QD_API_Operation op>
    void respond(const Out<op>& out) {
        replies<op>().queued.push_back(out);
    }

    // Every call of op that nothing else answers gets out.
    template <QD_API_Operation op>
    void respondAlways(const Out<op>& out) {
        replies<op>().standing = std::make_shared<Out<op>>(out);
    }

    // Every call of op that no injected failure or queued reply answers is
    // answered by the handler, which sees the input record.
    template <QD_API_Operation op>
    void handle(std::function<Out<op>(const In<op>&)> handler) {
        replies<op>().handler = std::move(handler);
    }

    // The next call of op fails with error (a queued failure per call).
    void failNext(QD_API_Operation operation, const QD_API_Error& error) {
        state_->failures.push_back({operation, error});
    }

    // A test reason: source, code, and an optional quote, as the client
    // API's error records carry them.
    static QD_API_Error reason(int source, int code, const char* quote = nullptr,
                               int type = UniversalErrorEntry::ERROR) {
        UniversalErrorEntry entry(code);
        entry.setSource(source);
        if (quote) entry.setQuote(quote);
        entry.setType(type);
        ErrorPrivate error;
        error.add(entry);
        return QD_API_Error::fromPrivate_(error);
    }

    // Lets clone() make connections (each a RecordingAPI sharing this one's
    // call log and replies); the clone's user is logged as the clone call.
    void allowClones(bool allow = true) { state_->cloneable = allow; }

    // -- QD_API --------------------------------------------------------------

    // Defined in recording_api.cpp: each operation's answer is instantiated
    // once there, not in every test file that makes a RecordingAPI.
#define RECORDING_API_DECLARE_(name, kind) RECORDING_API_DECLARE_##kind##_(name)
#define RECORDING_API_DECLARE_REQUIRED_(name) QD_API_SIGNATURE(name) override;
#define RECORDING_API_DECLARE_DERIVED_(name)
#define RECORDING_API_DECLARE_OPTIONAL_(name)
    QD_API_OPERATIONS(RECORDING_API_DECLARE_)
#undef RECORDING_API_DECLARE_
#undef RECORDING_API_DECLARE_REQUIRED_
#undef RECORDING_API_DECLARE_DERIVED_
#undef RECORDING_API_DECLARE_OPTIONAL_

    QD_API_clone_Out clone(const QD_API_clone_In& in) override;

  private:
    struct Failure {
        QD_API_Operation operation;
        QD_API_Error error;
    };

    struct RepliesBase {
        virtual ~RepliesBase() = default;
    };

    template <QD_API_Operation op>
    struct Replies : RepliesBase {
        std::deque<Out<op>> queued;
        std::function<Out<op>(const In<op>&)> handler;
        std::shared_ptr<Out<op>> standing;
    };

    struct State {
        std::vector<Call> calls;
        std::deque<Failure> failures;
        std::unique_ptr<RepliesBase> replies[QD_API_OPERATION_COUNT];
        bool cloneable = false;
    };

    explicit RecordingAPI(std::shared_ptr<State> state) : state_(std::move(state)) {}

    template <QD_API_Operation op>
    Replies<op>& replies() {
        std::unique_ptr<RepliesBase>& slot = state_->replies[static_cast<size_t>(op)];
        if (!slot) slot.reset(new Replies<op>);
        return static_cast<Replies<op>&>(*slot);
    }

    template <QD_API_Operation op>
    void record(const In<op>& in) {
        state_->calls.push_back({op, std::make_shared<const In<op>>(in)});
    }

    template <QD_API_Operation op>
    Out<op> answer(const In<op>& in);

    std::shared_ptr<State> state_;
};

// RecordingDAP: the same stand-in for a directory client. It keeps a copy of
// every input record, by operation name, and answers with the output the
// test queued for that name, else an empty record without an error:
//
//   RecordingDAP dap;
//   QD_DAP_getUser_Out found; ...
//   dap.respond("getUser", found);
//   ... code under test calls dap.getUser(...) ...
//   const QD_DAP_getUser_In& sent = dap.input<QD_DAP_getUser_In>("getUser");
class RecordingDAP : public QD_DAP {
  public:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& call : calls_) out.push_back(call.name);
        return out;
    }
    void clearCalls() { calls_.clear(); }

    // The input record of the index-th call of the operation; a test that
    // asks for a call that was not made fails, and gets an empty record.
    template <typename In>
    const In& input(const std::string& name, size_t index = 0) const {
        size_t seen = 0;
        for (const Call& call : calls_)
            if (call.name == name && seen++ == index)
                return *static_cast<const In*>(call.input.get());
        ADD_FAILURE() << "no call " << index << " of " << name << " was made";
        static const In none{};
        return none;
    }

    // The next call of the operation answers out.
    template <typename Out>
    void respond(const std::string& name, const Out& out) {
        replies_.push_back({name, std::make_shared<const Out>(out)});
    }

    // Defined in recording_dap.cpp, compiled once.
    int version() override;
#define RECORDING_DAP_DECLARE_(name) QD_DAP_SIGNATURE(name) override;
    QD_DAP_OPERATIONS(RECORDING_DAP_DECLARE_)
#undef RECORDING_DAP_DECLARE_

  private:
    struct Call {
        std::string name;
        std::shared_ptr<const void> input;
    };

    template <typename In, typename Out>
    Out answer(const char* name, const In& in);

    std::vector<Call> calls_;
    std::deque<Call> replies_;  // the output records, by operation name
};

#endif
