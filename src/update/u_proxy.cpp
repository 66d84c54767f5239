/*
 * Reads the proxy parameter file through sys::TIniFile into the proxy fields of the shared Konfig;
 * ReadProxySettings only supplies the program's directory to ReadProxySettingsFrom.
 */
#include "update/u_proxy.h"

#include "platform/sys/IniFile.h"
#include "update/u_globalonline.h"

namespace vantor {

void ReadProxySettings() {
  ReadProxySettingsFrom(ProgramFileDirectory());
}

void ReadProxySettingsFrom(const std::string& directory) {
  const std::string path = directory + "proxypar.txt";
  // Without the file the function returns before touching Konfig, so values set earlier stay as
  // they were.
  if (!FileExists(path)) return;
  const sys::TIniFile ini = sys::TIniFile::Load(path);
  Konfig.ProxyIP = ini.ReadString("PROXY", "ip", "");
  Konfig.ProxyPort = ini.ReadInteger("PROXY", "port", 0);
  Konfig.ProxyUser = ini.ReadString("PROXY", "user", "");
  Konfig.ProxyPassword = ini.ReadString("PROXY", "pw", "");
  Konfig.ProxyAuth = ini.ReadBool("PROXY", "aut", false);
}

}  // namespace vantor
