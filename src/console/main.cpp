#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "core/system.h"
#include "core/version.h"

// "brevola --version" prints the version line; anything else starts the
// console.
int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(brevola::VersionLine);
        return 0;
    }
    brevola::showUtf8OnConsole();
    return brevola::runConsole();
}
