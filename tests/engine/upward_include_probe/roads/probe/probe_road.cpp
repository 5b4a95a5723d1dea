#include "roads/probe/probe_road.h"
