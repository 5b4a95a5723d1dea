// A core header that reaches up into a road: the arrows check must refuse it.
#pragma once

#include "roads/probe/probe_road.h"
