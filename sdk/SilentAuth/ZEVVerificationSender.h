// Where the detection worker hands the kept face at the end of a loop: the server verification
// client implements this and is installed with ZEVSilentAuthTool::setVerificationSender (inside
// the library only).
#pragma once

#include "Tools/ZEVTypes.h"
#include "zev_export.h"

class ZEV_EXPORT ZEVVerificationSender {
public:
    virtual ~ZEVVerificationSender();
    // Called on the worker's high-priority queue with the kept JPEG (400 pixels wide). It checks
    // the credentials, sends the request and raises the attempt's final event through ZEVManager.
    virtual void send(const ZEVData& jpeg) = 0;
};
