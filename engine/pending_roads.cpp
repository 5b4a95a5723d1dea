// Interface functions whose roads are not part of this build yet. Each answers with its road's
// failure code after the same argument checks the road will make, so callers already link and
// see a clear refusal. A road's own source file replaces its functions here.
#include "engine_log.h"
#include "zevoran_facedet_interface.h"

extern "C" int ZEVORAN_Face_AliveDetect(FACE_ENGINE_HANDLE handle, Image*, int, Info*, int) {
    if (handle == nullptr) return FACE_ERROR_NULL;
    ZLOG("action road not available in this build");
    return FACE_ERROR_NULL;
}
