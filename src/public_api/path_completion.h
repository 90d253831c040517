// Shell completion of `vlx api` paths and `-X` methods from the OpenAPI description (normally
// the fresh cache file; otherwise fetched on a thread of its own with the client the caller's
// factory makes there). Every failure gives no candidates and prints nothing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "error.h"
#include "http/http_client.h"
#include "public_api/openapi_cache.h"

namespace vlx {

// The operations of each path: (method, summary) pairs, in method order.
using OperationsByPath = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// One help text per path, in path order: each operation as its method, followed by a blank and
// its summary when it has one, joined by "; ". Nothing is trimmed, cut or escaped.
std::vector<std::pair<std::string, std::string>> api_path_help_texts(OperationsByPath operations);

// Makes the client that fetches the description when the cache is not fresh.
using CompletionClientFactory = Result<http::HttpClient> (*)();

// The description for completion, loaded on a separate thread.
Result<FetchedOpenApiSpec> load_spec_for_completion(CompletionClientFactory make_client);

// Path templates beginning with the word (normalised); a leading "/" is kept only when the
// word has one.
std::vector<cli::Candidate> complete_api_path(std::string_view word, CompletionClientFactory make_client);
std::vector<cli::Candidate> api_path_candidates(const OpenApiDescription& spec, std::string_view word);

// The methods of the operations `path` reaches that begin with the word (upper-cased).
std::vector<cli::Candidate> complete_api_method(std::string_view path, std::string_view word,
                                                CompletionClientFactory make_client);
std::vector<cli::Candidate> api_method_candidates(const OpenApiDescription& spec, std::string_view path,
                                                  std::string_view word);

}  // namespace vlx
