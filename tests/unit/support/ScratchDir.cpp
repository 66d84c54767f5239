/*
 * Creates a uniquely named scratch directory under the system temporary directory and removes it
 * with all its contents on destruction; Make and MakeDir build paths below it and create parent
 * directories as needed. The stored path always ends in "/", so relative names are appended
 * directly.
 */
#include "support/ScratchDir.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace vantor::testkit {

namespace fs = std::filesystem;

TScratchDir::TScratchDir() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary directory: " + ec.message());
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Up to 100 random names are tried: create_directory returns false without an error when the
  // name already exists, so a collision moves on to the next attempt, while any real error throws
  // at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("vantor-test-" + std::to_string(random() % 1000000000000));
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate.generic_string() + "/";
      return;
    }
    if (ec) throw std::runtime_error("cannot create " + candidate.string() + ": " + ec.message());
  }
  throw std::runtime_error("no free scratch directory name below " + base.string());
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // Make everything writable again so that a test's read-only file or folder cannot keep it
  // alive.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped so that a link's target outside the tree keeps its permissions; errors
    // are ignored here and remove_all does the deletion.
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path, ec);
}

TScratchDir::~TScratchDir() {
  RemoveTree(path_);
}

std::string TScratchDir::Make(const std::string& relative) const {
  const fs::path full = fs::path(path_) / relative;
  fs::create_directories(full.parent_path());
  return full.generic_string();
}

std::string TScratchDir::MakeDir(const std::string& relative) const {
  fs::create_directories(path_ + relative);
  std::string dir = path_ + relative;
  // For "a/b" the result is Path() + "a/b/", and a relative name that already ends in "/" gets no
  // second one.
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace vantor::testkit
