#ifndef QD_API_CPLUSPLUS_PUBLIC_QD_API_HANDLE_H
#define QD_API_CPLUSPLUS_PUBLIC_QD_API_HANDLE_H

// The implementation object behind a value class of the client API, owned
// by it alone: a copy of the handle copies the object, an assignment
// assigns it in place (references taken with impl_() stay valid), and the
// handle's end deletes it. It holds one pointer, as the classes always did.
// A class declares its copy members and defaults them out of line, where
// the object's type is complete.
template <class T>
class QD_API_Handle {
  public:
    constexpr explicit QD_API_Handle(T* owned) : object_(owned) {}
    QD_API_Handle(const QD_API_Handle& other) : object_(new T(*other.object_)) {}
    ~QD_API_Handle() { delete object_; }
    QD_API_Handle& operator=(const QD_API_Handle& other) {
        if (this != &other) *object_ = *other.object_;
        return *this;
    }
    // Takes the other's object and leaves it this one's: a temporary's
    // value is moved in, not copied.
    QD_API_Handle& operator=(QD_API_Handle&& other) noexcept {
        T* const mine = object_;
        object_ = other.object_;
        other.object_ = mine;
        return *this;
    }

    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

  private:
    T* object_;
};

#endif
