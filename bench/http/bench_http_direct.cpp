// The baseline: libcurl's easy interface used directly, one fresh handle per request.
//   bench_http_direct requests <url> <count>   prints the milliseconds of each GET
//   bench_http_direct reuse <url> <count>      the same with one handle kept for all GETs, so its
//                                              connection (and TLS session) serves them all; the
//                                              peer's certificate is not verified
//   bench_http_direct file <url> <path>        prints the seconds of a download to a file
//   bench_http_direct memory <url>             prints the seconds of a GET into memory
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <string>
#include <vector>

namespace {

size_t toString(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool get(const char *url, std::string &body)
{
    CURL *easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toString);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return result == CURLE_OK;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    curl_global_init(CURL_GLOBAL_ALL);
    const std::string mode = argv[1];
    const char *url = argv[2];
    int status = 0;
    if (mode == "requests" && argc == 4) {
        std::vector<double> times;
        for (int i = 0, count = std::atoi(argv[3]); i < count; ++i) {
            std::string body;
            const auto start = std::chrono::steady_clock::now();
            if (!get(url, body))
                status = 1;
            times.push_back(seconds(start) * 1000.0);
        }
        for (const double time : times)
            std::printf("%.4f ", time);
        std::printf("\n");
    } else if (mode == "reuse" && argc == 4) {
        std::vector<double> times;
        CURL *easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toString);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        for (int i = 0, count = std::atoi(argv[3]); i < count; ++i) {
            std::string body;
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            const auto start = std::chrono::steady_clock::now();
            if (curl_easy_perform(easy) != CURLE_OK)
                status = 1;
            times.push_back(seconds(start) * 1000.0);
        }
        curl_easy_cleanup(easy);
        for (const double time : times)
            std::printf("%.4f ", time);
        std::printf("\n");
    } else if (mode == "file" && argc == 4) {
        const auto start = std::chrono::steady_clock::now();
        FILE *file = std::fopen(argv[3], "wb");
        CURL *easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        status = curl_easy_perform(easy) == CURLE_OK ? 0 : 1;
        curl_easy_cleanup(easy);
        std::fclose(file);
        std::printf("%.4f\n", seconds(start));
    } else if (mode == "memory") {
        std::string body;
        const auto start = std::chrono::steady_clock::now();
        status = get(url, body) ? 0 : 1;
        std::printf("%.4f %zu\n", seconds(start), body.size());
    } else {
        status = 2;
    }
    curl_global_cleanup();
    return status;
}
