/*
 * Builds the texts for failed writes and reads. WriteFailureReason takes the file name off the
 * front of an exception's message, so that WriteFailureMessage can put its own name before the
 * reason without saying it twice. ReadFailureReason asks the system about a path instead, and
 * makes its own attempt to open it.
 */
#include "platform/writefailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace boids {

std::string WriteFailureMessage(std::string_view fileName, std::string_view reason) {
    std::string message = "Unable to write to ";
    message += fileName;
    message += ": ";
    message += reason;
    return message;
}

std::string WriteFailureReason(const EFileError& error, std::string_view fileName) {
    std::string_view message = error.what();
    // The size test is strict: a message that holds nothing after the name and ": " stays whole,
    // so the reason does not come out empty.
    if (message.size() > fileName.size() + 2 && message.starts_with(fileName) &&
        message.substr(fileName.size(), 2) == ": ") {
        message.remove_prefix(fileName.size() + 2);
    }
    return std::string(message);
}

std::string ReadFailureReason(const std::string& path) {
    struct stat info {};
    // Folders are sorted out first, because opening a folder with O_RDONLY succeeds on POSIX
    // systems and would give no errno to report.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return "it is a folder";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    ::close(fd);
    return "it cannot be read";
}

}  // namespace boids
