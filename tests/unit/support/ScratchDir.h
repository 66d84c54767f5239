// The tests' scratch directories: each a fresh directory below the system's temporary
// directory ($TMPDIR, or /tmp; on Windows the user's temporary folder), removed with
// everything in it, read-only files and folders too, when the object goes.
#pragma once

#include <string>

namespace vantor::testkit {

// Removes path with everything in it, read-only files and folders too (Windows refuses to
// delete a read-only file).
void RemoveTree(const std::string& path);

class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  // The directory with a trailing "/".
  const std::string& Path() const { return path_; }
  // The directory without it, as a folder setting or a program names it.
  std::string Dir() const { return path_.substr(0, path_.size() - 1); }
  // Path() + relative, nothing created.
  std::string operator/(const std::string& relative) const { return path_ + relative; }
  // Path() + relative, after creating the parent directories of it.
  std::string Make(const std::string& relative) const;
  // Creates Path() + relative as a directory (with its parents); returns it with a "/".
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace vantor::testkit
