// A road header that includes a core header by its bare name: refused too.
#pragma once

#include "core/probe.h"
#include "probe.h"
