// The proxy parameter file proxypar.txt beside the program: section [PROXY] with the keys
// ip, port, user, pw and aut.
#pragma once

#include <string>

namespace vantor {

// Reads proxypar.txt from the program's own directory into the proxy fields of Konfig.  A
// missing file, section or key leaves the field's default (empty, 0, off).
void ReadProxySettings();
// The same from a given directory (ending with the separator).
void ReadProxySettingsFrom(const std::string& directory);

}  // namespace vantor
