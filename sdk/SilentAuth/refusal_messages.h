// The texts of the verification server's refusal codes, as the app shows them.
#pragma once

#include <cstdint>
#include <string>

namespace zev::sdk {

// The message of refusal `code`; a code the table does not name reads as a suspected spoof.
std::string refusal_message(int32_t code);

}  // namespace zev::sdk
