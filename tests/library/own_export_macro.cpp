// An app with its own ZEV_EXPORT includes the public header without a redefinition warning (this
// file is built with -Werror).
#define ZEV_EXPORT

#include "zevoran_facedet_interface.h"

const char* (*const zev_version_entry)(void) = &ZEVORAN_Face_GetVersionNumber;
