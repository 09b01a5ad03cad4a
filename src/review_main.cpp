// varkon-review: tells the observer what to check in a night's result.
#include <csignal>
#include <cstdio>

#include "review/command.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A reader that goes away (`varkon-review night.sum | head -1`) makes the
    // next write fail, which the command reports with status 2, instead of
    // ending the program unseen.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return varkon::review_command(argc, argv, stdout, stderr);
}
