// The OpenAPI reader module (public_api/openapi_reader_abi.h), opened on first use.
#pragma once

#include "error.h"
#include "public_api/openapi_reader_abi.h"

namespace vlx {

// The reader; CliError::Io "Failed to load the OpenAPI reader" when it cannot be opened (simdjson
// missing, say). The first call opens it; later calls give the same answer.
Result<const VlxOpenApiReader*> openapi_reader();

}  // namespace vlx
