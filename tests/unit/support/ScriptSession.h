// Installs the script front with a list of answer lines and a transcript in a scratch
// directory, for tests that drive dialogs as the end-to-end runs do.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/script/ScriptFront.h"
#include "support/UpdateTestKit.h"

namespace vantor::testkit {

class TScriptSession {
 public:
  explicit TScriptSession(const std::vector<std::string>& answers = {});
  ~TScriptSession();
  TScriptSession(const TScriptSession&) = delete;
  TScriptSession& operator=(const TScriptSession&) = delete;
  // The transcript's lines so far.
  std::vector<std::string> Lines() const;
  // The lines whose event is ev ("dialog", "info", "confirm", "props" ...).
  std::vector<std::string> Events(const std::string& ev) const;
  ui::TScriptFront& Front() { return *front_; }

 private:
  TScratchDir dir_;
  ui::TScriptFront* front_ = nullptr;
};

}  // namespace vantor::testkit
