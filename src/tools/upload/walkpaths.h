#ifndef QD_TOOLS_UPLOAD_WALKPATHS_H
#define QD_TOOLS_UPLOAD_WALKPATHS_H

#include <sys/types.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/utils/str.h"

// Paths of an upload walk: where a path lies against the base directory,
// and the directories the walk has entered, so that a link that leads back
// into the walk is not followed round and round.

// The real path of a directory (links resolved), or the path itself when
// it cannot be had.
std::string realPathOf(const RString& path);

// Whether base is a leading part of path, component by component: /x/www
// leads /x/www and /x/www/a, not /x/www2.
bool isLeadingPath(const std::string& base, const std::string& path);

// The folders between base and a folder below it, outermost first, each by
// its whole path: neither base nor the folder itself. A start folder two
// levels below the base needs the collection of the one between made
// first, as mkdir -p makes it. Empty when folder is not below base.
std::vector<RString> foldersBetween(const RString& base, const RString& folder);

// The line that refuses -startdir outside -basedir before the run connects,
// both as the user typed them ("." for one not given): in an archive both
// name folders from its root, on the disk the real paths are compared.
// Empty when the start lies in the base, or when either cannot be looked
// at on the disk: the walk then says why.
RString startOutsideBaseText(const RString& base, const RString& start, bool inArchive);

// An absolute path with its "." and ".." components resolved by text. False
// when a ".." would climb above the root; resolved then holds the path with
// such components dropped (".." at the root stays at the root).
bool resolvePath(const RString& path, RString& resolved);
RString resolvedPath(const RString& path);

// Where a symbolic link of the disk leads, as the kernel follows it: the
// real path of what it names where that is there, else its written target
// read from the link's real folder with "." and ".." resolved (".." at the
// root stays there, as the kernel climbs). link is its path from the
// working directory; written is the target the link holds.
RString linkDestination(const RString& link, const RString& written);

// The line of a step of the walk that the system refused: what failed and,
// when error is not 0, the system's reason ("change directory failed:
// tutorial (No such file or directory)"). An archive's steps have no
// system reason: they pass 0. A step that the kernel's guards for folders
// others may write in refused (TFileIO::chdirRefusal) says why in place of
// the system's reason, so that the line names the link, its owner and the
// folder: "change directory failed: /srv/www/shared/docs is refused: the
// symbolic link /srv/www/shared/docs belongs to user 1001, in a folder
// others may write in (mode 1777)".
RString refusedStepText(const RString& what, int error, const std::string& refusal = "");

// The directories entered by one walk, each by a key that is the same for
// every path to it (its real path on disk, its path in an archive).
class WalkedDirectories {
  public:
    void clear();
    // False when the directory was entered before.
    bool enter(const std::string& key);
    // Whether a directory is one the walk entered or lies above one: walking
    // it would walk the tree again. The first time a target is found so,
    // warning gets the text that says it; else warning is left empty.
    bool leadsBack(const std::string& key, const RString& target, RString& warning);

  private:
    std::unordered_set<std::string> entered_;
    std::unordered_set<std::string> reported_;
};

// What an upload walk passes over wherever it lies in its tree: what the
// run itself writes. That is the uploaders' state folders (the run's record
// is made there before the walk begins) and the run's standard output and
// error where they are files (-logfile, or "> upload.log" in the shell):
// storing them would store a record or a log half written. Each is known by
// its device and inode, so that every spelling of the tree, and a link that
// leads there, meets it.
class PassedOver {
  public:
    // The run's own folders and files as they are now: those that do not
    // exist are left out.
    void noteRunsOwn();
    // Whether path (a final link followed) is one of the folders.
    bool holdsFolder(const std::string& path) const;
    // Whether path (a final link followed) is one of the files.
    bool holdsFile(const std::string& path) const;
    // Whether path is one of the folders or files, or lies inside a folder.
    bool within(const std::string& path) const;

  private:
    using Identity = std::pair<dev_t, ino_t>;
    static bool holds_(const std::vector<Identity>& identities, const std::string& path);
    std::vector<Identity> folders_;
    std::vector<Identity> files_;
};

#endif
