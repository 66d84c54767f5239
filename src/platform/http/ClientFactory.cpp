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

}  // namespace vantor::http
