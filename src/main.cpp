// varkon: converts an observation summary into a result file, or shows help.
#include "driver/entry.h"
#include "textio/process.h"

int main(int argc, char** argv) {
    varkon::start_up(argc, argv);
    varkon::main_program();
}
