// Test-only access to the process's runs (core/run_state.h), in the testing library: tests set and
// read the runs' fields directly, by the names they have always had.
#pragma once

#include "core/run_state.h"

namespace zev {
namespace testing {

struct ActionRunFields {
    int (&aAlg)[3];
    int& nCurAlgIndex;
    bool& g_isCheckingEnv;
    DetectorPtr& pLivDet;
    int& g_pic_alive;
};
struct CardRunFields {
    float (&g_idcard_frame)[4];
    double& g_idcard_time1;
    double& g_idcard_time2;
    ImageQueue& g_idcard_queue;
};
ActionRunFields action_run_fields();
CardRunFields card_run_fields();

}  // namespace testing
}  // namespace zev
