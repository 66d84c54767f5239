/*
 * Writes the given answers one per line as a script in a private scratch directory and installs a
 * script front that reads it and writes a JSONL transcript beside it; the front is removed on
 * destruction, and Lines and Events reread the transcript on every call.
 */
#include "support/ScriptSession.h"

#include <fstream>
#include <memory>

namespace vantor::testkit {

TScriptSession::TScriptSession(const std::vector<std::string>& answers) {
  std::string script;
  for (const auto& a : answers) script += a + "\n";
  const std::string scriptPath = dir_.Make("script.txt");
  WriteFile(scriptPath, script);
  auto front = std::make_unique<ui::TScriptFront>(scriptPath, dir_.Path() + "log.jsonl");
  // Ownership passes to SetFront, so this raw pointer is valid only while the session's front
  // stays installed.
  front_ = front.get();
  ui::SetFront(std::move(front));
}

TScriptSession::~TScriptSession() {
  ui::SetFront(nullptr);
}

std::vector<std::string> TScriptSession::Lines() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_.Path() + "log.jsonl");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> TScriptSession::Events(const std::string& ev) const {
  std::vector<std::string> out;
  // Matching is by prefix, so an event is found only when "ev" is written as the first key with no
  // spaces, e.g. {"ev":"info",...}.
  const std::string head = "{\"ev\":\"" + ev + "\"";
  for (const auto& line : Lines())
    if (line.compare(0, head.size(), head) == 0) out.push_back(line);
  return out;
}

}  // namespace vantor::testkit
