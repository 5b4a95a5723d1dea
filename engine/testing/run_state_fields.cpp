/*
 * Gives tests reference bundles over the process's action run and card run, so they read and set
 * those fields in place; RunStateAccess gathers the references for the free functions.
 */
#include "testing/run_state_fields.h"

namespace zev {
namespace testing {

struct RunStateAccess {
    static ActionRunFields action(ActionRun& r) {
        return {r.aAlg, r.nCurAlgIndex, r.g_isCheckingEnv, r.pLivDet, r.g_pic_alive};
    }
    static CardRunFields card(CardRun& r) {
        return {r.g_idcard_frame, r.g_idcard_time1, r.g_idcard_time2, r.g_idcard_queue};
    }
};

ActionRunFields action_run_fields() { return RunStateAccess::action(action_run()); }
CardRunFields card_run_fields() { return RunStateAccess::card(card_run()); }

}  // namespace testing
}  // namespace zev
