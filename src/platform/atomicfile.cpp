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
#include <sstream>

namespace boids {

namespace {

// A write to a file ends only when all of its bytes are written, and a caught signal waits
// for it; in pieces of this size an interrupt is handled at once even in a long write.
constexpr std::size_t WriteChunk = std::size_t{1} << 20;

[[noreturn]] void Fail(const std::string& path, int error) {
    throw EFileError(path + ": " + std::strerror(error));
}

// WhyNotWritable; `mode` receives the permission bits of an existing file.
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

// Opens the temporary file and locks it. A writer that held the lock before may have
// renamed the file it locked into place meanwhile, so the lock counts only when the name
// still leads to the locked file; otherwise the open starts again.
int OpenLockedTemporary(const std::string& temp, const std::string& path) {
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
            Fail(path, errno);
        }
        const auto giveUp = [&](int error) {
            ::close(fd);
            Fail(path, error);
        };
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                giveUp(errno);
            }
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) != 0) {
            giveUp(errno);
        }
        const bool current = ::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                             named.st_ino == held.st_ino;
        if (current && !S_ISREG(held.st_mode)) {
            giveUp(EEXIST);
        }
        if (current && writable) {
            return fd;
        }
        if (current && ::unlink(temp.c_str()) != 0) {
            giveUp(errno);
        }
        ::close(fd);
    }
}

// The temporary file of the write under way, for RemovePendingTemporaryFile. Only one write
// at a time registers; a write that finds the slot taken goes without.
enum : int { SlotFree, SlotBusy, SlotReady };
std::atomic<int> g_pendingState{SlotFree};
char g_pendingPath[4096];
static_assert(std::atomic<int>::is_always_lock_free);

class TPendingTemporary {
public:
    explicit TPendingTemporary(const std::string& temp) {
        int expected = SlotFree;
        if (temp.size() >= sizeof g_pendingPath ||
            !g_pendingState.compare_exchange_strong(expected, SlotBusy)) {
            return;
        }
        std::memcpy(g_pendingPath, temp.c_str(), temp.size() + 1);
        m_registered = true;
        g_pendingState.store(SlotReady);
    }
    TPendingTemporary(const TPendingTemporary&) = delete;
    TPendingTemporary& operator=(const TPendingTemporary&) = delete;
    ~TPendingTemporary() { Release(); }

    void Release() noexcept {
        if (m_registered) {
            m_registered = false;
            g_pendingState.store(SlotFree);
        }
    }

private:
    bool m_registered = false;
};

extern "C" void RemoveTemporaryFileAndStop(int signal) {
    RemovePendingTemporaryFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string WhyNotWritable(const std::string& path) {
    mode_t mode = 0;
    return Inspect(path, mode);
}

void WriteFileAtomically(const std::string& path, std::string_view contents) {
    mode_t mode = 0644;
    if (const std::string why = Inspect(path, mode); !why.empty()) {
        throw EFileError(path + ": " + why);
    }
    const std::string temp = TemporaryPathOf(path);
    const int fd = OpenLockedTemporary(temp, path);
    TPendingTemporary pending(temp);
    // The file goes while the lock is held, so that no other writer has begun on it.
    const auto abandon = [&](int error) {
        pending.Release();
        ::unlink(temp.c_str());
        ::close(fd);
        Fail(path, error);
    };
    if (::ftruncate(fd, 0) != 0) {
        abandon(errno);
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::min(left, WriteChunk));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        abandon(errno);
    }
    // A signal from here on may leave the finished file; the next write takes it over.
    pending.Release();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        abandon(errno);
    }
    ::close(fd);  // the data is on disk already; this only gives up the lock
}

void RemovePendingTemporaryFile() noexcept {
    if (g_pendingState.load() == SlotReady) {
        ::unlink(g_pendingPath);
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
