/*
 * Defines the shared run state, starting with no action running and the environment check pending.
 */
#include "run_state.h"

int aAlg[3] = {0, 1, 3};
int nCurAlgIndex = -1;
bool g_isCheckingEnv = true;
std::unique_ptr<CLivDetective> pLivDet;
int g_pic_alive = 0;

float g_idcard_frame[4] = {0, 0, 0, 0};
double g_idcard_time1 = 0;
double g_idcard_time2 = 0;
ImageQueue g_idcard_queue;
