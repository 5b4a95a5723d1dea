/*
 * Settings of the verification SDK that an app makes outside the host's properties: where the
 * verification server is, and which certificate authorities to trust for it.
 */
#ifndef ZEVORAN_SDK_SETTINGS_H
#define ZEVORAN_SDK_SETTINGS_H

#include "zevoran_facedet_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The verification server's base address: an https origin, "https://host" or "https://host:port"
 * (no path). 0 when set; -1 when refused (the address stays as it was). NULL or "" clears it. There
 * is no built-in address: without one every verification ends with event 3001. */
ZEV_EXPORT int ZEVORAN_SDK_SetServerAddress(const char* origin);

/* A PEM file of the certificate authorities to trust for the verification server (they replace the
 * system's store); NULL or "" returns to the system's store. Certificate and host-name checks are
 * always made. 0 when set; -1 when the file cannot be read (the setting stays as it was). */
ZEV_EXPORT int ZEVORAN_SDK_SetCAFile(const char* pem_path);

#ifdef __cplusplus
}
#endif

#endif /* ZEVORAN_SDK_SETTINGS_H */
