#include <cstdio>

#include "uci/protocol.h"

int main() { return brevola::uci::runUci(stdin, stdout); }
