#include "atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace boids {

namespace {

// A write to a file ends only when all of its bytes are written, and a caught signal waits
// for it; in pieces of this size an interrupt is handled at once even in a long write.
constexpr std::size_t WriteChunk = std::size_t{1} << 20;

// WhyNotWritable of a file that is no link; `mode` receives the permission bits of an
// existing file.
std::string Inspect(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        }
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(path.c_str(), W_OK) != 0) {
            return "the file is read-only";
        }
        mode = info.st_mode & 07777;
        return {};
    }
    if (errno != ENOENT) {
        return std::strerror(errno);
    }
    const std::string folder = FolderOf(path);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "its folder does not exist";
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}

std::string TemporaryPathOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + name +
           ".tmp";
}

// The temporary files this process holds locked, so that a thread that would wait for its
// own lock is refused instead. Threads other than the holder wait for the lock as another
// process would.
struct THeldTemporary {
    dev_t Device;
    ino_t Inode;
    std::thread::id Thread;
    const TAtomicFile* Writer;
};
std::mutex g_heldMutex;
std::vector<THeldTemporary> g_held;

bool HeldByThisThread(const struct stat& file) {
    const std::lock_guard lock(g_heldMutex);
    return std::any_of(g_held.begin(), g_held.end(), [&](const THeldTemporary& held) {
        return held.Device == file.st_dev && held.Inode == file.st_ino &&
               held.Thread == std::this_thread::get_id();
    });
}

void Hold(const struct stat& file, const TAtomicFile* writer) {
    const std::lock_guard lock(g_heldMutex);
    g_held.push_back({file.st_dev, file.st_ino, std::this_thread::get_id(), writer});
}

void LetGo(const TAtomicFile* writer) noexcept {
    const std::lock_guard lock(g_heldMutex);
    std::erase_if(g_held, [writer](const THeldTemporary& held) { return held.Writer == writer; });
}

// Opens the temporary file and locks it. A writer that held the lock before may have
// renamed the file it locked into place meanwhile, so the lock counts only when the name
// still leads to the locked file; otherwise the open starts again.
int OpenLockedTemporary(const std::string& temp, const std::string& path,
                        const TAtomicFile* writer) {
    for (;;) {
        bool writable = true;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EACCES) {
            // Left by a writer that died after giving it the final permission bits, which
            // may deny writing: locked through a read-only handle, then replaced.
            writable = false;
            fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd < 0) {
            throw EFileError(path, std::strerror(errno));
        }
        const auto giveUp = [&](const std::string& why) {
            ::close(fd);
            throw EFileError(path, why);
        };
        struct stat held {};
        if (::fstat(fd, &held) != 0) {
            giveUp(std::strerror(errno));
        }
        if (HeldByThisThread(held)) {
            giveUp("it is being written already");
        }
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                giveUp(std::strerror(errno));
            }
        }
        struct stat named {};
        const bool current = ::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                             named.st_ino == held.st_ino;
        if (current && !S_ISREG(held.st_mode)) {
            giveUp(std::strerror(EEXIST));
        }
        if (current && writable) {
            Hold(held, writer);
            return fd;
        }
        if (current && ::unlink(temp.c_str()) != 0) {
            giveUp(std::strerror(errno));
        }
        ::close(fd);
    }
}

// The temporary files of the writes under way, for RemovePendingTemporaryFile: a few slots
// that a signal handler can read. A write that finds every slot taken goes without; a kill
// then leaves its temporary file, as any kill may, for the next write to take over.
enum : int { SlotFree, SlotBusy, SlotReady, SlotRemoving };
struct TPendingSlot {
    std::atomic<int> State{SlotFree};
    char Path[4096];
};
constexpr int PendingSlots = 16;
TPendingSlot g_pending[PendingSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int RegisterPending(const std::string& temp) noexcept {
    if (temp.size() >= sizeof g_pending[0].Path) {
        return -1;
    }
    for (int slot = 0; slot < PendingSlots; ++slot) {
        int expected = SlotFree;
        if (g_pending[slot].State.compare_exchange_strong(expected, SlotBusy)) {
            std::memcpy(g_pending[slot].Path, temp.c_str(), temp.size() + 1);
            g_pending[slot].State.store(SlotReady);
            return slot;
        }
    }
    return -1;
}

// A slot that a handler is removing stays taken: the process is ending.
void ReleasePending(int& slot) noexcept {
    if (slot >= 0) {
        int expected = SlotReady;
        g_pending[slot].State.compare_exchange_strong(expected, SlotFree);
        slot = -1;
    }
}

extern "C" void RemoveTemporaryFileAndStop(int signal) {
    RemovePendingTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

EFileError::EFileError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), m_path(path), m_reason(reason) {}

std::string EFileError::Reason() const {
    return m_path.empty() && m_reason.empty() ? std::string(what()) : m_reason;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LinkTarget(const std::string& path) {
    constexpr int MaxLinks = 40;  // as the system follows them
    std::string current = path;
    for (int link = 0; link <= MaxLinks; ++link) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::string text(static_cast<std::size_t>(std::max<off_t>(info.st_size, 4096)) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) == text.size()) {
            return path;
        }
        text.resize(static_cast<std::size_t>(length));
        const auto slash = current.find_last_of('/');
        current = text.front() == '/' || slash == std::string::npos
                      ? text
                      : current.substr(0, slash + 1) + text;
    }
    return path;
}

std::string WhyNotWritable(const std::string& path) {
    mode_t mode = 0;
    return Inspect(LinkTarget(path), mode);
}

TAtomicFile::TAtomicFile(const std::string& path)
    : m_path(path), m_target(LinkTarget(path)), m_tempPath(TemporaryPathOf(m_target)) {
    mode_t mode = 0644;
    if (const std::string why = Inspect(m_target, mode); !why.empty()) {
        throw EFileError(m_path, why);
    }
    m_mode = mode;
    m_fd = OpenLockedTemporary(m_tempPath, m_path, this);
    m_pendingSlot = RegisterPending(m_tempPath);
    // What an earlier writer left goes while the lock is held, so no other writer has begun.
    if (::ftruncate(m_fd, 0) != 0) {
        Abandon(errno);
    }
}

TAtomicFile::~TAtomicFile() {
    if (m_fd >= 0) {
        ReleasePending(m_pendingSlot);
        ::unlink(m_tempPath.c_str());
        Close();
    }
}

void TAtomicFile::Close() noexcept {
    LetGo(this);
    ::close(m_fd);
    m_fd = -1;
}

void TAtomicFile::Abandon(int error) {
    if (m_fd >= 0) {
        // The name is ours only while the lock is held.
        ReleasePending(m_pendingSlot);
        ::unlink(m_tempPath.c_str());
        Close();
    }
    throw EFileError(m_path, std::strerror(error));
}

void TAtomicFile::Write(std::string_view text) {
    if (m_finished) {
        throw std::logic_error("TAtomicFile::Write after Finish");
    }
    while (!text.empty()) {
        const ssize_t written = ::write(m_fd, text.data(), std::min(text.size(), WriteChunk));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Abandon(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TAtomicFile::Finish() {
    if (m_fd < 0) {
        Abandon(EBADF);
    }
    if (::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0 || ::fsync(m_fd) != 0) {
        Abandon(errno);
    }
    m_finished = true;
}

void TAtomicFile::Commit() {
    if (!m_finished || m_fd < 0) {
        Finish();
    }
    // A signal from here on may leave the finished file; the next write takes it over. After
    // the rename the name may be another writer's, which a handler must not remove.
    ReleasePending(m_pendingSlot);
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        Abandon(errno);
    }
    Close();  // the data is on disk already; this only gives up the lock
}

void WriteFileAtomically(const std::string& path, std::string_view contents) {
    TAtomicFile file(path);
    file.Write(contents);
    file.Commit();
}

void RemovePendingTemporaryFile() noexcept {
    for (TPendingSlot& slot : g_pending) {
        int expected = SlotReady;
        if (slot.State.compare_exchange_strong(expected, SlotRemoving)) {
            ::unlink(slot.Path);
        }
    }
}

void RemoveTemporaryFileOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFileAndStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    contents = std::move(buffer).str();
    return true;
}

}  // namespace boids
