/*
 * Keeps child entries in a vector sorted by pid, so that insert, remove and find share one binary
 * search and then check whether the position found really holds the pid.
 */
#include "common/Dispatch/childqueue.h"

#include <algorithm>

// With pids 10, 20 and 30, key 20 gives the entry of 20, key 25 that of 30, and key 40 the end.
std::vector<ChildEntry>::iterator ChildQueue::lowerBound_(int pid) {
    return std::lower_bound(entries_.begin(), entries_.end(), pid,
                            [](const ChildEntry& entry, int key) { return entry.pid < key; });
}

void ChildQueue::insert(int pid, ChildHandler* handler) {
    auto position = lowerBound_(pid);
    if (position != entries_.end() && position->pid == pid) return;
    entries_.insert(position, ChildEntry{handler, pid});
}

void ChildQueue::remove(int pid) {
    auto position = lowerBound_(pid);
    if (position != entries_.end() && position->pid == pid) entries_.erase(position);
}

const ChildEntry* ChildQueue::find(int pid) const {
    auto position = const_cast<ChildQueue*>(this)->lowerBound_(pid);
    return position != entries_.end() && position->pid == pid ? &*position : nullptr;
}
