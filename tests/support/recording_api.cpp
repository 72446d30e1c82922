// RecordingAPI's answers: compiled once for every test and benchmark
// program, since each operation's answer instantiates that operation's
// records, queue and handler.
#include "support/recording_api.h"

// Each generated operation logs its input and then takes the first arranged answer it finds, using
// up injected failures and queued replies but leaving the handler and standing reply in place. All
// of this lives in the shared state, so a call through one connection can use up an answer
// arranged on its clone.
template <QD_API_Operation op>
RecordingAPI::Out<op> RecordingAPI::answer(const In<op>& in) {
    record<op>(in);
    // One list holds the failures of all operations: with insert, object, insert waiting, an
    // object call takes the second entry and both inserts keep their order.
    for (auto it = state_->failures.begin(); it != state_->failures.end(); ++it) {
        if (it->operation != op) continue;
        Out<op> failed{};
        failed.error = it->error;
        state_->failures.erase(it);
        return failed;
    }
    Replies<op>& arranged = replies<op>();
    if (!arranged.queued.empty()) {
        // Copied before the pop, which destroys the element that front() refers to.
        Out<op> out = arranged.queued.front();
        arranged.queued.pop_front();
        return out;
    }
    if (arranged.handler) return arranged.handler(in);
    if (arranged.standing) return *arranged.standing;
    return Out<op>{};
}

#define RECORDING_API_DEFINE_(name, kind) RECORDING_API_DEFINE_##kind##_(name)
#define RECORDING_API_DEFINE_REQUIRED_(name)       \
    QD_API_DEFINITION(RecordingAPI, name) {        \
        return answer<QD_API_Operation::name>(in); \
    }
// Derived and optional operations expand to nothing here, matching the empty declarations in the
// class.
#define RECORDING_API_DEFINE_DERIVED_(name)
#define RECORDING_API_DEFINE_OPTIONAL_(name)
QD_API_OPERATIONS(RECORDING_API_DEFINE_)
#undef RECORDING_API_DEFINE_
#undef RECORDING_API_DEFINE_REQUIRED_
#undef RECORDING_API_DEFINE_DERIVED_
#undef RECORDING_API_DEFINE_OPTIONAL_

QD_API_clone_Out RecordingAPI::clone(const QD_API_clone_In& in) {
    record<QD_API_Operation::clone>(in);
    // The call is already logged here, so a refused clone still shows up in the call list.
    if (!state_->cloneable) return QD_API::clone(in);
    QD_API_clone_Out out;
    // Passing state_ also shares the cloneable flag, and the state lives until the last connection
    // holding it is gone.
    out.api = new RecordingAPI(state_);
    return out;
}
