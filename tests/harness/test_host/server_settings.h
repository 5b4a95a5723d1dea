// The verification server the loaded kit posts to, taken from the environment the way the demo and
// the test host program are run: ZEVORAN_SERVER_ADDRESS (an https origin) and ZEVORAN_CA_FILE (the
// authorities to trust, PEM).
#pragma once

#include <string>

#include "host_api.h"

namespace zev::testhost {

// Hands both settings to the kit loaded by TestHost. With `required` false an unset address is
// fine (nothing is set); otherwise, and for a value the kit refuses, false with the reason.
ZEV_TEST_HOST_API bool configure_server_from_environment(bool required, std::string& error);

}  // namespace zev::testhost
