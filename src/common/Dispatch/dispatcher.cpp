#include "common/Dispatch/dispatcher.h"

#include "common/Dispatch/dispatcher_unix.h"
#include "common/utils/verbose.h"

// A constant-initialised pointer: safe to reach from any static initialiser.
static Dispatcher* theDispatcher = nullptr;

Dispatcher* Dispatcher::instance() {
    if (!theDispatcher) theDispatcher = new Dispatcher;
    return theDispatcher;
}

void Dispatcher::instance(Dispatcher* dispatcher) {
    QD_TRACEF("DEB_DISP", "Dispatcher::instance(Dispatcher*)");
    theDispatcher = dispatcher;
}

Dispatcher::Dispatcher() {
    QD_TRACEF("DEB_DISP", "Dispatcher::Dispatcher()");
    impl_ = new Dispatcher_UNIX;
}

Dispatcher::~Dispatcher() {
    delete impl_;
}

void Dispatcher::link(int fd, int mask, IOHandler* handler) {
    impl_->link(fd, mask, handler);
}
IOHandler* Dispatcher::handler(int fd, int mask) const {
    return impl_->handler(fd, mask);
}
void Dispatcher::unlink(int fd) {
    impl_->unlink(fd);
}
void Dispatcher::unlink(int fd, int mask) {
    impl_->unlink(fd, mask);
}
void Dispatcher::startTimer(long sec, long usec, IOHandler* handler) {
    impl_->startTimer(sec, usec, handler);
}
void Dispatcher::stopTimer(IOHandler* handler) {
    impl_->stopTimer(handler);
}
bool Dispatcher::dispatch() {
    return impl_->dispatch();
}
bool Dispatcher::dispatch(long& sec, long& usec) {
    return impl_->dispatch(sec, usec);
}
void Dispatcher::wakeUp() {
    impl_->wakeUp();
}
void Dispatcher::registerChild(int pid, ChildHandler* handler) {
    impl_->registerChild(pid, handler);
}
void Dispatcher::unregisterChild(int pid) {
    impl_->unregisterChild(pid);
}
void Dispatcher::childSignalled() {
    impl_->childSignalled();
}
ChildQueue* Dispatcher::childQueue() {
    return impl_->childQueue();
}
void Dispatcher::registerEventHandler(void* object, int type, QDEventHandler* handler) {
    impl_->registerEventHandler(object, type, handler);
}
void Dispatcher::unregisterEventHandler(void* object, int type) {
    impl_->unregisterEventHandler(object, type);
}
void Dispatcher::sendEvent(const QDEvent& event) {
    impl_->sendEvent(event);
}
int Dispatcher::eventsSent() {
    return impl_->eventsSent();
}
int Dispatcher::eventsReceived() {
    return impl_->eventsReceived();
}
void Dispatcher::replaceMasks(const fd_set& read, const fd_set& write, const fd_set& except) {
    impl_->replaceMasks(read, write, except);
}
void Dispatcher::restoreMasks() {
    impl_->restoreMasks();
}
bool Dispatcher::setReady(int fd, int mask) {
    return impl_->setReady(fd, mask);
}
