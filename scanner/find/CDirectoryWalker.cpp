#include "scanner/find/CDirectoryWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <system_error>

namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// The longest path one call is given.
constexpr size_t kPieceLength = PATH_MAX - 1;

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

// `path` relative to `folder`, which lies on its way.
std::string_view Below(const std::string& path, const std::string& folder)
{
    std::string_view rest(path);
    rest.remove_prefix(folder == "/" ? 1 : folder.size() + 1);
    return rest;
}

// Opens the folder `relative` names below the open folder `base`, cut at
// slashes into pieces short enough for one call each. -1, errno set, when
// it cannot.
int OpenBelow(int base, std::string_view relative)
{
    int current = base;
    for (;;) {
        size_t cut = relative.size();
        if (cut > kPieceLength) {
            cut = relative.rfind('/', kPieceLength);
            cut = cut == std::string_view::npos || cut == 0 ? relative.size() : cut;
        }
        const int next = openat(current, std::string(relative.substr(0, cut)).c_str(), kOpenFlags);
        const int error = errno;
        if (current != base) {
            close(current);
        }
        if (next < 0 || cut >= relative.size()) {
            errno = error;
            return next;
        }
        current = next;
        relative.remove_prefix(cut + 1);
    }
}

// Fills in what kind of item `item` of the open folder `folder` is, its
// link followed. The system's item type is taken as it stands; only a link,
// or an item of unknown type, costs a status query. False when the item
// cannot be examined, a link that leads nowhere above all.
bool Examine(int folder, const dirent& item, CDirectoryWalker::SEntry* entry)
{
    unsigned char type = item.d_type;
    struct stat status;
    if (type == DT_UNKNOWN) {
        if (fstatat(folder, item.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_LNK) {
        if (fstatat(folder, item.d_name, &status, 0) != 0) {
            return false;
        }
        entry->viaLink = true;
        type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
    }
    entry->isFolder = type == DT_DIR;
    return true;
}

struct SCloseListing {
    void operator()(DIR* listing) const { closedir(listing); }
};

// Lists the open folder `descriptor` into `entries`. Answers 0, or the error
// that ended the listing (what was listed before it is kept).
int List(int descriptor, std::vector<CDirectoryWalker::SEntry>* entries)
{
    // The listing closes the descriptor it reads; the folder keeps its own.
    const int copy = dup(descriptor);
    std::unique_ptr<DIR, SCloseListing> listing(copy < 0 ? nullptr : fdopendir(copy));
    if (listing == nullptr) {
        const int error = errno;
        if (copy >= 0) {
            close(copy);
        }
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* item = readdir(listing.get());
        if (item == nullptr) {
            error = errno;
            break;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) {
            continue;
        }
        CDirectoryWalker::SEntry entry;
        entry.name = item->d_name;
        if (Examine(descriptor, *item, &entry)) {
            entries->push_back(std::move(entry));
        }
    }
    return error;
}

}  // namespace

// A folder being walked: the subfolders it still has to give.
struct CDirectoryWalker::SFrame {
    std::string path;
    int descriptor = -1;  // -1 while closed to bound the folders held open
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> subfolders;
    size_t next = 0;
};

// One walk from a root. The root stays at the bottom of the stack, open,
// until the walk ends: folders are opened again, and links followed, from it.
class CDirectoryWalker::CWalk {
public:
    CWalk(CDirectoryWalker& walker, const Visitor& visit) : walker(walker), visit(visit) {}
    ~CWalk()
    {
        for (const SFrame& frame : stack) {
            if (frame.descriptor >= 0) {
                close(frame.descriptor);
            }
        }
    }
    CWalk(const CWalk&) = delete;
    CWalk& operator=(const CWalk&) = delete;

    bool Run(const std::string& root)
    {
        const int descriptor = open(root.c_str(), kOpenFlags);
        if (descriptor < 0) {
            Skip(root, Reason(errno));
            return false;
        }
        if (Stopped()) {
            close(descriptor);
            return true;
        }
        const bool listed = Enter(descriptor, root, true);
        while (!stack.empty() && !Stopped()) {
            if (stack.back().next < stack.back().subfolders.size()) {
                OpenNextSubfolder();
            } else if (stack.size() == 1 && !linked.empty()) {
                OpenLinked();
            } else {
                Pop();
            }
        }
        return listed;
    }

private:
    bool Stopped() const { return walker.stopped && walker.stopped(); }

    // Lists the folder open at `descriptor` (now owned here) and, unless it
    // was entered before, visits it and stacks it when it has subfolders to
    // walk. False when it could not be listed whole.
    bool Enter(int descriptor, std::string path, bool isRoot)
    {
        struct stat status;
        if (fstat(descriptor, &status) != 0) {
            Skip(path, Reason(errno));
            close(descriptor);
            return false;
        }
        const std::pair key(status.st_dev, status.st_ino);
        if (walker.entered.count(key) != 0) {
            close(descriptor);
            return true;
        }
        SFolder folder{descriptor, path, isRoot, {}};
        const int error = List(descriptor, &folder.entries);
        if (error != 0) {
            Skip(path, Reason(error));
        }
        bool walked = false;
        try {
            walked = visit(folder);
        } catch (...) {
            close(descriptor);
            throw;
        }
        if (!walked) {
            close(descriptor);
            return error == 0;
        }
        walker.entered.insert(key);
        SFrame frame{std::move(path), descriptor, status.st_dev, status.st_ino, {}, 0};
        for (SEntry& entry : folder.entries) {
            if (entry.enter && entry.isFolder) {
                if (entry.viaLink) {
                    linked.push_back(Join(frame.path, entry.name));
                } else {
                    frame.subfolders.push_back(std::move(entry.name));
                }
            }
        }
        Push(std::move(frame), isRoot);
        return error == 0;
    }

    // Stacks a folder that has subfolders to give (the root always), closing
    // the oldest open folders above the root when too many are open.
    void Push(SFrame frame, bool isRoot)
    {
        if (!isRoot && frame.subfolders.empty()) {
            close(frame.descriptor);
            return;
        }
        stack.push_back(std::move(frame));
        if (isRoot) {
            return;
        }
        ++openCount;
        for (size_t index = 1; openCount > walker.openFolderLimit && index < stack.size(); ++index) {
            if (stack[index].descriptor >= 0) {
                close(stack[index].descriptor);
                stack[index].descriptor = -1;
                --openCount;
            }
        }
    }

    void Pop()
    {
        if (stack.back().descriptor >= 0) {
            close(stack.back().descriptor);
            openCount -= stack.size() > 1 ? 1 : 0;
        }
        stack.pop_back();
    }

    // Enters the next subfolder of the folder on top. A folder that has given
    // its last subfolder leaves the stack at once, so a long chain of single
    // folders holds no more than two open.
    void OpenNextSubfolder()
    {
        if (!Reopen(stack.back())) {
            Pop();
            return;
        }
        SFrame& top = stack.back();
        std::string path = Join(top.path, top.subfolders[top.next]);
        const int descriptor = openat(top.descriptor, top.subfolders[top.next].c_str(), kOpenFlags);
        const int error = errno;
        ++top.next;
        if (top.next == top.subfolders.size() && stack.size() > 1) {
            Pop();
        }
        if (descriptor < 0) {
            Skip(path, Reason(error));
            return;
        }
        Enter(descriptor, std::move(path), false);
    }

    // Follows the next link to a folder, from the root.
    void OpenLinked()
    {
        std::string path = std::move(linked.front());
        linked.pop_front();
        const int descriptor = OpenBelow(stack.front().descriptor, Below(path, stack.front().path));
        if (descriptor < 0) {
            Skip(path, Reason(errno));
            return;
        }
        Enter(descriptor, std::move(path), false);
    }

    // Opens `frame` again when it was closed, from the nearest open folder
    // below it on the stack, and checks that it is still the same folder.
    bool Reopen(SFrame& frame)
    {
        if (frame.descriptor >= 0) {
            return true;
        }
        size_t base = stack.size() - 1;
        while (stack[--base].descriptor < 0) {
        }
        const int descriptor = OpenBelow(stack[base].descriptor, Below(frame.path, stack[base].path));
        if (descriptor < 0) {
            Skip(frame.path, Reason(errno));
            return false;
        }
        struct stat status;
        if (fstat(descriptor, &status) != 0 || status.st_dev != frame.device || status.st_ino != frame.inode) {
            close(descriptor);
            Skip(frame.path, "replaced while it was searched");
            return false;
        }
        frame.descriptor = descriptor;
        ++openCount;
        return true;
    }

    void Skip(const std::string& path, std::string reason)
    {
        if (walker.skippedPaths.insert(path).second) {
            walker.skipped.push_back({path, std::move(reason)});
        }
    }

    CDirectoryWalker& walker;
    const Visitor& visit;
    std::vector<SFrame> stack;       // the root first, each frame a folder below the one under it
    std::deque<std::string> linked;  // paths of links to folders, to follow once the rest is walked
    size_t openCount = 0;            // the open folders on the stack, the root not counted
};

CDirectoryWalker::CDirectoryWalker(size_t openFolderLimit) : openFolderLimit(openFolderLimit > 0 ? openFolderLimit : 1)
{}

std::string CDirectoryWalker::SFolder::PathOf(const SEntry& entry) const
{
    return Join(path, entry.name);
}

bool CDirectoryWalker::Walk(const std::string& root, const Visitor& visit)
{
    CWalk walk(*this, visit);
    return walk.Run(root);
}
