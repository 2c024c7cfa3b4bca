// The fireworks program.
#include "show/show.h"

int main() { RunShow(); }
