// Callback types shared by the archive classes and the decoders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantor {

// Progress of the member being decoded, 0-100.  Setting abort asks the decoder to stop.
using TVzProgressCallback = std::function<void(int percent, bool& abort)>;

// Asks for a new password.  Returns false when the user aborts; an empty answer means
// no password.
using TVzPasswordRequest = std::function<bool(std::string& newPassword)>;
// A question with OK and Cancel (the disk and segment requests of spanned sets): true for OK.
using TVzAskOkCancel = std::function<bool(const std::string& text, const std::string& caption)>;

}  // namespace vantor
