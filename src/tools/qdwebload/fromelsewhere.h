#ifndef QD_TOOLS_QDWEBLOAD_FROMELSEWHERE_H
#define QD_TOOLS_QDWEBLOAD_FROMELSEWHERE_H

#include <istream>

#include "common/spool/from.h"
#include "tools/qdwebload/dcistream.h"

// A spool source that reads its data itself, synchronously, whenever the
// spooler asks for a block and none is queued.  No input event will ever
// wake the spooler for it, so it runs the spooler once when it starts; from
// then on the sinks' room drives the transfer, and the sinks' queue bound is
// all of the document that is in memory at a time.
class FromElsewhere : public From {
  public:
    explicit FromElsewhere(const FromArgs& args) : From(args) {}

    // Nothing to do: the source reads only when asked.
    void suspend_() override {}
    void wakeup_() override {}

  protected:
    void start_() override;
    void stop_() override {}
    void try_read_() override;

  private:
    // One read_ and what it means for the state; `who` is the assertion of
    // a read that reported neither data nor the end without failing, after
    // the trace line failureLine (when given).
    void readOne_(const char* who, const char* failureLine);
};

// Reads a byte-range stream.  A read error fails the source with
// DC_CANNOT_READ_FILE.
class FromDcStream : public FromElsewhere {
  public:
    explicit FromDcStream(const FromArgs& args) : FromElsewhere(args) {}
    FromDcStream(const FromArgs& args, const IStreamPtr& source);
    ~FromDcStream() override;

    // Requires an ok stream; a stream held before is released.
    void init_(const IStreamPtr& source);
    const char* name() const override { return "FromDcStream"; }

  protected:
    bool read_(SpoolDataPtr& dp) override;
    int process_data_(SpoolDataPtr& dp) override;

  private:
    IStreamPtr source_;
};

// Reads a standard input stream.  A stream that fails or turns bad ends the
// data; the source itself never fails.
class FromIStream : public FromElsewhere {
  public:
    FromIStream(const FromArgs& args, std::istream* in, bool owns);
    FromIStream(Spooler* spooler, long refno, int blocksize, int maxblocks);
    // The stream must be neither failed nor bad; it is owned.
    FromIStream(Spooler* spooler, std::istream* in, long refno, int blocksize, int maxblocks);
    ~FromIStream() override;

    void setIn(std::istream* in, bool owns);
    const char* name() const override { return "FromIStream"; }

  protected:
    bool read_(SpoolDataPtr& dp) override;
    int process_data_(SpoolDataPtr& dp) override;

  private:
    static FromArgs args_(Spooler* spooler, long refno, int blocksize, int maxblocks);
    void release_();

    std::istream* in_ = nullptr;
    bool owns_ = true;
};

#endif
