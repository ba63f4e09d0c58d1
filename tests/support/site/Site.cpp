// A small stand-in for the publisher's site on 127.0.0.1, for the end-to-end tests and `make demo`:
// a newer version's description and change text, the survey's endpoint and an advertising page
// with a link and a picture. Every request is written to the log, one line each; a survey answer
// also as "vote TYPE=<code> TEXT=<text in UTF-8>".
//
// usage: velkora_site PORT LOG [PICTURE]   (prints "ready" once it listens)

#include <httplib.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "carddata/Text.h"

namespace {

std::mutex logMutex;
std::ofstream logFile;

void logLine(const std::string& line)
{
    std::lock_guard lock(logMutex);
    logFile << line << '\n' << std::flush;
}

std::string readWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: velkora_site PORT LOG [PICTURE]\n";
        return 2;
    }
    const int port = std::stoi(argv[1]);
    logFile.open(argv[2], std::ios::app);
    const std::string picture = argc > 3 ? readWhole(argv[3]) : std::string();
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    httplib::Server site;
    site.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::string target = request.path;
        if (!request.params.empty()) {
            std::string query;
            for (const auto& [key, value] : request.params)
                query += (query.empty() ? "?" : "&") + key + "=" + velkora::gbToUtf8(value);
            target += query;
        }
        logLine(request.method + " " + target + " " + std::to_string(response.status));
    });

    site.Get("/update/qorvex/mbupdate.txt", [origin](const httplib::Request&, httplib::Response& response) {
        response.set_content("[update]\r\nver=2.6\r\nurl=" + origin + "/download/velkora-2.6.html\r\ntext=" + origin +
                                 "/update/qorvex/changes.txt\r\n",
                             "text/plain");
    });
    site.Get("/update/qorvex/changes.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(velkora::utf8ToGb("1. 查询更快\r\n2. 新增自动更新提示"), "text/plain; charset=gbk");
    });
    site.Get("/update/Qorvex/VOTE/VOTE.ASP", [](const httplib::Request& request, httplib::Response& response) {
        logLine("vote TYPE=" + request.get_param_value("TYPE") +
                " TEXT=" + velkora::gbToUtf8(request.get_param_value("TEXT")));
        response.set_content(velkora::utf8ToGb("发送成功"), "text/plain; charset=gbk");
    });
    const std::string page = velkora::utf8ToGb(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"></head>"
        "<body style=\"margin:0\"><table><tr><td><a href=\"" + origin + "/shop/offer.html\">"
        "<img src=\"/TAMRELAD/banner.png\" width=\"48\" height=\"48\"></a></td>"
        "<td><b>Tamrel工作室</b> 新品推荐：<br><a href=\"" + origin + "/shop/offer.html\">点击查看优惠活动</a>"
        "</td></tr></table></body></html>");
    const auto servePage = [page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html; charset=gbk");
    };
    site.Get("/tamrelad/flash.htm", servePage);
    site.Get("/TAMRELAD/flash.htm", servePage);
    site.Get("/TAMRELAD/banner.png", [picture](const httplib::Request&, httplib::Response& response) {
        response.set_content(picture, "image/png");
    });
    const auto servePlain = [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("<html><body>" + request.path + "</body></html>", "text/html");
    };
    site.Get("/download/velkora-2.6.html", servePlain);
    site.Get("/shop/offer.html", servePlain);

    if (!site.bind_to_port("127.0.0.1", port)) {
        std::cerr << "velkora_site: port " << port << " on 127.0.0.1 is taken\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    site.listen_after_bind();
    return 0;
}
