/*
 * Tests an error's reasons for one that ends the run, judging each by its source first and its
 * code second.
 */
#include "tools/qdupload/serverlost.h"

#include "api/qdtp/qdtpproterror.h"

bool isServerLost(const QD_API_Reason& reason) {
    const int code = reason.code();
    // The native stub reports its states as reasons of module 1.
    if (reason.source() == 1) return isLostServerState(code);
    // Codes are compared only within their own source, so a reason from neither source never
    // counts, whatever its number.
    if (reason.source() != QDTP_SOURCE_CLIENT) return false;
    return code == QDTP_REPLY_WITHOUT_HEADER || code == QDTP_CONNECT_FAILED ||
           code == QDTP_WRITE_FAILED || code == QDTP_HTTP_HEAD_FAILED ||
           code == QDTP_REPLY_BROKEN || code == QDTP_REPLY_TIMED_OUT;
}

bool findsServerLost(const QD_API_Error& error) {
    for (int i = 0; i < error.count(); ++i) {
        QD_API_Reason reason;
        if (error.reason(i, reason) && isServerLost(reason)) return true;
    }
    return false;
}
