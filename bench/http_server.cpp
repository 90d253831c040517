// A loopback server for the HTTP benchmarks: GET /data.json answers 1 KB of JSON; POST /upload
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
