// The POSIX host: files through open/read/write/close, a result file locked
// for one writer with flock, the console through the controlling terminal,
// the standard handles held open, and the signals of a user break, a
// file-size limit and a closed pipe.
#include "host/host_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/host.h"

namespace varkon {

std::uint16_t posix_failure_number(int error_number, posix_call call) {
    switch (error_number) {
        case ENOENT:
            // Creating makes the last component, so only a folder can be missing.
            return call == posix_call::open_existing ? file_not_found : path_not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return path_not_found;
        case EMFILE:
        case ENFILE:
            return too_many_open_files;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return access_denied;
        case EBADF:
            return invalid_handle;
        case ENOMEM:
            return not_enough_memory;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return disk_full;
        case EROFS:
            return write_protected;
        case ENXIO:
        case ENODEV:
            return drive_not_ready;
        case EIO:
            return call == posix_call::open_existing || call == posix_call::read ? read_fault
                                                                                 : write_fault;
        case EPIPE:
            return write_fault;
        default:
            return general_failure;
    }
}

namespace {

int open_retrying(const char* name, int flags) {
    int fd;
    do {
        fd = ::open(name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Tells a missing file (its folder exists) from a missing folder on the way.
bool folder_of_exists(const char* name) {
    const std::string_view path(name);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return true;  // the current folder
    const std::string folder(path.substr(0, slash == 0 ? 1 : slash));
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = no_handle;
    const int fd = open_retrying(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !folder_of_exists(name)) return path_not_found;
        return posix_failure_number(error, posix_call::open_existing);
    }
    // POSIX opens a folder for reading; as a text file it is refused.
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return access_denied;
    }
    handle = fd;
    return 0;
}

// Without O_TRUNC: an existing file is emptied by `empty_file`, once the
// handle is known not to be the observation file.
std::uint16_t open_or_create(const char* name, host_handle& handle) {
    handle = no_handle;
    const int fd = open_retrying(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return posix_failure_number(errno, posix_call::create);
    handle = fd;
    return 0;
}

// A regular file is locked for this run alone, then emptied; the lock goes
// with the handle. A file system without locks (some network and user-space
// file systems) is written without one, as before locks were taken. A block
// device is written in place: it has no length to cut.
std::uint16_t empty_file(host_handle handle) {
    struct stat info;
    if (::fstat(handle, &info) != 0) return posix_failure_number(errno, posix_call::create);
    if (!S_ISREG(info.st_mode)) return 0;
    int locked;
    do {
        locked = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) return access_denied;  // another run writes it
        if (error != ENOLCK && error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
            return posix_failure_number(error, posix_call::create);
        }
    }
    int cut;
    do {
        cut = ::ftruncate(handle, 0);
    } while (cut != 0 && errno == EINTR);
    if (cut != 0) return posix_failure_number(errno, posix_call::create);
    return 0;
}

// Character devices, pipes and sockets take each statement as it comes and
// may take fewer bytes than offered; regular files and block devices are
// disk files.
std::uint16_t query_device(host_handle handle, bool& device) {
    struct stat info;
    if (::fstat(handle, &info) != 0) {
        device = false;
        return posix_failure_number(errno, posix_call::create);
    }
    device = S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
    return 0;
}

// One read or write request, made again while a signal interrupts it; the
// bytes it moved in `count`.
template <typename request>
std::uint16_t transfer(request make_request, posix_call call, std::size_t& count) {
    ssize_t n;
    do {
        n = make_request();
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        count = 0;
        return posix_failure_number(errno, call);
    }
    count = static_cast<std::size_t>(n);
    return 0;
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    return transfer([&] { return ::read(handle, bytes, size); }, posix_call::read, count);
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    return transfer([&] { return ::write(handle, bytes, size); }, posix_call::write, count);
}

std::uint16_t close_handle(host_handle handle) {
    // Not repeated on EINTR: the handle is released even then.
    if (::close(handle) != 0 && errno != EINTR) {
        return posix_failure_number(errno, posix_call::close);
    }
    return 0;
}

// A file that cannot be told is taken for the same: refused, not risked.
bool same_file(host_handle one, host_handle other) {
    struct stat one_info;
    struct stat other_info;
    if (::fstat(one, &one_info) != 0 || ::fstat(other, &other_info) != 0) return true;
    return one_info.st_dev == other_info.st_dev && one_info.st_ino == other_info.st_ino;
}

host_handle open_console() {
    const int fd = open_retrying("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd < 0 ? no_handle : fd;
}

bool is_terminal(host_handle handle) { return ::isatty(handle) == 1; }

// ANSI: cursor home, then erase the whole screen.
void clear_screen(host_handle terminal) {
    static constexpr char codes[] = "\x1b[H\x1b[2J";
    while (::write(terminal, codes, sizeof codes - 1) < 0 && errno == EINTR) {
    }
}

// Writes out the whole blocks that the result file holds, then ends the run
// at once; pwrite and _exit are safe inside a signal handler. The write at
// its offset may repeat bytes a request of the program has just written,
// unchanged.
void on_user_break(int) {
    const host_handle handle = blocks_at_break.handle.load(std::memory_order_acquire);
    const unsigned char* const bytes = blocks_at_break.bytes.load(std::memory_order_acquire);
    const std::uint64_t held = blocks_at_break.held.load(std::memory_order_acquire);
    std::size_t size = held & 0xFFFFFF;
    auto offset = static_cast<off_t>(held >> 24);
    while (handle != no_handle && bytes != nullptr && size > 0) {
        const ssize_t n = ::pwrite(handle, bytes + (held & 0xFFFFFF) - size, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    ::_exit(255);
}

// A program started with a standard handle closed (as some schedulers start
// it) would give that number to the first file it opens: the observation
// file would become the standard input and the result file the standard
// output, which the failure report is written to. Each closed one is opened
// on the null device first, lowest first, so each opening takes the number
// that is free. Without a null device the run ends before any file is opened.
void hold_standard_handles() {
    for (int fd = 0; fd <= standard_error_handle; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open_retrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
            ::_exit(general_failure);
        }
    }
}

void take_over_process() {
    hold_standard_handles();

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);

    action.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &action, nullptr);
    ::sigaction(SIGPIPE, &action, nullptr);

    // A program started with Ctrl-C ignored (in the background) keeps it so.
    struct sigaction previous;
    if (::sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
        action.sa_handler = on_user_break;
        ::sigaction(SIGINT, &action, nullptr);
    }
}

void end_process(std::uint8_t status) { ::_exit(status); }

constexpr host_services posix_host{
    .open_existing = open_existing,
    .open_or_create = open_or_create,
    .empty_file = empty_file,
    .query_device = query_device,
    .read_bytes = read_bytes,
    .write_bytes = write_bytes,
    .close_handle = close_handle,
    .same_file = same_file,
    .open_console = open_console,
    .is_terminal = is_terminal,
    .clear_screen = clear_screen,
    .take_over_process = take_over_process,
    .end_process = end_process,
};

}  // namespace

const host_services& native_host() { return posix_host; }

}  // namespace varkon
