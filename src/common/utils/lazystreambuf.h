#ifndef QD_COMMON_UTILS_LAZYSTREAMBUF_H
#define QD_COMMON_UTILS_LAZYSTREAMBUF_H

// The base of our stream buffers: std::streambuf with every virtual function
// overridden by a forwarder to std::streambuf's own.
//
// The C++ library's std::streambuf is compiled into the library, not into
// the program, so a slot our virtual table inherits from it points into the
// library: the loader must look its symbol up at every start, whether or not
// the slot is ever called. A forwarder is the program's own (no look-up); it
// is inlined or calls the library's function through the procedure linkage
// table, which binds it only when first called. Behaviour is the library's
// own, default arguments included.
//
// The destructor is defined out of line (lazystreambuf.cpp): clang would
// otherwise bind the destructor slots of a subclass whose destructor does
// nothing of its own straight to std::streambuf's, in the C++ library.

#include <streambuf>

class LazilyBoundStreambuf : public std::streambuf {
  public:
    ~LazilyBoundStreambuf() override;

  protected:
    void imbue(const std::locale& locale) override { std::streambuf::imbue(locale); }
    std::streambuf* setbuf(char_type* buffer, std::streamsize size) override {
        return std::streambuf::setbuf(buffer, size);
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode mode = std::ios_base::in |
                                                    std::ios_base::out) override {
        return std::streambuf::seekoff(offset, direction, mode);
    }
    pos_type seekpos(pos_type position,
                     std::ios_base::openmode mode = std::ios_base::in |
                                                    std::ios_base::out) override {
        return std::streambuf::seekpos(position, mode);
    }
    int sync() override { return std::streambuf::sync(); }
    std::streamsize showmanyc() override { return std::streambuf::showmanyc(); }
    std::streamsize xsgetn(char_type* text, std::streamsize count) override {
        return std::streambuf::xsgetn(text, count);
    }
    int_type underflow() override { return std::streambuf::underflow(); }
    int_type uflow() override { return std::streambuf::uflow(); }
    int_type pbackfail(int_type c = traits_type::eof()) override {
        return std::streambuf::pbackfail(c);
    }
    std::streamsize xsputn(const char_type* text, std::streamsize count) override {
        return std::streambuf::xsputn(text, count);
    }
    int_type overflow(int_type c = traits_type::eof()) override {
        return std::streambuf::overflow(c);
    }
};

#endif
