#include "headless/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/atomicfile.h"

namespace boids {

namespace {

// Writes go to the system in pieces of at most this size, so that a signal is handled soon.
constexpr std::size_t WriteChunk = std::size_t{1} << 20;

std::string NamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProcPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

TOutputFile::TOutputFile(std::string path, bool unnamed)
    : m_path(std::move(path)), m_folder(FolderOf(m_path)) {
    if (const std::string why = WhyNotWritable(m_path); !why.empty()) {
        throw EFileError(m_path + ": " + why);
    }
    struct stat info {};
    if (::stat(m_path.c_str(), &info) == 0) {
        m_mode = info.st_mode & 07777;
    }
    if (unnamed) {
        m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::access(ProcPathOf(m_fd).c_str(), F_OK) == 0) {
            return;
        }
        if (m_fd >= 0) {
            ::close(m_fd);  // without /proc the unnamed file could not be given a name
        }
    }
    m_tempPath = m_folder + "/." + NamePart(m_path) + ".XXXXXX";
    m_fd = ::mkstemp(m_tempPath.data());
    if (m_fd < 0) {
        const int error = errno;
        m_tempPath.clear();
        Fail(error);
    }
}

TOutputFile::~TOutputFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_committed && !m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
    }
}

void TOutputFile::Fail(int error) const {
    throw EFileError(m_path + ": " + std::strerror(error));
}

void TOutputFile::Write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(m_fd, text.data(), std::min(text.size(), WriteChunk));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TOutputFile::Finish() {
    if (::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0 || ::fsync(m_fd) != 0) {
        Fail(errno);
    }
    m_finished = true;
}

void TOutputFile::Commit() {
    if (!m_finished) {
        Finish();
    }
    if (m_tempPath.empty()) {
        // The unnamed file gets a hidden name only now, for the rename.
        const std::string base =
            m_folder + "/." + NamePart(m_path) + "." + std::to_string(::getpid()) + ".";
        const std::string source = ProcPathOf(m_fd);
        for (int attempt = 0; m_tempPath.empty(); ++attempt) {
            const std::string name = base + std::to_string(attempt);
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                m_tempPath = name;
            } else if (errno != EEXIST || attempt >= 1000) {
                Fail(errno);
            }
        }
    }
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        Fail(errno);  // the destructor removes the temporary name
    }
    m_committed = true;
}

}  // namespace boids
