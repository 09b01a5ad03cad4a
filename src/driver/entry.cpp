#include "driver/entry.h"

#include "driver/scan.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/process.h"
#include "textio/text_file.h"

namespace varkon {

namespace {

// Places where the entry point checks a statement (segment of the entry).
constexpr location input_opened{0x0011, 0x0001};
constexpr location output_refused{0x0011, 0x0002};
constexpr location output_created{0x0011, 0x0003};
constexpr location input_closed{0x0011, 0x0004};
constexpr location output_closed{0x0011, 0x0005};
constexpr location help_line_written{0x0011, 0x0006};

}  // namespace

const std::string_view contact_address = VARKON_CONTACT_ADDRESS;

const std::array<std::string_view, 18> help_text = {
    "Program varkon ver. " VARKON_VERSION_TEXT,
    "Konvertor dat z formatu aavso do formatu lumida",
    "Pred odeslanim dat do Lumidy nezapomente doplnit",
    "tvar odhadu. Zacinaji na pozici 65 - je tam V",
    "Odhad je mozne zadat do *.sum souboru ve forme:",
    "a2V3b, 123-3V2-135, a2V-123, ci a 3 V 4 145",
    "vysledkem je vzdy odhad ve forme pro Lumidu",
    "",
    "Pouziti:",
    "",
    "varkon vstup vystup",
    "",
    "Na vstupu se predpoklada soubor formatu *.sum",
    "neboli soubor vytvoreny programem hvlog 4.2",
    "Vystup lze po doplneni tvaru odhadu odeslat do Lumidy.",
    "",
    "Pripadne problemy hlaste na adresu:",
    contact_address,
};

void main_program() {
    if (argument_count() == 2) {
        open_files(argument(1), argument(2));
        scan_observations();
        close_files();
    } else {
        show_help();
    }
    exit_program(0);
}

void open_files(std::string_view input_name, std::string_view output_name) {
    clear_screen();
    assign_file(input_file, input_name);
    open_for_reading(input_file);
    check_io(input_opened);
    // Creating the result file empties it: were it the observation file
    // itself (also through a link or another spelling of its path), the
    // observations would be gone before the first line is read. The result
    // is compared with the open observation file before it is emptied.
    assign_file(output_file, output_name);
    if (!create_for_writing(output_file, input_file))
        run_time_error(static_cast<std::uint8_t>(access_denied), output_refused);
    check_io(output_created);
}

void close_files() {
    close_file(input_file);
    check_io(input_closed);
    close_file(output_file);
    check_io(output_closed);
}

void show_help() {
    for (const std::string_view line : help_text) {
        write_text(console_file, line);
        write_line_end(console_file);
        check_io(help_line_written);
    }
}

}  // namespace varkon
