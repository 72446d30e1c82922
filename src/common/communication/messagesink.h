#ifndef QD_COMMON_COMMUNICATION_MESSAGESINK_H
#define QD_COMMON_COMMUNICATION_MESSAGESINK_H

#include "common/utils/str.h"

// Takes the messages of one channel of a MessageSink.
class MessageReceiver {
  public:
    virtual ~MessageReceiver() = default;
    virtual bool receive(const RString& message) = 0;
};

// Routes error, warning and information messages of parsers and document
// assembly to the receiver that the sink's current user installed, or to
// standard error when there is none. Receivers are not owned.
class MessageSink {
  public:
    MessageSink() = default;
    virtual ~MessageSink() = default;
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;

    // The receiver's answer; without a receiver the message goes to
    // standard error and the result is true.
    virtual bool error(const RString& message);
    // The receiver's answer; without a receiver the message goes to
    // standard error and the result is false.
    virtual bool warning(const RString& message);
    virtual bool info(const RString& message);

    // Each installs a receiver (nil: none) and returns the previous one.
    MessageReceiver* setErrorReceiver(MessageReceiver* receiver);
    MessageReceiver* setWarningReceiver(MessageReceiver* receiver);
    MessageReceiver* setInfoReceiver(MessageReceiver* receiver);

  private:
    MessageReceiver* errorReceiver_ = nullptr;
    MessageReceiver* warningReceiver_ = nullptr;
    MessageReceiver* infoReceiver_ = nullptr;
};

// The sink of document assembly, whose users install their own receivers.
MessageSink& editMessageSink();
// The sink of the tag parsers; nobody installs receivers there.
MessageSink& parserMessageSink();

#endif
