#include "core/system.h"
#include "console/console.h"

int main() {
    brevola::showUtf8OnConsole();
    return brevola::runConsole();
}
