#ifndef QD_COMMON_DISPATCH_CHILDQUEUE_H
#define QD_COMMON_DISPATCH_CHILDQUEUE_H

#include <vector>

// Callback of a registered child process; status is exactly what waitpid gave.
class ChildHandler {
  public:
    virtual ~ChildHandler() = default;
    virtual void childExited(int pid, int status) = 0;
};

struct ChildEntry {
    ChildHandler* handler = nullptr;
    int pid = -1;
};

// Registered children, sorted by pid, at most one entry a pid.
class ChildQueue {
  public:
    // Keeps the first handler when the pid is registered already.
    void insert(int pid, ChildHandler* handler);
    void remove(int pid);
    // The entry of that pid, or null.
    const ChildEntry* find(int pid) const;
    int count() const { return int(entries_.size()); }

  private:
    std::vector<ChildEntry>::iterator lowerBound_(int pid);

    std::vector<ChildEntry> entries_;
};

#endif
