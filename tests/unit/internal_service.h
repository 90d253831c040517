// The internal RPC client of the tests, aimed at a fake service.
#pragma once

#include "rpc/client.h"
#include "scoped_env.h"
#include "support/fake_service.h"

namespace vlx::test {

// A fake service that no proxy of the test machine stands in front of, and a
// client with the token "tok" for it.
struct InternalService {
    FakeService svc;
    ScopedEnv env;
    InternalService() { env.without_proxies(); }
    InternalApiClient client(bool verbose = false, bool unsafe_verbose = false) {
        return InternalApiClient(svc.base_url(), "tok", verbose, unsafe_verbose, http::build_http_client().value());
    }
};

}  // namespace vlx::test
