/*
 * Keeps an optional client factory in a function-local static. CreateClient uses it when set and
 * otherwise makes the libcurl Client; an empty factory restores that default.
 */
#include "platform/http/Client.h"

namespace vantor::http {

namespace {

TClientFactory& Factory() {
  static TClientFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<IClient> CreateClient() {
  if (Factory()) return Factory()();
  return std::make_unique<Client>();
}

void SetClientFactory(TClientFactory factory) {
  Factory() = std::move(factory);
}

std::string ProxyAddress(const ProxyParams& proxy) {
  if (proxy.ProxyServer.empty()) return {};
  if (proxy.ProxyPort < 1 || proxy.ProxyPort > 65535)
    throw Error("Proxy " + proxy.ProxyServer + ": invalid port number " +
                std::to_string(proxy.ProxyPort));
  // A server with a colon and no bracket is taken as bare IPv6: "::1" with port 3128 gives
  // "[::1]:3128".
  const bool bareV6 =
      proxy.ProxyServer.find(':') != std::string::npos && proxy.ProxyServer.front() != '[';
  return (bareV6 ? "[" + proxy.ProxyServer + "]" : proxy.ProxyServer) + ":" +
         std::to_string(proxy.ProxyPort);
}

}  // namespace vantor::http
