// The Windows host: files through the Win32 file API, the console through
// "CONOUT$", a user break through a console control handler, and Win32
// error codes turned into the program's failure numbers.
//
// Handles: the program's host_handle is an int, a Win32 HANDLE a pointer, so
// the host keeps its open HANDLEs in a small table and gives out the table's
// index. Indices 0, 1 and 2 stand for the standard input, output and error
// of the process (GetStdHandle), so the standard handles of host.h mean the
// same here as under POSIX; open files get the indices from 3 on. A full
// table refuses the opening with 4, as DOS does when its handles run out.
//
// Names: the command line reaches the program in the process's ANSI code
// page (as the C runtime builds argv), and the host decodes names in that
// code page and opens them with the wide API. A name whose full path is too
// long for the plain Win32 path syntax is opened through its "\\?\" form, so
// long names are used whole.
#include "host/host_windows.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <cwchar>
#include <string>

#include "host/host.h"

// The words of the command line are taken as they are: "*.sum" is a name,
// not a pattern for the C runtime to expand.
extern "C" {
int _dowildcard = 0;
}

namespace varkon {

namespace {

// Codes that the toolchain's headers may lack.
constexpr unsigned long virus_infected = 225;
constexpr unsigned long elevation_required = 740;
constexpr unsigned long disk_quota_exceeded = 1295;

struct error_entry {
    unsigned long error;
    std::uint16_t number;
};

// Win32 codes that do not keep their number. The critical failures 19 to 31
// (write-protected to general failure) are 150 to 162 by rule, below.
constexpr std::array<error_entry, 31> error_table{{
    {ERROR_INVALID_DRIVE, path_not_found},
    {ERROR_BAD_NETPATH, path_not_found},
    {ERROR_BAD_NET_NAME, path_not_found},
    {ERROR_INVALID_NAME, path_not_found},
    {ERROR_BAD_PATHNAME, path_not_found},
    {ERROR_FILENAME_EXCED_RANGE, path_not_found},
    {ERROR_DIRECTORY, path_not_found},
    {ERROR_CANT_RESOLVE_FILENAME, path_not_found},
    {ERROR_OUTOFMEMORY, not_enough_memory},
    {ERROR_NO_SYSTEM_RESOURCES, not_enough_memory},
    {ERROR_NOT_ENOUGH_QUOTA, not_enough_memory},
    {ERROR_SHARING_VIOLATION, access_denied},
    {ERROR_LOCK_VIOLATION, access_denied},
    {ERROR_NETWORK_ACCESS_DENIED, access_denied},
    {ERROR_CANNOT_MAKE, access_denied},
    {ERROR_PIPE_BUSY, access_denied},
    {ERROR_DELETE_PENDING, access_denied},
    {ERROR_USER_MAPPED_FILE, access_denied},
    {ERROR_PRIVILEGE_NOT_HELD, access_denied},
    {elevation_required, access_denied},
    {ERROR_CANT_ACCESS_FILE, access_denied},
    {virus_infected, access_denied},
    {ERROR_FILE_READ_ONLY, access_denied},
    {ERROR_HANDLE_DISK_FULL, disk_full},
    {ERROR_DISK_FULL, disk_full},
    {disk_quota_exceeded, disk_full},
    {ERROR_FILE_TOO_LARGE, disk_full},
    {ERROR_DEV_NOT_EXIST, drive_not_ready},
    {ERROR_NO_MEDIA_IN_DRIVE, drive_not_ready},
    {ERROR_DEVICE_NOT_CONNECTED, drive_not_ready},
    {ERROR_UNRECOGNIZED_VOLUME, drive_not_ready},
}};

// The last code of the DOS era (network write fault): codes up to it are DOS
// error numbers and are passed on unchanged.
constexpr unsigned long last_dos_error = 88;

}  // namespace

std::uint16_t windows_failure_number(unsigned long error, windows_call call) {
    // Creating makes the last component, so only a folder or drive on the
    // way can be missing.
    if (error == ERROR_FILE_NOT_FOUND && call == windows_call::create) return path_not_found;
    if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
        return static_cast<std::uint16_t>(write_protected + (error - ERROR_WRITE_PROTECT));
    }
    for (const error_entry& entry : error_table) {
        if (entry.error == error) return entry.number;
    }
    switch (error) {
        case ERROR_IO_DEVICE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            // A device or pipe that failed under the call; a closed pipe
            // fails a write as a write fault, as under POSIX.
            return call == windows_call::read || call == windows_call::open_existing ? read_fault
                                                                                     : write_fault;
        default:
            break;
    }
    if (error >= 1 && error <= last_dos_error) return static_cast<std::uint16_t>(error);
    return general_failure;
}

namespace {

// The table of open HANDLEs; null marks a free entry. The first three
// entries stay unused: their indices are the standard handles.
constexpr host_handle first_file_index = 3;
constexpr host_handle table_size = 64;
std::array<HANDLE, table_size> open_handles{};

HANDLE native(host_handle handle) {
    switch (handle) {
        case 0:
            return GetStdHandle(STD_INPUT_HANDLE);
        case standard_output_handle:
            return GetStdHandle(STD_OUTPUT_HANDLE);
        case standard_error_handle:
            return GetStdHandle(STD_ERROR_HANDLE);
        default:
            break;
    }
    if (handle < first_file_index || handle >= table_size) return INVALID_HANDLE_VALUE;
    const HANDLE h = open_handles[static_cast<std::size_t>(handle)];
    return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

// Puts an opened HANDLE into the table; when the table is full, closes it and
// returns no_handle.
host_handle keep(HANDLE h) {
    for (host_handle i = first_file_index; i < table_size; ++i) {
        if (open_handles[static_cast<std::size_t>(i)] == nullptr) {
            open_handles[static_cast<std::size_t>(i)] = h;
            return i;
        }
    }
    CloseHandle(h);
    return no_handle;
}

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The name decoded from the ANSI code page; empty when it cannot be decoded.
std::wstring wide_name(const char* name) {
    const int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), size) != size) return {};
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

// The name to hand to CreateFileW: as given while its full path fits the
// plain path syntax, else the full path in its "\\?\" form, which has no
// length limit. Device names ("NUL", "\\.\COM1") are kept as given.
std::wstring path_for_open(const std::wstring& name) {
    constexpr std::size_t plain_limit = MAX_PATH - 12;  // room for an 8.3 name
    if (starts_with(name, L"\\\\?\\") || starts_with(name, L"\\\\.\\")) return name;
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0 || needed < plain_limit) return name;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return name;
    full.resize(length);
    if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\")) return full;
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Opens `name` with CreateFileW; returned: the failure number, 0 on success.
std::uint16_t open_named(const char* name, DWORD access, DWORD share, DWORD disposition,
                         DWORD flags, windows_call call, HANDLE& opened) {
    opened = INVALID_HANDLE_VALUE;
    const std::wstring wide = wide_name(name);
    if (wide.empty()) return path_not_found;
    opened = CreateFileW(path_for_open(wide).c_str(), access, share, nullptr, disposition, flags,
                         nullptr);
    if (opened == INVALID_HANDLE_VALUE) return windows_failure_number(GetLastError(), call);
    return 0;
}

bool is_folder(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Another program may write the observation file while it is read (a log
// still open in the logging program), so reading shares both ways.
std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = no_handle;
    HANDLE h;
    const std::uint16_t failure =
        open_named(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL, windows_call::open_existing, h);
    if (failure != 0) return failure;
    // Windows refuses a folder without backup semantics already; a host that
    // opens one anyway has it refused here.
    if (is_folder(h)) {
        CloseHandle(h);
        return access_denied;
    }
    handle = keep(h);
    return handle == no_handle ? too_many_open_files : 0;
}

// Attributes that make CREATE_ALWAYS refuse an existing file: a read-only
// file, and a hidden or system file asked to become a normal one.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// OPEN_ALWAYS keeps an existing file's bytes: `empty_file` empties it once
// the handle is known not to be the observation file. The share mode lets
// others read the result but no second writer open it, so a second run on
// the same result is refused here with 5 (a sharing violation) and the first
// run's result stays whole. An existing file whose attributes would make
// CREATE_ALWAYS refuse it is refused with 5 and left as it is, whoever runs
// the program: Windows refuses a read-only file by itself, and the handle's
// attributes are tested for hosts that would let a privileged user through
// (Wine run by root).
std::uint16_t open_or_create(const char* name, host_handle& handle) {
    handle = no_handle;
    HANDLE h;
    const std::uint16_t failure =
        open_named(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, OPEN_ALWAYS,
                   FILE_ATTRIBUTE_NORMAL, windows_call::create, h);
    if (failure != 0) return failure;
    FILE_BASIC_INFO info;
    if (GetFileType(h) == FILE_TYPE_DISK &&
        GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) != 0 &&
        (info.FileAttributes & kept_attributes) != 0) {
        CloseHandle(h);
        return access_denied;
    }
    handle = keep(h);
    return handle == no_handle ? too_many_open_files : 0;
}

// The handle is still at the start of the file: nothing was written yet.
std::uint16_t empty_file(host_handle handle) {
    const HANDLE h = native(handle);
    if (h == INVALID_HANDLE_VALUE) return invalid_handle;
    LARGE_INTEGER start{};
    if (SetFilePointerEx(h, start, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(h) == 0) {
        return windows_failure_number(GetLastError(), windows_call::write);
    }
    return 0;
}

// Character devices (NUL, CON, COM1, LPT1) and pipes take each statement as
// it comes and may take fewer bytes than offered; disk files are files.
std::uint16_t query_device(host_handle handle, bool& device) {
    device = false;
    const HANDLE h = native(handle);
    if (h == INVALID_HANDLE_VALUE) return invalid_handle;
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return windows_failure_number(GetLastError(), windows_call::create);
    }
    device = type != FILE_TYPE_DISK;
    return 0;
}

// Requests beyond a DWORD are cut to one: the caller asks again for the rest.
DWORD request_size(std::size_t size) {
    constexpr std::size_t largest = 0x7fffffff;
    return static_cast<DWORD>(size < largest ? size : largest);
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    count = 0;
    const HANDLE h = native(handle);
    if (h == INVALID_HANDLE_VALUE) return invalid_handle;
    DWORD n = 0;
    if (ReadFile(h, bytes, request_size(size), &n, nullptr) == 0) {
        const DWORD error = GetLastError();
        // A pipe whose writer has gone is at its end, not broken.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        return windows_failure_number(error, windows_call::read);
    }
    count = n;
    return 0;
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    count = 0;
    const HANDLE h = native(handle);
    if (h == INVALID_HANDLE_VALUE) return invalid_handle;
    DWORD n = 0;
    if (WriteFile(h, bytes, request_size(size), &n, nullptr) == 0) {
        return windows_failure_number(GetLastError(), windows_call::write);
    }
    count = n;
    return 0;
}

std::uint16_t close_handle(host_handle handle) {
    const HANDLE h = native(handle);
    if (h == INVALID_HANDLE_VALUE) return invalid_handle;
    if (handle >= first_file_index) open_handles[static_cast<std::size_t>(handle)] = nullptr;
    if (CloseHandle(h) == 0) return windows_failure_number(GetLastError(), windows_call::close);
    return 0;
}

// True when two volume serial numbers may be one volume's. Wine gives 0 for
// a volume it could not tell, as when another program has just changed the
// name the file was opened under; 0 then matches any volume, so the file
// numbers decide.
bool may_be_one_volume(ULONGLONG one, ULONGLONG other) {
    return one == other || one == 0 || other == 0;
}

// One disk file is the same as another when both lie on the same volume
// under the same file number: also when opened through a hard or symbolic
// link or under another spelling of the path. The numbers are read through
// the handles (FileIdInfo, or on a Windows without it the older
// GetFileInformationByHandle). Devices and pipes have no bytes to be emptied.
// A disk file whose numbers cannot be read is taken for the same file:
// refused rather than risked.
bool same_file(host_handle one, host_handle other) {
    const HANDLE a = native(one);
    const HANDLE b = native(other);
    if (a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return false;
    // Zeroed first: Wine fills only the low half of the 128-bit number.
    FILE_ID_INFO a_id{};
    FILE_ID_INFO b_id{};
    if (GetFileInformationByHandleEx(a, FileIdInfo, &a_id, sizeof a_id) != 0 &&
        GetFileInformationByHandleEx(b, FileIdInfo, &b_id, sizeof b_id) != 0) {
        return may_be_one_volume(a_id.VolumeSerialNumber, b_id.VolumeSerialNumber) &&
               std::memcmp(&a_id.FileId, &b_id.FileId, sizeof a_id.FileId) == 0;
    }
    BY_HANDLE_FILE_INFORMATION a_info;
    BY_HANDLE_FILE_INFORMATION b_info;
    if (GetFileInformationByHandle(a, &a_info) != 0 &&
        GetFileInformationByHandle(b, &b_info) != 0) {
        return may_be_one_volume(a_info.dwVolumeSerialNumber, b_info.dwVolumeSerialNumber) &&
               a_info.nFileIndexHigh == b_info.nFileIndexHigh &&
               a_info.nFileIndexLow == b_info.nFileIndexLow;
    }
    return true;
}

// "CONOUT$" is the screen of the console the program runs in, whatever its
// standard output is redirected to. Without a console (started detached, or
// by a program that gave it none) there is no screen, and the console text
// goes to the standard error stream instead.
host_handle open_console() {
    const HANDLE h =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return no_handle;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode) == 0) {
        CloseHandle(h);
        return no_handle;
    }
    return keep(h);
}

// A console's screen is cleared through the console API (clear_screen).
bool is_terminal(host_handle handle) {
    DWORD mode = 0;
    return GetConsoleMode(native(handle), &mode) != 0;
}

// Blanks the whole screen buffer in the current text attribute and puts the
// cursor in the top-left corner.
void clear_screen(host_handle terminal) {
    const HANDLE h = native(terminal);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(h, &info) == 0) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD origin{0, 0};
    DWORD written = 0;
    FillConsoleOutputCharacterW(h, L' ', cells, origin, &written);
    FillConsoleOutputAttribute(h, info.wAttributes, cells, origin, &written);
    SetConsoleCursorPosition(h, origin);
}

// The program's own thread, held still while a user break writes out.
HANDLE program_thread = nullptr;

// Ctrl-C and Ctrl-Break end the run at once with status 255 and no report,
// after the whole blocks that the result file holds are written out. The
// handler runs on a thread of its own, which is where Windows itself would
// end the process: the program's thread is suspended first, so that what
// it holds stays as it is, and the write at its offset may repeat bytes a
// request of the program has just written, unchanged.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (program_thread != nullptr) SuspendThread(program_thread);
    const HANDLE h = native(blocks_at_break.handle.load(std::memory_order_acquire));
    const unsigned char* bytes = blocks_at_break.bytes.load(std::memory_order_acquire);
    const std::uint64_t held = blocks_at_break.held.load(std::memory_order_acquire);
    std::uint64_t offset = held >> 24;
    DWORD size = static_cast<DWORD>(held & 0xFFFFFF);
    while (h != INVALID_HANDLE_VALUE && bytes != nullptr && size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        if (WriteFile(h, bytes, size, &n, &at) == 0 || n == 0) break;
        bytes += n;
        offset += n;
        size -= n;
    }
    ExitProcess(255);
}

// A drive that is not ready or a missing disk fails the call at once instead
// of asking the user in a dialog box. Windows has no signal for a closed pipe
// or a size limit: such writes fail as writes already. The standard handles
// are the process's own (GetStdHandle), apart from the table of files, so a
// closed one is never taken by a file.
void take_over_process() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &program_thread,
                    0, FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void end_process(std::uint8_t status) { ExitProcess(status); }

constexpr host_services windows_host{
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

const host_services& native_host() { return windows_host; }

}  // namespace varkon
