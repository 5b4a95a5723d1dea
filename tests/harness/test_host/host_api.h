// Marks what the test host library offers to the programs that link it.
#pragma once

#define ZEV_TEST_HOST_API __attribute__((visibility("default")))
