/*
 * Defines the interface's virtual destructor out of line.
 */
#include "SilentAuth/ZEVVerificationSender.h"

ZEVVerificationSender::~ZEVVerificationSender() = default;
