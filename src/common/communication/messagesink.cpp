/*
 * Sends each message to the receiver in its channel's slot and returns that receiver's answer, or
 * falls back to standard error with a fixed answer when the slot is nil. The three setters share
 * one swap, so a user can keep the returned receiver and install it again later.
 */
#include "common/communication/messagesink.h"

#include <iostream>

namespace {

bool toStandardError(const RString& message, bool result) {
    // Written by length, so a NUL inside the message does not cut it short.
    std::cerr.write(message.c_str(), message.length());
    std::cerr << std::endl;
    return result;
}

MessageReceiver* exchange(MessageReceiver*& slot, MessageReceiver* receiver) {
    MessageReceiver* previous = slot;
    slot = receiver;
    return previous;
}

}  // namespace

bool MessageSink::error(const RString& message) {
    return errorReceiver_ ? errorReceiver_->receive(message) : toStandardError(message, true);
}

bool MessageSink::warning(const RString& message) {
    return warningReceiver_ ? warningReceiver_->receive(message) : toStandardError(message, false);
}

bool MessageSink::info(const RString& message) {
    return infoReceiver_ ? infoReceiver_->receive(message) : toStandardError(message, false);
}

MessageReceiver* MessageSink::setErrorReceiver(MessageReceiver* receiver) {
    return exchange(errorReceiver_, receiver);
}

MessageReceiver* MessageSink::setWarningReceiver(MessageReceiver* receiver) {
    return exchange(warningReceiver_, receiver);
}

MessageReceiver* MessageSink::setInfoReceiver(MessageReceiver* receiver) {
    return exchange(infoReceiver_, receiver);
}

MessageSink& editMessageSink() {
    // Built on the first call and shared by every later one; its slots are separate from the
    // parser sink's.
    static MessageSink sink;
    return sink;
}

MessageSink& parserMessageSink() {
    static MessageSink sink;
    return sink;
}
