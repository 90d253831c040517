// A loopback server for the HTTP benchmarks: GET /data.json answers 1 KB of JSON, GET
// /v1/users/me a small user record, GET /openapi.json a description; POST /upload
// reads and drops the body as it arrives, multipart or not. Writes its port to the file named
// by its argument and runs until it is killed.
#include <httplib.h>

#include <fstream>
#include <string>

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
    server.Get("/data.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(json, "application/json");
    });
    // The answer of `vlx api /v1/users/me` (bench/api_startup.sh).
    server.Get("/v1/users/me", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"object":"user","id":"u1","name":"Bench User","type":"person"})", "application/json");
    });
    // A description of some 500 paths with the version list, for version resolution from the cache.
    std::string openapi = R"({"openapi":"3.1.0","components":{"parameters":{"vellixVersion":{"schema":{"enum":["2026-03-11"]}}}},"paths":{)";
    for (int i = 0; i < 500; ++i) {
        if (i > 0) openapi += ',';
        openapi += "\"/v1/things" + std::to_string(i) + "/{id}\":{\"get\":{\"summary\":\"Get thing " + std::to_string(i) +
                   "\",\"responses\":{\"200\":{\"description\":\"ok\"}}}}";
    }
    openapi += "}}";
    server.Get("/openapi.json", [openapi](const httplib::Request&, httplib::Response& res) {
        res.set_content(openapi, "application/json");
    });
    server.Post("/upload", [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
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
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::ofstream(argv[1]) << port << "\n";
    return server.listen_after_bind() ? 0 : 1;
}
