#ifndef QD_COMMON_RESREP_RES_ABSMAKER_H
#define QD_COMMON_RESREP_RES_ABSMAKER_H

#include "api/cplusplus/private/error_private.h"
#include "common/resrep/res_resdef.h"
#include "common/utils/smartptr.h"
#include "common/utils/sortedmap.h"
#include "common/utils/str.h"

// The string rules of resource paths.
class PathUtil {
  public:
    // Removes every leading c.
    void stripLeading(char c, RString& s) const;
    // The text after the last slash or backslash (all of s without one).
    RString fileName(const RString& s) const;
    // Makes a resource root: "$HOME" becomes the value of HOME (once: the
    // inserted value is not searched again), "." alone becomes empty,
    // leading "./" and ".\" go, and a non-empty root ends in '/'.
    void simplify(RString& s) const;
};

// Turns a resource path into the definitions of its files, one a language.
class ABSMaker : public RefCountedMTSafe {
  public:
    virtual ErrorPrivate makeAbsolute(const RString& path, LangResourceDefMapPtr ret) = 0;
};

typedef SmartPtr<ABSMaker> ABSMakerPtr;

// Resolves resource paths against a resource root on disk: the path
// "m/app.lrc" names the files "app.LANG.lrc" of the directory root + "m/".
class FileABSMaker : public ABSMaker {
  public:
    FileABSMaker();
    explicit FileABSMaker(const RString& resdir);

    void setResdir(const RString& resdir);
    const RString& getResdir() const { return resdir_; }

    // Lists the path's directory and adds one definition per matching file
    // to ret. 100007/1 when none matches; the directory's own errors
    // (100006) end the work at once.
    ErrorPrivate makeAbsolute(const RString& path, LangResourceDefMapPtr ret) override;

    // The directory (with its trailing separator) and the name parts that
    // the resource path resolves to below the root.
    void locate(const RString& path, RString& dir, FileNameParts& parts) const;

  private:
    RString resdir_;
};

typedef SmartPtr<FileABSMaker> FileABSMakerPtr;

// The makers in the order they were added, asked one after another.
class ABSMakerList : public RefCountedMTSafe {
  public:
    ABSMakerList() = default;
    ABSMakerList(const ABSMakerList& other)
        : RefCountedMTSafe(other), makers_(other.makers_), count_(other.count_) {}

    ErrorPrivate addABSMaker(const ABSMakerPtr& maker);
    // Every maker's reasons, in order; later makers run after a failing one.
    ErrorPrivate makeAbsolute(const RString& path, const LangResourceDefMapPtr& ret);
    void DisplayABSMakers() const;

    int count() const { return count_; }
    const SortedMap<int, ABSMakerPtr>& makers() const { return makers_; }

  private:
    SortedMap<int, ABSMakerPtr> makers_;
    int count_ = 0;
};

// The process-wide list and file maker; ResInit fills them. Each is made on
// first use and never destroyed: the resource handler that ResInit keeps to
// the process's end refers to the list, and neither holds anything that an
// exit must release.
ABSMakerList& defaultABSMakers();
FileABSMakerPtr& defaultFileABSMaker();

#endif
