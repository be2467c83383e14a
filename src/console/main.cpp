#include "console/console.h"
#include "core/system.h"

int main() {
    brevola::showUtf8OnConsole();
    return brevola::runConsole();
}
