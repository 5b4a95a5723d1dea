// Interface functions whose roads are not part of this build yet. Each answers with its road's
// failure code after the same argument checks the road will make, so callers already link and
// see a clear refusal. A road's own source file replaces its functions here.
#include <cstring>

#include "engine_log.h"
#include "zevoran_facedet_interface.h"

extern "C" int ZEVORAN_Face_AliveDetect(FACE_ENGINE_HANDLE handle, Image*, int, Info*, int) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    ZLOG("action road not available in this build");
    return FACE_ERROR_NULL;
}

extern "C" int ZEVORAN_IDcard_SetFrame(float, float, float, float) { return IDCARD_ERROR_NULL; }

extern "C" int ZEVORAN_IDcard_Detect(Image*, int, IDcard* card, int) {
    if (card != nullptr) std::memset(card, 0, sizeof(IDcard));
    return IDCARD_ERROR_NULL;
}

extern "C" int ZEVORAN_IDcard_GetImage(Image*, int) { return IDCARD_ERROR_NULL; }

extern "C" int ZEVORAN_IDcard_ReleaseImage(Image*) { return IDCARD_ERROR_NULL; }
