// A loopback server for the HTTP benchmarks: GET /data.json answers 1 KB of JSON, GET
// /v1/users/me a small user record, GET /openapi.json a description (the file named by
// VLX_BENCH_OPENAPI_FILE when set), GET /v1/blob/<bytes> that many bytes of binary data, GET
// /v1/unsized/<bytes> the same without a Content-Length (chunked);
// POST /upload reads and drops the body as it arrives, multipart or not; POST
// /v1/file_uploads and its send and complete steps answer a file upload in parts; GET /v1/data_sources/<id> and
// POST /v1/data_sources/<id>/query serve a data source of 10,000 pages, 100 per answer; POST
// /v1/tools/kelt_get_table_schema and kelt_apply_rows take a CSV import. Writes its
// port to the file named by its argument and runs until it is killed.
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // About 1 KB of JSON.
    std::string json = "{\"items\":[";
    for (int i = 0; json.size() < 1000; ++i) {
        if (i > 0) json += ',';
        json += "{\"id\":" + std::to_string(i) + ",\"name\":\"item-" + std::to_string(i) + "\"}";
    }
    json += "]}";

    httplib::Server server;
    // Answers go out at once: without this the head and the body of each answer wait on the
    // client's delayed acknowledgement (40 ms), which a run of many requests multiplies.
    server.set_tcp_nodelay(true);
    server.Get("/data.json",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(json, "application/json"); });
    // The answer of `vlx api /v1/users/me` (bench/api_startup.sh).
    server.Get("/v1/users/me", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"object":"user","id":"u1","name":"Bench User","type":"person"})", "application/json");
    });
    // A description of some 500 paths with the version list, for version resolution from the cache.
    std::string openapi =
        R"({"openapi":"3.1.0","components":{"parameters":{"vellixVersion":{"schema":{"enum":["2026-03-11"]}}}},"paths":{)";
    for (int i = 0; i < 500; ++i) {
        if (i > 0) openapi += ',';
        openapi += "\"/v1/things" + std::to_string(i) + "/{id}\":{\"get\":{\"summary\":\"Get thing " +
                   std::to_string(i) + "\",\"responses\":{\"200\":{\"description\":\"ok\"}}}}";
    }
    openapi += "}}";
    if (const char* file = std::getenv("VLX_BENCH_OPENAPI_FILE"); file != nullptr && *file != '\0') {
        std::ifstream in(file, std::ios::binary);
        openapi.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Binary data (every byte value), sent in 64 KB pieces with a Content-Length.
    std::string block(64 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 256);
    server.Get(R"(/v1/blob/(\d+))", [block](const httplib::Request& req, httplib::Response& res) {
        const std::size_t total = std::stoull(req.matches[1]);
        res.set_content_provider(total, "application/octet-stream",
                                 [block, total](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     std::size_t n = std::min({length, block.size(), total - offset});
                                     return sink.write(block.data(), n);
                                 });
    });
    server.Get(R"(/v1/unsized/(\d+))", [block](const httplib::Request& req, httplib::Response& res) {
        const std::size_t total = std::stoull(req.matches[1]);
        auto sent = std::make_shared<std::size_t>(0);
        res.set_chunked_content_provider("application/octet-stream",
                                         [block, total, sent](std::size_t, httplib::DataSink& sink) {
                                             std::size_t n = std::min(block.size(), total - *sent);
                                             if (n == 0) {
                                                 sink.done();
                                                 return true;
                                             }
                                             *sent += n;
                                             return sink.write(block.data(), n);
                                         });
    });
    server.Get("/openapi.json", [openapi](const httplib::Request&, httplib::Response& res) {
        res.set_content(openapi, "application/json");
    });
    server.Post("/upload",
                [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                    size_t total = 0;
                    if (req.is_multipart_form_data()) {
                        reader([](const httplib::MultipartFormData&) { return true; },
                               [&](const char*, size_t n) {
                                   total += n;
                                   return true;
                               });
                    } else {
                        reader([&](const char*, size_t n) {
                            total += n;
                            return true;
                        });
                    }
                    res.status = 204;
                });
    // A file upload in parts (bench/files_upload.sh): create, the parts (read and dropped), complete.
    server.Post("/v1/file_uploads", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"id":"bench","status":"pending"})", "application/json");
    });
    server.Post("/v1/file_uploads/bench/send", [](const httplib::Request& req, httplib::Response& res,
                                                  const httplib::ContentReader& reader) {
        if (req.is_multipart_form_data()) {
            reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
        } else {
            reader([](const char*, size_t) { return true; });
        }
        res.set_content("{}", "application/json");
    });
    server.Post("/v1/file_uploads/bench/complete", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"id":"bench","status":"uploaded"})", "application/json");
    });
    // The data source of bench/datasources_query.sh: 100 answers of 100 pages with seven
    // properties each, made once; "start_cursor" "c<n>" asks for answer n.
    std::vector<std::string> answers;
    for (int a = 0; a < 100; ++a) {
        std::string body = "{\"object\":\"list\",\"results\":[";
        for (int r = 0; r < 100; ++r) {
            int n = a * 100 + r;
            std::string id = std::to_string(n);
            if (r > 0) body += ',';
            body +=
                "{\"object\":\"page\",\"id\":\"page-" + id +
                "\",\"created_time\":\"2026-01-01T00:00:00.000Z\",\"archived\":false,\"properties\":{"
                "\"Name\":{\"id\":\"title\",\"type\":\"title\",\"title\":[{\"type\":\"text\",\"text\":{\"content\":\"Task " +
                id + "\"},\"plain_text\":\"Task " + id +
                "\"}]},"
                "\"Status\":{\"id\":\"s\",\"type\":\"select\",\"select\":{\"id\":\"o1\",\"name\":\"" +
                (n % 3 == 0 ? "Done" : "In progress") +
                "\",\"color\":\"green\"}},"
                "\"Tags\":{\"id\":\"t\",\"type\":\"multi_select\",\"multi_select\":[{\"name\":\"alpha\"},{\"name\":\"béta\"}]},"
                "\"Due\":{\"id\":\"d\",\"type\":\"date\",\"date\":{\"start\":\"2026-02-01\",\"end\":null}},"
                "\"Points\":{\"id\":\"p\",\"type\":\"number\",\"number\":" +
                std::to_string(n % 13) +
                "},"
                "\"Done\":{\"id\":\"c\",\"type\":\"checkbox\",\"checkbox\":" +
                (n % 2 ? "true" : "false") +
                "},"
                "\"Owner\":{\"id\":\"o\",\"type\":\"people\",\"people\":[{\"object\":\"user\",\"id\":\"u1\",\"name\":\"Zoë Adams\"}]}}}";
        }
        bool more = a + 1 < 100;
        body += std::string("],\"has_more\":") + (more ? "true" : "false") +
                ",\"next_cursor\":" + (more ? "\"c" + std::to_string(a + 1) + "\"" : std::string("null")) + "}";
        answers.push_back(std::move(body));
    }
    server.Get(R"(/v1/data_sources/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("{\"object\":\"data_source\",\"id\":\"" + req.matches[1].str() + "\",\"properties\":{}}",
                        "application/json");
    });
    server.Post(R"(/v1/data_sources/([^/]+)/query)", [&answers](const httplib::Request& req, httplib::Response& res) {
        std::size_t index = 0;
        auto at = req.body.find("\"start_cursor\"");
        if (at != std::string::npos) at = req.body.find("\"c", at + 14);
        if (at != std::string::npos) index = std::strtoul(req.body.c_str() + at + 2, nullptr, 10);
        res.set_content(answers.at(std::min<std::size_t>(index, answers.size() - 1)), "application/json");
    });
    // The Kelt tools of a CSV import (bench/kelt_import.sh): the schema of a table keyed by `id`
    // (the table "keys" has that column alone), and row batches accepted whole;
    // GET /bench/import-stats gives the batches, the operations and the largest body received.
    server.Post("/v1/tools/kelt_get_table_schema", [](const httplib::Request& req, httplib::Response& res) {
        std::string columns;
        const char* names[][2] = {{"id", "number"},   {"name", "text"},     {"amount", "number"},
                                  {"placed", "date"}, {"paid", "checkbox"}, {"note", "text"}};
        bool key_only = req.body.find(R"("tableId":"keys")") != std::string::npos;
        for (const auto& [name, type] : names) {
            if (key_only && std::string_view(name) != "id") continue;
            if (!columns.empty()) columns += ',';
            columns += std::string(R"({"id":"c_)") + name + R"(","name":")" + name + R"(","title":")" + name +
                       R"(","physicalName":")" + name + R"(","type":")" + type +
                       R"(","config":{},"mutability":"read_write","status":"active","selectOptions":[]})";
        }
        res.set_content(
            R"({"table":{"id":"t1","name":"orders","title":"Orders","physicalName":"orders","status":"active"},"columns":[)" +
                columns + R"(],"uniqueConstraints":[{"id":"u1","columnIds":["c_id"],"status":"active"}]})",
            "application/json");
    });
    std::mutex import_mutex;
    std::size_t import_batches = 0, import_operations = 0, import_largest = 0, import_fewest = SIZE_MAX;
    server.Post("/v1/tools/kelt_apply_rows", [&](const httplib::Request& req, httplib::Response& res) {
        // The operations counted by a search that skips ahead (the body is mostly quotes).
        static constexpr std::string_view kOperation = R"("type":"upsert")";
        const std::boyer_moore_horspool_searcher searcher(kOperation.begin(), kOperation.end());
        std::size_t n = 0;
        for (auto at = std::search(req.body.begin(), req.body.end(), searcher); at != req.body.end();
             at = std::search(at + kOperation.size(), req.body.end(), searcher)) {
            ++n;
        }
        {
            std::lock_guard<std::mutex> lock(import_mutex);
            ++import_batches;
            import_operations += n;
            import_largest = std::max(import_largest, req.body.size());
            import_fewest = std::min(import_fewest, n);
        }
        res.set_content(
            R"({"accepted":)" + std::to_string(n) + R"(,"upserted":)" + std::to_string(n) + R"(,"deleted":0})",
            "application/json");
    });
    server.Get("/bench/import-stats", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(import_mutex);
        res.set_content(R"({"batches":)" + std::to_string(import_batches) + R"(,"operations":)" +
                            std::to_string(import_operations) + R"(,"largestBody":)" + std::to_string(import_largest) +
                            R"(,"fewestOperations":)" + std::to_string(import_batches ? import_fewest : 0) + "}",
                        "application/json");
        import_batches = import_operations = import_largest = 0;
        import_fewest = SIZE_MAX;
    });

    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::ofstream(argv[1]) << port << "\n";
    return server.listen_after_bind() ? 0 : 1;
}
