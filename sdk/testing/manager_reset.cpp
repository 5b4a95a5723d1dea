// Resetting the liveness manager between tests and demo runs: in the testing library only.
#include "ZEVManager.h"

#include "Platform/app_accelerometer.h"
#include "Platform/dispatch.h"
#include "Tools/Network/ZEVNetworkTool.h"

void ZEVManager::resetForTesting() {
    destroyRun();
    zev::platform::Dispatch::highPriority().waitIdle();
    // A verification still on its way would raise its event in a later test.
    ZEVNetworkTool::cancelAll();
    ZEVNetworkTool::shareTool().waitIdle();
    zev::platform::Dispatch::main().waitIdle();
    setIsPortrait(false);
    zev::platform::AppAccelerometer::forgetReadings();
    setAppKey(std::nullopt);
    setAppSecret(std::nullopt);
    setRequestId(std::nullopt);
    setStartDetectTime(0.0);
    setUselessCount(0);
}
