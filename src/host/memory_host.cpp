/*
 * Implements the host services on one `memory_files`, which every service reaches through a single
 * program-wide pointer, so `memory_host` must be called before the services are used. Opening a
 * name gives a handle and an entry in `open`; the later requests look that entry up and go by its
 * name, to the observation input, the result or the map of other files. Counts and refusals are
 * kept in the same structure, so a caller can set them before a run and look at them after it.
 */
#include "host/memory_host.h"

#include <algorithm>
#include <cstring>

namespace varkon {

namespace {

memory_files* bound = nullptr;

memory_files& files() { return *bound; }

bool is_observation(const std::string& name) { return name == memory_observation_name; }
bool is_result(const std::string& name) { return name == memory_result_name; }

std::uint16_t open_existing(const char* name, host_handle& handle) {
    handle = no_handle;
    memory_files& m = files();
    // The refusal comes before the name is looked at: with `open_refusal` 5, a missing file also
    // gives 5.
    if (m.open_refusal != 0) return m.open_refusal;
    if (!is_observation(name) && m.files.count(name) == 0) return file_not_found;
    // Numbers only go up, so a closed handle's number is not given again and a late use of it is
    // not found.
    handle = m.next_handle++;
    m.open[handle] = memory_open{name, 0};
    return 0;
}

// Creates a missing file; an existing one keeps its bytes until `empty_file`.
std::uint16_t open_or_create(const char* name, host_handle& handle) {
    handle = no_handle;
    memory_files& m = files();
    if (m.create_refusal != 0) return m.create_refusal;
    if (is_observation(name)) return access_denied;  // given to be read only
    // `operator[]` adds an empty file only when the name is missing. The later `files.at(...)`
    // calls count on this entry, so other files must not be removed while a handle to them is
    // open.
    if (!is_result(name)) m.files[name];
    handle = m.next_handle++;
    m.open[handle] = memory_open{name, 0};
    return 0;
}

// Null for a handle that is not open. The pointer stays good while other handles are opened or
// closed, since map entries do not move.
memory_open* find(host_handle handle) {
    const auto entry = files().open.find(handle);
    return entry == files().open.end() ? nullptr : &entry->second;
}

// The request is counted even when it is refused. The offsets of open handles stay as they are; a
// read then finds its offset past the end and gives 0 bytes.
std::uint16_t empty_file(host_handle handle) {
    memory_files& m = files();
    ++m.empties;
    if (m.empty_refusal != 0) return m.empty_refusal;
    const memory_open* const h = find(handle);
    if (h == nullptr) return invalid_handle;
    if (is_result(h->name)) {
        m.result.clear();
        // `refusal_at` is measured against this count, so it starts again too. Bytes already
        // passed to `output.take` are not called back.
        m.result_size = 0;
    } else if (!is_observation(h->name)) {
        m.files.at(h->name).bytes.clear();
    }
    return 0;
}

std::uint16_t query_device(host_handle handle, bool& device) {
    device = false;
    const memory_open* const h = find(handle);
    if (h == nullptr) return invalid_handle;
    const auto f = files().files.find(h->name);
    device = f != files().files.end() && f->second.device;
    return 0;
}

std::uint16_t read_bytes(host_handle handle, unsigned char* bytes, std::size_t size,
                         std::size_t& count) {
    count = 0;
    memory_files& m = files();
    // Records the size asked for, before any refusal or limit, so refused requests are in the list
    // too.
    if (m.record_requests) m.read_requests.push_back(size);
    if (m.read_refusal != 0) return m.read_refusal;
    memory_open* const h = find(handle);
    if (h == nullptr) return invalid_handle;
    const std::size_t room = std::min(size, m.read_takes);
    if (is_observation(h->name) && m.input.read != nullptr) {
        // The source keeps its own position; `offset` only adds up what it gave. Its count is cut
        // to `room`, the most it was asked for, and is passed on even with a failure.
        const std::uint16_t failure = m.input.read(m.input.context, bytes, room, count);
        count = std::min(count, room);
        h->offset += count;
        return failure;
    }
    std::string_view content;
    if (is_observation(h->name)) {
        content = m.whole_input;
    } else if (is_result(h->name)) {
        content = m.result;
    } else {
        content = m.files.at(h->name).bytes;
    }
    // At or past the end, `count` stays 0 with no failure, which is how the end of the file shows.
    // With 10 bytes held, offset 8 and room 4, a read gives 2 bytes and the next gives 0.
    if (h->offset < content.size()) {
        count = std::min<std::size_t>(room, content.size() - static_cast<std::size_t>(h->offset));
        std::memcpy(bytes, content.data() + h->offset, count);
        h->offset += count;
    }
    return 0;
}

std::uint16_t write_bytes(host_handle handle, const unsigned char* bytes, std::size_t size,
                          std::size_t& count) {
    memory_files& m = files();
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    count = size;
    const memory_open* const h = find(handle);
    // The standard streams and the console have no entry in `open`, so they are told apart here.
    // They take all the bytes, and their requests are neither recorded nor limited.
    if (h == nullptr) {
        if (handle == standard_output_handle) {
            m.standard_output += text;
        } else if (handle == standard_error_handle) {
            m.standard_error += text;
        } else if (handle == memory_console_handle) {
            m.console += text;
        } else {
            count = 0;
            return invalid_handle;
        }
        return 0;
    }
    if (m.record_requests) m.write_requests.push_back(size);
    count = 0;
    if (is_observation(h->name)) return access_denied;
    memory_file* const f = is_result(h->name) ? nullptr : &m.files.at(h->name);
    const bool device = f != nullptr && f->device;
    // The result's size comes from its counter, because `result` stays empty when `output.take`
    // gets the bytes.
    const std::uint64_t held = f != nullptr ? f->bytes.size() : m.result_size;
    // With a limit set, `write_refusal` waits until the file holds that much; without one, or on a
    // device, it refuses every write. For a limit of 100 and 90 bytes held, a write of 20 takes 10
    // and succeeds, and the next is refused.
    if (m.refusal_at != std::numeric_limits<std::size_t>::max() && !device) {
        if (held >= m.refusal_at) return m.write_refusal;
        size = std::min<std::size_t>(size, static_cast<std::size_t>(m.refusal_at - held));
    } else if (m.write_refusal != 0) {
        return m.write_refusal;
    }
    if (device) {
        count = std::min(size, m.device_takes);
    } else {
        // All files that are not devices share this room. With 10 left, two writes of 8 take 8 and
        // 2; a full disk shows as a short count, not as a failure. The largest value means no
        // limit and so is not counted down.
        count = std::min(size, m.disk_room);
        if (m.disk_room != std::numeric_limits<std::size_t>::max()) m.disk_room -= count;
    }
    if (f != nullptr) {
        f->bytes.append(text.substr(0, count));
    } else {
        if (m.output.take != nullptr) {
            m.output.take(m.output.context, bytes, count);
        } else {
            m.result.append(text.substr(0, count));
        }
        m.result_size += count;
    }
    return 0;
}

// The handle is gone even when a refusal is returned, and closing one that is not open changes
// only the count.
std::uint16_t close_handle(host_handle handle) {
    memory_files& m = files();
    ++m.closes;
    m.open.erase(handle);
    return m.close_refusal;
}

// Two handles are one file when they name the same file.
bool same_file(host_handle one, host_handle other) {
    // A handle that is not open matches nothing, not even itself.
    const memory_open* const first = find(one);
    const memory_open* const second = find(other);
    return first != nullptr && second != nullptr && first->name == second->name;
}

host_handle open_console() { return memory_console_handle; }

bool is_terminal(host_handle handle) {
    return handle == memory_console_handle && files().console_terminal;
}

void clear_screen(host_handle terminal) {
    if (terminal == memory_console_handle) files().console += "<cleared>";
}

void take_over_process() {}

// The throw unwinds the stack up to the caller's catch, so it must not cross a `noexcept`
// function.
[[noreturn]] void end_process(std::uint8_t status) { throw memory_process_end{status}; }

// The designators must stay in the order in which `host_services` declares its members.
const host_services memory_services{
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

// Each call rebinds the one shared table, so services obtained earlier also act on the new
// `files`.
const host_services& memory_host(memory_files& files) {
    bound = &files;
    return memory_services;
}

// Keeps a pointer to `pieces`, which must outlive the input and is used up by reading.
memory_input pieces_input(memory_pieces& pieces) {
    return memory_input{
        [](void* context, unsigned char* bytes, std::size_t size, std::size_t& count) {
            memory_pieces& from = *static_cast<memory_pieces*>(context);
            // With 250 bytes left, a piece of 100 and requests of 512, the reads give 100, 100, 50
            // and then 0.
            count = std::min({size, from.piece, from.rest.size()});
            std::copy_n(from.rest.data(), count, bytes);
            from.rest.remove_prefix(count);
            return std::uint16_t{0};
        },
        &pieces};
}

}  // namespace varkon
