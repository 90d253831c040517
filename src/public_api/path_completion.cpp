/*
 * Turns an OpenAPI description into shell completion candidates for API paths and for the methods
 * of one path. The complete_ functions check the typed word, load the description on a helper
 * thread and pass it to the matching _candidates function, which works on a description already in
 * memory. The loader reports failures as a Result; the functions above it turn them into an empty
 * list, so an error never reaches the shell.
 */
#include "public_api/path_completion.h"

#include <exception>
#include <map>
#include <optional>
#include <thread>

#include "public_api/catalog.h"
#include "public_api/client.h"
#include "util/signal_cleanup.h"
#include "util/utf8.h"

namespace vlx {

// The caller blocks until the helper thread ends, so this is a synchronous call. `result` starts
// empty and is written by the thread alone; the join orders that write before the read below.
Result<FetchedOpenApiSpec> load_spec_for_completion(CompletionClientFactory make_client) {
    std::optional<Result<FetchedOpenApiSpec>> result;
    try {
        // `result` is captured by reference and must outlive the thread, which the join in the
        // same scope ensures. The factory is a plain function pointer and is copied.
        std::thread loader([&result, make_client] {
            SignalHold signals;  // the signals that end the program are the main thread's
            try {
                Result<http::HttpClient> http = make_client();
                if (http) {
                    result.emplace(fetch_openapi_spec(*http));
                } else {
                    result.emplace(std::move(http).error());
                }
            } catch (...) {
                // An exception that leaves a thread's function ends the whole program through
                // std::terminate, so it is turned into an error value here.
                result.emplace(CliError::api("Public API completion loading thread panicked."));
            }
        });
        loader.join();
    } catch (const std::exception& e) {
        // std::thread throws std::system_error when no thread can be started; that case ends here,
        // before any join.
        return CliError::api(std::string("Failed to initialize completion runtime: ") + e.what());
    }
    if (!result) return CliError::api("Public API completion loading thread panicked.");
    return std::move(*result);
}

// Two operations, GET with summary "List" and POST without one, give "GET List; POST".
std::vector<std::pair<std::string, std::string>> api_path_help_texts(OperationsByPath operations) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(operations.size());
    for (auto& [path, list] : operations) {
        std::string help;
        bool first = true;
        for (const auto& [method, summary] : list) {
            if (!first) help += "; ";
            first = false;
            help += method;
            if (!summary.empty()) {
                help += ' ';
                help += summary;
            }
        }
        // Map keys are const, so the path is copied while the finished help text is moved.
        out.emplace_back(path, std::move(help));
    }
    return out;
}

// Matching is done on the full templates; the slash is dealt with only afterwards, on the value
// offered. An empty word counts as one without a slash.
std::vector<cli::Candidate> api_path_candidates(const OpenApiDescription& spec, std::string_view word) {
    auto rows = list_endpoints(spec);
    if (!rows) return {};
    // Rows grouped by path template in byte order; the index's order (by method) within one path.
    OperationsByPath groups;
    // Only the method and summary are moved out; row.path stays intact as the map key.
    for (auto& row : *rows) groups[row.path].emplace_back(std::move(row.method), std::move(row.summary));
    const bool keep_slash = !word.empty() && word.front() == '/';
    const std::string prefix = normalize_api_path(word);
    std::vector<cli::Candidate> out;
    for (auto& [templ, help] : api_path_help_texts(std::move(groups))) {
        if (!std::string_view(templ).starts_with(prefix)) continue;
        std::string_view value = templ;
        // The candidate has to begin the way the user typed it. For the template "/v1/users", a
        // word starting with "v1" is offered "v1/users", and one starting with "/v1" is offered
        // "/v1/users".
        if (!keep_slash) {
            while (value.starts_with('/')) value.remove_prefix(1);
        }
        // The last field carries the unstripped template, so it is the same whichever form is
        // offered.
        out.push_back({std::string(value), std::move(help), "public-api-path:" + templ});
    }
    return out;
}

std::vector<cli::Candidate> complete_api_path(std::string_view word, CompletionClientFactory make_client) {
    // Checked before loading, so a word that cannot match costs neither a thread nor a request.
    if (!is_valid_utf8(word)) return {};
    auto loaded = load_spec_for_completion(make_client);
    if (!loaded) return {};
    return api_path_candidates(loaded->spec, word);
}

std::vector<cli::Candidate> api_method_candidates(const OpenApiDescription& spec, std::string_view path,
                                                  std::string_view word) {
    auto operations = resolve_operations_for_path(spec, normalize_api_path(path));
    if (!operations) return {};
    std::string prefix(word);
    // Only ASCII letters are shifted, independent of locale: "pa" becomes "PA", which matches
    // PATCH but not POST. An empty word stays empty and matches every method.
    for (char& c : prefix)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::vector<cli::Candidate> out;
    for (const auto& op : *operations) {
        if (!op.method.starts_with(prefix)) continue;
        // The operation's own path goes into the last field, so the same method on two templates
        // gives two distinct entries.
        out.push_back({op.method, endpoint_summary(op).summary, "public-api-method:" + op.path + ":" + op.method});
    }
    return out;
}

std::vector<cli::Candidate> complete_api_method(std::string_view path, std::string_view word,
                                                CompletionClientFactory make_client) {
    if (!is_valid_utf8(word)) return {};
    auto loaded = load_spec_for_completion(make_client);
    if (!loaded) return {};
    return api_method_candidates(loaded->spec, path, word);
}

}  // namespace vlx
