// RecordingDAP's answers, compiled once (a file of its own, so that a
// program that makes no RecordingDAP needs no directory client).
#include "support/recording_api.h"

template <typename In, typename Out>
Out RecordingDAP::answer(const char* name, const In& in) {
    calls_.push_back({name, std::make_shared<const In>(in)});
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if (it->name != name) continue;
        Out out = *static_cast<const Out*>(it->input.get());
        replies_.erase(it);
        return out;
    }
    return Out{};
}

int RecordingDAP::version() {
    return 1;
}

#define RECORDING_DAP_DEFINE_(name)                                        \
    QD_DAP_##name##_Out RecordingDAP::name(const QD_DAP_##name##_In& in) { \
        return answer<QD_DAP_##name##_In, QD_DAP_##name##_Out>(#name, in); \
    }
QD_DAP_OPERATIONS(RECORDING_DAP_DEFINE_)
#undef RECORDING_DAP_DEFINE_
