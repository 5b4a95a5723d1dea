// Module-level run state shared by every handle of the process (the engine's callers serialise all
// engine calls, so none of this is locked).
#pragma once

#include <memory>

#include "LivDetProcess.h"
#include "image_elem.h"

extern int aAlg[3];             // action ids of the sequence in asking order
extern int nCurAlgIndex;        // index into aAlg of the current action, -1 when none runs
extern bool g_isCheckingEnv;    // waiting for a fitting face before the first action
extern std::unique_ptr<CLivDetective> pLivDet;  // detector of the current action
extern int g_pic_alive;         // 1 once a detector saw a face, 2 after a collected replacement; logged only

extern float g_idcard_frame[4];
extern double g_idcard_time1;
extern double g_idcard_time2;
extern ImageQueue g_idcard_queue;
