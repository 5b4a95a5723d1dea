// A tool that reaches into the engine: the include check must refuse it.
#include "net_slot.h"
#include "zevoran_facedet_interface.h"

int main() { return 0; }
